// Password reset: the request (a link written to the outbox, never to the log) and the
// service's own two pages behind the link (the form and the result).
#include <cstdio>
#include <filesystem>

#include "api/auth_guards.hpp"
#include "api/routes.hpp"
#include "store/accounts.hpp"

namespace ombrel {

namespace {

// Issues password reset links and serves the pages that use them up. A request stores a token for
// a known account and appends the link to the outbox file; opening the link looks the token up and
// shows a form that carries it in a hidden field; submitting looks it up again, checks the
// password and spends the reset with the new hash. The two page handlers work on the raw HTTP
// server, so they set their own headers and lease their own connection. Text put into a page goes
// through the escaping here, while `page` inserts its body markup as it is.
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

// Appends one line to the outbox, creating the directory and file when needed. A failure to create
// the directory is not reported here; it shows when the file cannot be opened, which throws.
void append_outbox(const Settings& settings, const std::string& line) {
  std::filesystem::path path(settings.outbox_path());
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // One mutex for the whole process, so lines from requests running at the same time cannot mix.
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) throw std::runtime_error("cannot write the password-reset outbox");
  // Needs an existing file, hence after the open, and comes before the link is written. The call
  // replaces the file's mode with read and write for the owner.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  std::fputs(line.c_str(), f);
  std::fclose(f);
}

void request_password_reset(Ctx& ctx) {
  const json& body = ctx.body();
  std::string email = trim(opt_string(body, "email").value_or(""));
  std::string client = trim(opt_string(body, "client").value_or(""));
  // An overlong client name is dropped, not refused: the reset goes on, and the result page later
  // shows its general text.
  if (client.size() > 40) client.clear();
  // The answer is the same whether or not the address has an account.
  const json answer = {{"status", true},
                       {"message", "If that email has an account, a reset link is on its way."}};
  // Unusable input gets the ordinary 200 without a lookup, so it looks like any other request.
  if (email.empty() || email.size() > 320) {
    ctx.send(200, answer);
    return;
  }
  if (auto account = find_account(ctx.db, email)) {
    const std::string token = new_token();
    // One clock reading serves as both start and base of the expiry. The setting is in seconds, so
    // 3600 adds 3,600,000 ms.
    const int64_t now = now_ms();
    store_reset(ctx.db, token, account->id, client, now,
                now + ctx.app.settings.reset_token_seconds * 1000);
    const std::string link = ctx.app.settings.public_origin + "/reset-password?token=" + token;
    append_outbox(ctx.app.settings, now_iso() + "  To: " + account->email +
                                        "  Subject: Reset your Ombrel password  Link: " + link +
                                        "\n");
    // Names the address and the file but leaves out the link, which would let a reader of the log
    // set the password.
    std::fprintf(stderr, "password reset: a link for %s was written to %s\n",
                 account->email.c_str(), ctx.app.settings.outbox_path().c_str());
  }
  ctx.send(200, answer);
}

// Called before a page handler does anything else, so the error pages carry these headers too.
void set_page_headers(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  // The token is part of the page's address, which a browser could otherwise pass on as the
  // referrer.
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("X-Content-Type-Options", "nosniff");
  // Everything is blocked except what the pages use: the inline style block of `page` and a form
  // posting back to this service.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                 "frame-ancestors 'none'; base-uri 'none'");
}

// Only `title` is escaped. `inner` and `head_extra` go in as markup, so callers must escape
// outside text before passing it.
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

// Also used to show the form again after a refused password; an empty `error` leaves the alert
// out. The `minlength` attributes only help in the browser, and `reset_submit` checks the length
// itself.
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

// Looks the token up without spending it, so opening or reloading the link does not use it up.
void reset_page(const httplib::Request& req, httplib::Response& res, App& app) {
  set_page_headers(res);
  auto lease = app.pool.acquire();
  auto reset = find_reset(*lease, req.get_param_value("token"), now_ms());
  if (!reset) {
    res.status = 400;
    res.set_content(page("Link expired", kExpiredPage), "text/html; charset=utf-8");
    return;
  }
  res.status = 200;
  res.set_content(reset_form(req.get_param_value("token"), reset->email, ""),
                  "text/html; charset=utf-8");
}

void reset_submit(const httplib::Request& req, httplib::Response& res, App& app,
                  AuthGuards& guards) {
  set_page_headers(res);
  const std::string token = req.get_param_value("token");
  const std::string password = req.get_param_value("password");
  const std::string confirm = req.get_param_value("confirm");
  auto lease = app.pool.acquire();
  // Looked up again because the form may have stayed open until the reset expired or was used
  // elsewhere.
  auto reset = find_reset(*lease, token, now_ms());
  if (!reset) {
    res.status = 400;
    res.set_content(page("Link expired", kExpiredPage), "text/html; charset=utf-8");
    return;
  }
  std::string error;
  // Checked as UTF-8 first, so that the code point counts below have a meaning. Eight accented
  // letters of two bytes each count as 8, not 16.
  if (!valid_utf8(password) || code_points(password) < 8)
    error = "Use at least 8 characters.";
  else if (code_points(password) > 128)
    error = "Use at most 128 characters.";
  else if (password != confirm)
    error = "The two passwords don't match.";
  if (!error.empty()) {
    // Nothing has been spent yet, so the same token goes back into the form and the user can try
    // again.
    res.status = 422;
    res.set_content(reset_form(token, reset->email, error), "text/html; charset=utf-8");
    return;
  }
  // Can fail although the lookup succeeded, for instance when a second submit of the form used the
  // reset in between. The password is hashed only after passing the checks.
  if (!spend_reset(*lease, *reset, guards.hash(password), now_ms())) {
    res.status = 400;
    res.set_content(page("Link expired", kExpiredPage), "text/html; charset=utf-8");
    return;
  }
  // Cleared under the lower-cased address, and only once the new password is stored.
  guards.limiter.clear(ascii_lower(reset->email));
  std::string inner = "<h1>Your password is set</h1>";
  std::string head;
  // The client name was saved with the request, so the page fits the program that asked even
  // though the link opens in a browser.
  if (reset->client == "desktop") {
    inner +=
        "<p>Go back to the Ombrel program and sign in with your new password.</p>"
        "<a class=\"button\" href=\"ombrel://sign-in\">Open Ombrel to sign in</a>";
    // Opens the program after 2 seconds; the button stays for browsers that do not follow the
    // refresh.
    head = "<meta http-equiv=\"refresh\" content=\"2;url=ombrel://sign-in\">";
  } else {
    inner += "<p>You can now sign in with your new password.</p>";
  }
  res.status = 200;
  res.set_content(page("Password set", inner, head), "text/html; charset=utf-8");
}

}  // namespace

void register_password_reset_routes(Router& router, App& app, std::shared_ptr<AuthGuards> guards) {
  router.post("/api/auth/request-password-reset", Access::kPublic, request_password_reset);
  // `app` is captured by reference and must outlive the router; the handler below holds its own
  // share of `guards`.
  router.raw().Get("/reset-password", [&app](const httplib::Request& req, httplib::Response& res) {
    reset_page(req, res, app);
  });
  router.raw().Post("/reset-password",
                    [&app, guards](const httplib::Request& req, httplib::Response& res) {
                      reset_submit(req, res, app, *guards);
                    });
}

}  // namespace ombrel
