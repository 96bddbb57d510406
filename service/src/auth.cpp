/*
 * Signs people in and out, resolves session cookies to callers, and resets forgotten passwords
 * through one-time links. Session and reset tokens follow one pattern: the raw token goes to the
 * user, the table keeps only its digest, and each lookup digests the presented token again.
 * Password hashing and checking for requests pass through the app's hash gate, and failed sign-ins
 * are counted in its limiter, which a good sign-in or a finished reset clears. The JSON endpoints
 * work on a Ctx, while the two reset pages are plain HTML handlers that borrow a connection from
 * the pool.
 */
#include "auth.hpp"

#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "records.hpp"
#include "util.hpp"

namespace ombrel {

// Returns the remaining lock time and tidies up on the way. An entry goes once its lock has run
// out or its counting window has passed, so the next failure starts again from one; an entry still
// inside its window keeps its count.
int64_t SignInLimiter::locked_for(const std::string& address, int64_t now) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(address);
  if (it == entries_.end()) return 0;
  if (it->second.locked_until_ms > now) return it->second.locked_until_ms - now;
  if (it->second.locked_until_ms != 0 || now - it->second.first_ms > lockout_ms_)
    entries_.erase(it);
  return 0;
}

void SignInLimiter::record_failure(const std::string& address, int64_t now) {
  std::lock_guard<std::mutex> lock(mu_);
  // Keep the table bounded: forget stale entries when it grows.
  if (entries_.size() > 10000) {
    // Only entries with no running lock and an expired window are dropped, so the sweep never
    // frees a locked address or forgets a count that still matters.
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.locked_until_ms <= now && now - it->second.first_ms > lockout_ms_)
        it = entries_.erase(it);
      else
        ++it;
    }
  }
  Entry& e = entries_[address];
  // The window is fixed at the first failure and does not slide with later ones. With a limit of 5
  // and a lock-out of 900 s, failures at 0, 100, 200, 300 and 600 s lock the address until 1500 s;
  // had the fifth come at 901 s, it would have counted as the first of a new window.
  if (e.failures == 0 || now - e.first_ms > lockout_ms_) {
    e.failures = 0;
    e.first_ms = now;
  }
  if (++e.failures >= max_failures_) e.locked_until_ms = now + lockout_ms_;
}

void SignInLimiter::clear(const std::string& address) {
  std::lock_guard<std::mutex> lock(mu_);
  entries_.erase(address);
}

// The result is libsodium's self-describing string, which carries the algorithm, cost settings and
// a random salt. Hashing the same password twice therefore gives different strings, and hashes
// stored under one strength still verify after the setting changes.
std::string hash_password(PasswordHashStrength strength, const std::string& password) {
  unsigned long long ops;
  size_t mem;
  switch (strength) {
    case PasswordHashStrength::kMin:
      ops = crypto_pwhash_OPSLIMIT_MIN;
      mem = crypto_pwhash_MEMLIMIT_MIN;
      break;
    case PasswordHashStrength::kModerate:
      ops = crypto_pwhash_OPSLIMIT_MODERATE;
      mem = crypto_pwhash_MEMLIMIT_MODERATE;
      break;
    default:
      ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
      mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  }
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

// Waits for a free slot before hashing. The slot must be given back on the exception path too,
// since hashing throws when memory runs out; a lost slot would shrink the gate for as long as the
// process runs.
std::string hash_password(App& app, const std::string& password) {
  app.hash_gate->acquire();
  try {
    auto h = hash_password(app.settings.hash_strength, password);
    app.hash_gate->release();
    return h;
  } catch (...) {
    app.hash_gate->release();
    throw;
  }
}

bool verify_password(App& app, const std::string& stored_hash, const std::string& password) {
  app.hash_gate->acquire();
  // Salt and cost come from the stored hash, not from the current settings. Any result other than
  // 0 counts as no match.
  int rc = crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size());
  app.hash_gate->release();
  return rc == 0;
}

// Looks the session up by digest and deletes it when it has ended. The idle clock is written only
// after the smaller of 60 s and a tenth of the idle limit: a 30-minute limit gives 60 s, a
// 5-minute limit gives 30 s. The stored last_seen_ms can therefore trail the real last request by
// that much, in exchange for fewer writes.
std::optional<Caller> resolve_session(App& app, Connection& db, const std::string& token) {
  // Turns away missing or oversized tokens before any digest or query is made.
  if (token.empty() || token.size() > 200) return std::nullopt;
  const std::string digest = token_digest(token);
  const int64_t now = now_ms();
  const int64_t idle_ms = app.settings.session_idle_seconds * 1000;
  auto s = db.query(
      "SELECT s.id, s.user_id, s.last_seen_ms, s.expires_ms, u.name, u.email "
      "FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?",
      digest);
  if (!s.step()) return std::nullopt;
  Caller c{s.text(0), s.text(1), s.text(4), s.text(5)};
  int64_t last_seen = s.int64(2), expires = s.int64(3);
  // Two separate limits: expires_ms is fixed at sign-in and activity does not extend it, while the
  // idle limit counts from the last recorded request.
  if (now >= expires || now - last_seen > idle_ms) {
    db.exec("DELETE FROM sessions WHERE token_hash = ?", digest);
    return std::nullopt;
  }
  // Refresh the idle clock now and then, not on every request.
  if (now - last_seen > std::min<int64_t>(60000, idle_ms / 10))
    db.exec("UPDATE sessions SET last_seen_ms = ? WHERE token_hash = ?", now, digest);
  return c;
}

std::optional<Office> office_membership(Connection& db, const std::string& user_id,
                                        const std::string& organization_id) {
  // Role and office come from one joined row, so a user without a membership gets nothing, just as
  // for an organization that doesn't exist.
  auto s = db.query(
      "SELECT o.id, o.name, o.slug, m.role FROM memberships m "
      "JOIN organizations o ON o.id = m.organization_id "
      "WHERE m.user_id = ? AND m.organization_id = ?",
      user_id, organization_id);
  if (!s.step()) return std::nullopt;
  return Office{s.text(0), s.text(1), s.text(2), s.text(3)};
}

namespace {

// HttpOnly keeps the token away from page scripts, Secure limits it to encrypted connections, and
// SameSite=Strict stops browsers sending it with requests that start on other sites.
std::string session_cookie(const std::string& token, int64_t max_age_seconds) {
  return std::string(kSessionCookie) + "=" + token +
         "; Path=/; Max-Age=" + std::to_string(max_age_seconds) +
         "; HttpOnly; Secure; SameSite=Strict";
}

// Browsers replace a cookie only when name and path match, so these must stay the same as in
// session_cookie.
std::string expired_cookie() {
  return std::string(kSessionCookie) +
         "=; Path=/; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT; HttpOnly; Secure; "
         "SameSite=Strict";
}

json user_json(const Caller& c) {
  return {{"id", c.user_id}, {"name", c.name}, {"email", c.email}, {"emailVerified", true}};
}

// A stored hash used when the address is unknown, so that a miss costs as much as a hit.
const std::string& decoy_hash(App& app) {
  // Computed once per process and shared by all threads. If hashing throws, call_once does not
  // count as done and the next caller tries again. The configured strength is used so that
  // checking against it costs what a current hash costs.
  static std::once_flag once;
  static std::string hash;
  std::call_once(once, [&] { hash = hash_password(app.settings.hash_strength, new_token()); });
  return hash;
}

void sign_in(Ctx& ctx) {
  const json& body = ctx.body();
  std::string email = trim(opt_string(body, "email").value_or(""));
  std::string password = opt_string(body, "password").value_or("");
  // Answers with the same message as a wrong password. These requests end before the limiter and
  // the hash, so they neither count as failures nor take a slot.
  if (email.empty() || password.empty() || email.size() > 320 || password.size() > 1024)
    fail(401, "That email and password don't match.");
  // Lower-casing makes different spellings of one address share a single failure count.
  const std::string key = ascii_lower(email);
  const int64_t now = now_ms();
  // Checked before the password, so a locked address is refused even with the right one and costs
  // no hash computation.
  if (int64_t wait = ctx.app.limiter->locked_for(key, now); wait > 0) {
    // Rounds up to whole seconds, so a client that waits as told does not come back too early: 1
    // ms gives 1, 1000 ms gives 1 and 1001 ms gives 2.
    ctx.res.set_header("Retry-After", std::to_string((wait + 999) / 1000));
    fail(429, "Too many failed sign-ins for this address. Try again later.");
  }
  std::optional<Caller> found;
  std::string stored;
  {
    auto s =
        ctx.db.query("SELECT id, name, email, password_hash FROM users WHERE email = ?", email);
    if (s.step()) {
      // The session id stays empty until the session has been stored.
      found = Caller{"", s.text(0), s.text(1), s.text(2)};
      stored = s.text(3);
    }
  }
  // The order of the two operands matters. With found.has_value() first, an unknown address would
  // skip the hash and answer noticeably faster than a known one.
  bool ok =
      verify_password(ctx.app, found ? stored : decoy_hash(ctx.app), password) && found.has_value();
  if (!ok) {
    // Unknown addresses are counted as well, so a lock-out does not reveal whether an account
    // exists.
    ctx.app.limiter->record_failure(key, now);
    fail(401, "That email and password don't match.");
  }
  ctx.app.limiter->clear(key);
  const std::string token = new_token();
  const std::string session_id = new_id("ses");
  const int64_t lifetime = ctx.app.settings.session_absolute_seconds;
  {
    Transaction tx(ctx.db);
    // Sweep this user's ended sessions while we are here.
    ctx.db.exec("DELETE FROM sessions WHERE user_id = ? AND expires_ms <= ?", found->user_id, now);
    // The absolute end is fixed here. The lifetime is in seconds and the column in milliseconds:
    // 3600 becomes now + 3,600,000, while the cookie below gets Max-Age=3600. No office is active
    // until set_active stores one.
    ctx.db.exec(
        "INSERT INTO sessions (token_hash, id, user_id, active_organization_id, created_ms, "
        "last_seen_ms, expires_ms) VALUES (?, ?, ?, NULL, ?, ?, ?)",
        token_digest(token), session_id, found->user_id, now, now, now + lifetime * 1000);
    tx.commit();
  }
  ctx.res.set_header("Set-Cookie", session_cookie(token, lifetime));
  ctx.res.set_header("Cache-Control", "no-store");
  found->session_id = session_id;
  ctx.send(200, {{"redirect", false}, {"user", user_json(*found)}});
}

// Having no session is a normal answer here, sent as 200 with JSON null. The call also counts as
// activity, since resolve_session may refresh the idle clock.
void get_session(Ctx& ctx) {
  ctx.res.set_header("Cache-Control", "no-store");
  auto token = cookie_value(ctx.req, kSessionCookie);
  std::optional<Caller> caller;
  if (token) caller = resolve_session(ctx.app, ctx.db, *token);
  if (!caller) {
    ctx.send(200, nullptr);
    return;
  }
  // Read after resolve_session, so last_seen_ms includes any refresh just made. The row can have
  // gone in between, for example through a sign-out in another request, which is why step is
  // tested again.
  auto s = ctx.db.query(
      "SELECT id, user_id, active_organization_id, created_ms, expires_ms, last_seen_ms "
      "FROM sessions WHERE token_hash = ?",
      token_digest(*token));
  if (!s.step()) {
    ctx.send(200, nullptr);
    return;
  }
  // The reported expiry is whichever limit comes first. Last seen at 09:50 with a 30-minute idle
  // limit gives 10:20, but a session whose absolute end is 10:00 reports 10:00.
  int64_t idle_end = s.int64(5) + ctx.app.settings.session_idle_seconds * 1000;
  json session = {{"id", s.text(0)},
                  {"userId", s.text(1)},
                  {"activeOrganizationId", s.is_null(2) ? json(nullptr) : json(s.text(2))},
                  {"createdAt", iso_from_ms(s.int64(3))},
                  {"expiresAt", iso_from_ms(std::min(s.int64(4), idle_end))}};
  ctx.send(200, {{"session", session}, {"user", user_json(*caller)}});
}

// Succeeds with or without a live session. The route is public, so a browser holding a stale
// cookie can still get rid of it.
void sign_out(Ctx& ctx) {
  if (auto token = cookie_value(ctx.req, kSessionCookie))
    ctx.db.exec("DELETE FROM sessions WHERE token_hash = ?", token_digest(*token));
  ctx.res.set_header("Set-Cookie", expired_cookie());
  ctx.send(200, {{"success", true}});
}

void set_active(Ctx& ctx) {
  const json& body = ctx.body();
  std::string org = req_string(body, "organizationId");
  // The membership check must come before the write, because the organization id is taken straight
  // from the request.
  auto office = office_membership(ctx.db, ctx.user().user_id, org);
  if (!office) fail(403, "You don't have access to this organization.");
  // Stored on this session alone; the user's other sessions keep their own active office.
  ctx.db.exec("UPDATE sessions SET active_organization_id = ? WHERE id = ?", office->id,
              ctx.user().session_id);
  ctx.send(
      200,
      {{"id", office->id}, {"name", office->name}, {"slug", office->slug}, {"role", office->role}});
}

// Works in one pass over the input, so the ampersands it writes are not escaped again. Both kinds
// of quote are covered, which makes the result fit inside quoted attributes such as the hidden
// token field in reset_form.
std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void append_outbox(const Settings& settings, const std::string& line) {
  std::filesystem::path path(settings.outbox_path());
  std::error_code ec;
  // The error code is not examined here; if the directory is still missing, the fopen below fails
  // and throws.
  std::filesystem::create_directories(path.parent_path(), ec);
  // One lock for the whole process, so lines from requests running at the same time do not mix.
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) throw std::runtime_error("cannot write the password-reset outbox");
  // Access is narrowed to the owner before the line is written, because each line holds a working
  // reset link.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  std::fputs(line.c_str(), f);
  std::fclose(f);
}

void request_password_reset(Ctx& ctx) {
  const json& body = ctx.body();
  std::string email = trim(opt_string(body, "email").value_or(""));
  std::string client = trim(opt_string(body, "client").value_or(""));
  // An overlong client name is dropped instead of refused. The value only picks the wording of the
  // final page in reset_submit.
  if (client.size() > 40) client.clear();
  // The answer is the same whether or not the address has an account.
  const json answer = {{"status", true},
                       {"message", "If that email has an account, a reset link is on its way."}};
  if (email.empty() || email.size() > 320) {
    ctx.send(200, answer);
    return;
  }
  std::string user_id, address;
  {
    auto s = ctx.db.query("SELECT id, email FROM users WHERE email = ?", email);
    if (s.step()) {
      user_id = s.text(0);
      // The mail line is addressed to the stored address, not to the one typed into the request.
      address = s.text(1);
    }
  }
  if (!user_id.empty()) {
    const std::string token = new_token();
    const int64_t now = now_ms();
    {
      // Removing the old links and adding the new one are committed together.
      Transaction tx(ctx.db);
      // One live link per account: a new request replaces the older ones.
      ctx.db.exec("DELETE FROM password_resets WHERE user_id = ?", user_id);
      ctx.db.exec(
          "INSERT INTO password_resets (token_hash, user_id, client, created_ms, expires_ms) "
          "VALUES (?, ?, ?, ?, ?)",
          token_digest(token), user_id, client, now,
          now + ctx.app.settings.reset_token_seconds * 1000);
      tx.commit();
    }
    // This link is the only place the raw token goes; the table holds just its digest, so the link
    // can't be rebuilt from the database later.
    const std::string link = ctx.app.settings.public_origin + "/reset-password?token=" + token;
    append_outbox(ctx.app.settings, now_iso() + "  To: " + address +
                                        "  Subject: Reset your Ombrel password  Link: " + link +
                                        "\n");
    std::fprintf(stderr, "password reset: a link for %s was written to %s\n", address.c_str(),
                 ctx.app.settings.outbox_path().c_str());
  }
  ctx.send(200, answer);
}

// The reset address carries the token in its query, hence no caching and no referrer. The content
// policy starts from nothing and allows only inline styles and forms posted to this origin, so a
// script or image added to these pages would be blocked.
void set_page_headers(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                 "frame-ancestors 'none'; base-uri 'none'");
}

// Only the title is escaped here. `inner` and `head_extra` go in as raw HTML, so callers must
// escape any outside value first, as reset_form does.
std::string page(const std::string& title, const std::string& inner,
                 const std::string& head_extra = "") {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">" +
         head_extra + "<title>" + html_escape(title) +
         " — Ombrel</title><style>body{font-family:system-ui,sans-serif;background:#f6f3ee;"
         "color:#1d1b19;display:flex;justify-content:center;padding:4rem 1rem}"
         "main{background:#fff;border-radius:12px;padding:2rem;max-width:26rem;width:100%;"
         "box-shadow:0 1px 3px rgba(0,0,0,.12)}h1{font-size:1.4rem;margin-top:0}"
         "label{display:block;margin:1rem 0 .3rem}input{width:100%;padding:.5rem;"
         "box-sizing:border-box;font-size:1rem}button,.button{margin-top:1.2rem;padding:.6rem "
         "1rem;font-size:1rem;background:#7B3FC4;color:#fff;border:0;border-radius:8px;"
         "text-decoration:none;display:inline-block}.error{color:#b0367a}</style></head><body>"
         "<main>" +
         inner + "</main></body></html>";
}

// A reset that find_reset has accepted. It carries the digest so that reset_submit can mark the
// very same row as used.
struct ResetToken {
  std::string digest;
  std::string user_id;
  std::string email;
  std::string client;
};

// Unknown, used and expired tokens all give the same empty result. Nothing is spent here, so the
// page can be opened or reloaded any number of times before the form is sent.
std::optional<ResetToken> find_reset(Connection& db, const std::string& token) {
  if (token.empty() || token.size() > 200) return std::nullopt;
  std::string digest = token_digest(token);
  auto s = db.query(
      "SELECT r.user_id, u.email, r.client, r.expires_ms, r.used_ms FROM password_resets r "
      "JOIN users u ON u.id = r.user_id WHERE r.token_hash = ?",
      digest);
  if (!s.step()) return std::nullopt;
  // Column 4 is used_ms, which stays NULL until the link is spent. A link is already dead at the
  // exact millisecond of its expiry.
  if (!s.is_null(4) || s.int64(3) <= now_ms()) return std::nullopt;
  return ResetToken{digest, s.text(0), s.text(1), s.text(2)};
}

// The token travels in a hidden field, so the POST can prove itself without a session. The
// minlength attributes only help in the browser; reset_submit checks the length itself.
std::string reset_form(const std::string& token, const std::string& email,
                       const std::string& error) {
  std::string inner = "<h1>Choose a new password</h1><p>For " + html_escape(email) + ".</p>";
  if (!error.empty()) inner += "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>";
  inner +=
      "<form method=\"post\" action=\"/reset-password\">"
      "<input type=\"hidden\" name=\"token\" value=\"" +
      html_escape(token) +
      "\"><label for=\"password\">New password</label>"
      "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"new-password\" "
      "minlength=\"8\" required><label for=\"confirm\">Type it again</label>"
      "<input id=\"confirm\" name=\"confirm\" type=\"password\" autocomplete=\"new-password\" "
      "minlength=\"8\" required><button type=\"submit\">Set password</button></form>";
  return page("Choose a new password", inner);
}

const char* kExpiredPage =
    "<h1>This link has expired</h1><p>The reset link is no longer valid: it was used already, "
    "replaced by a newer one, or is too old. Ask for a new one from the sign-in screen.</p>";

void reset_page(const httplib::Request& req, httplib::Response& res, App& app) {
  set_page_headers(res);
  auto lease = app.pool.acquire();
  auto reset = find_reset(*lease, req.get_param_value("token"));
  if (!reset) {
    res.status = 400;
    res.set_content(page("Link expired", kExpiredPage), "text/html; charset=utf-8");
    return;
  }
  res.status = 200;
  res.set_content(reset_form(req.get_param_value("token"), reset->email, ""),
                  "text/html; charset=utf-8");
}

void reset_submit(const httplib::Request& req, httplib::Response& res, App& app) {
  set_page_headers(res);
  const std::string token = req.get_param_value("token");
  const std::string password = req.get_param_value("password");
  const std::string confirm = req.get_param_value("confirm");
  auto lease = app.pool.acquire();
  // Looked up again, since the link may have expired, been used or been replaced while the form
  // was open.
  auto reset = find_reset(*lease, token);
  if (!reset) {
    res.status = 400;
    res.set_content(page("Link expired", kExpiredPage), "text/html; charset=utf-8");
    return;
  }
  std::string error;
  // UTF-8 is tested first so that only valid text is counted. Length is in code points, not bytes:
  // eight letters "é" take 16 bytes and pass. At most 128 code points means at most 512 bytes,
  // which stays below the 1024 bytes that sign_in accepts.
  if (!valid_utf8(password) || code_points(password) < 8)
    error = "Use at least 8 characters.";
  else if (code_points(password) > 128)
    error = "Use at most 128 characters.";
  else if (password != confirm)
    error = "The two passwords don't match.";
  // A rejected password does not spend the link; the form comes back with the same token.
  if (!error.empty()) {
    res.status = 422;
    res.set_content(reset_form(token, reset->email, error), "text/html; charset=utf-8");
    return;
  }
  // Hashing is slow and may wait for a slot, so it is done before the transaction opens.
  std::string hash = hash_password(app, password);
  {
    Transaction tx(*lease);
    // Spend the link first: a second submission of the same form finds it used.
    lease->exec("UPDATE password_resets SET used_ms = ? WHERE token_hash = ? AND used_ms IS NULL",
                now_ms(), reset->digest);
    // Of two submissions that both passed find_reset, only one changes the row. The other sees 0
    // changes and leaves before the password is touched.
    if (lease->changes() != 1) {
      res.status = 400;
      res.set_content(page("Link expired", kExpiredPage), "text/html; charset=utf-8");
      return;
    }
    lease->exec("UPDATE users SET password_hash = ? WHERE id = ?", hash, reset->user_id);
    // A new password ends every session of the account.
    lease->exec("DELETE FROM sessions WHERE user_id = ?", reset->user_id);
    tx.commit();
  }
  // Lifts a lock-out caused by the forgotten password, so the user can sign in at once. The key
  // must be lower-cased in the same way as in sign_in.
  app.limiter->clear(ascii_lower(reset->email));
  std::string inner = "<h1>Your password is set</h1>";
  std::string head;
  // Only the exact value "desktop" adds the button and a redirect into the program after 2
  // seconds; anything else, including an empty value, gets the plain text. The client value itself
  // is never printed.
  if (reset->client == "desktop") {
    inner +=
        "<p>Go back to the Ombrel program and sign in with your new password.</p>"
        "<a class=\"button\" href=\"ombrel://sign-in\">Open Ombrel to sign in</a>";
    head = "<meta http-equiv=\"refresh\" content=\"2;url=ombrel://sign-in\">";
  } else {
    inner += "<p>You can now sign in with your new password.</p>";
  }
  res.status = 200;
  res.set_content(page("Password set", inner, head), "text/html; charset=utf-8");
}

// Lists all offices of the user, so it needs a session but no chosen office. A user without
// memberships gets an empty array.
void me(Ctx& ctx) {
  json orgs = json::array();
  auto s = ctx.db.query(
      "SELECT o.id, o.name, o.slug, m.role FROM memberships m "
      "JOIN organizations o ON o.id = m.organization_id WHERE m.user_id = ? "
      "ORDER BY o.sort_order, o.name",
      ctx.user().user_id);
  while (s.step())
    orgs.push_back(
        {{"id", s.text(0)}, {"name", s.text(1)}, {"slug", s.text(2)}, {"role", s.text(3)}});
  ctx.send(200,
           {{"user",
             {{"id", ctx.user().user_id}, {"name", ctx.user().name}, {"email", ctx.user().email}}},
            {"organizations", orgs}});
}

void bootstrap(Ctx& ctx) {
  // "Waiting": open cases waiting on the constituent or on a department.
  // "Resolved this month": cases closed since the first of the current month (UTC).
  std::string month_start = now_iso().substr(0, 8) + "01T00:00:00.000Z";
  // Each SUM adds up 1 or 0 per case, and the groups overlap: an urgent case waiting on a
  // department counts as open, waiting and urgent. The month start is built from the first eight
  // characters of the current time, so "2024-05-17..." becomes "2024-05-01T00:00:00.000Z", and ISO
  // texts of this form sort by time.
  auto s = ctx.db.query(
      "SELECT "
      " SUM(mapped_status <> 'closed'),"
      " SUM(mapped_status IN ('waiting_on_client','waiting_on_department')),"
      " SUM(mapped_status <> 'closed' AND priority = 'urgent'),"
      " SUM(mapped_status = 'closed' AND resolved_at >= ?) "
      "FROM cases WHERE organization_id = ?",
      month_start, ctx.org().id);
  // The result needs no test: an aggregate without GROUP BY returns one row even when the office
  // has no cases.
  s.step();
  json summary = {{"openCaseCount", s.int64(0)},
                  {"waitingCaseCount", s.int64(1)},
                  {"urgentCaseCount", s.int64(2)},
                  {"resolvedThisMonthCount", s.int64(3)}};
  ctx.send(200, {{"organization",
                  {{"id", ctx.org().id}, {"name", ctx.org().name}, {"slug", ctx.org().slug}}},
                 {"role", ctx.org().role},
                 {"summary", summary}});
}

}  // namespace

// The reset pages are registered on the raw server because they take form fields and answer in
// HTML. Their lambdas hold `app` by reference, so it must outlive the router.
void register_auth_routes(Router& router, App& app) {
  router.get("/api/auth/get-session", Access::kPublic, get_session);
  router.post("/api/auth/sign-in/email", Access::kPublic, sign_in);
  router.post("/api/auth/sign-out", Access::kPublic, sign_out);
  router.post("/api/auth/organization/set-active", Access::kSession, set_active);
  router.post("/api/auth/request-password-reset", Access::kPublic, request_password_reset);
  router.get("/api/me", Access::kSession, me);
  router.get("/api/crm/bootstrap", Access::kOffice, bootstrap);
  router.raw().Get("/reset-password", [&app](const httplib::Request& req, httplib::Response& res) {
    reset_page(req, res, app);
  });
  router.raw().Post("/reset-password", [&app](const httplib::Request& req, httplib::Response& res) {
    reset_submit(req, res, app);
  });
}

}  // namespace ombrel
