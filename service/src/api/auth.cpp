// Signing in and out: the session cookie, sign-in with lock-out, the session read, choosing
// the active office and "me".
#include "api/auth_guards.hpp"
#include "api/routes.hpp"
#include "store/accounts.hpp"

namespace ombrel {

namespace {

// HttpOnly keeps the token away from page scripts, Secure keeps it to HTTPS, and SameSite=Strict
// leaves it out of requests that come from other sites. Max-Age is in seconds, whereas session
// times in the store are in milliseconds.
std::string session_cookie(const std::string& token, int64_t max_age_seconds) {
  return std::string(kSessionCookie) + "=" + token +
         "; Path=/; Max-Age=" + std::to_string(max_age_seconds) +
         "; HttpOnly; Secure; SameSite=Strict";
}

// Name and path must match those in session_cookie, or the browser would keep the old cookie
// beside this one.
std::string expired_cookie() {
  return std::string(kSessionCookie) +
         "=; Path=/; Max-Age=0; Expires=Thu, 01 Jan 1970 00:00:00 GMT; HttpOnly; Secure; "
         "SameSite=Strict";
}

json user_json(const std::string& id, const std::string& name, const std::string& email) {
  return {{"id", id}, {"name", name}, {"email", email}, {"emailVerified", true}};
}

json office_json(const Office& o) {
  return {{"id", o.id}, {"name", o.name}, {"slug", o.slug}, {"role", o.role}};
}

void sign_in(Ctx& ctx, AuthGuards& guards) {
  const json& body = ctx.body();
  // The address is trimmed but the password is not, since spaces may belong to it.
  std::string email = trim(opt_string(body, "email").value_or(""));
  std::string password = opt_string(body, "password").value_or("");
  // Refused before the limiter and the hash, so such requests neither count as failures nor cost a
  // computation. The message is the same as for a wrong password.
  if (email.empty() || password.empty() || email.size() > 320 || password.size() > 1024)
    fail(401, "That email and password don't match.");
  // Lower-cased so that different spellings of one address share a single failure count.
  const std::string key = ascii_lower(email);
  const int64_t now = now_ms();
  if (int64_t wait = guards.limiter.locked_for(key, now); wait > 0) {
    // Rounded up to whole seconds: a wait of 1 ms gives 1 and 1500 ms gives 2, so the client never
    // comes back early.
    ctx.res.set_header("Retry-After", std::to_string((wait + 999) / 1000));
    fail(429, "Too many failed sign-ins for this address. Try again later.");
  }
  const std::optional<Account> found = find_account(ctx.db, email);
  // verify must stand left of `&& found`: the other way round, an unknown address would skip the
  // hash and answer noticeably faster. The final `found` means a match with the decoy can't sign
  // anyone in.
  const bool ok =
      guards.verify(found ? found->password_hash : guards.decoy_hash(), password) && found;
  if (!ok) {
    // Unknown addresses are counted as well, so the lock-out does not reveal which ones have an
    // account.
    guards.limiter.record_failure(key, now);
    fail(401, "That email and password don't match.");
  }
  guards.limiter.clear(key);
  const std::string token = new_token();
  const int64_t lifetime = ctx.app.settings.session_absolute_seconds;
  // The row and the cookie share one lifetime: 3600 seconds become now + 3,600,000 ms here and
  // Max-Age=3600 below.
  create_session(ctx.db, token, new_id("ses"), found->id, now, now + lifetime * 1000);
  ctx.res.set_header("Set-Cookie", session_cookie(token, lifetime));
  ctx.res.set_header("Cache-Control", "no-store");
  ctx.send(200, {{"redirect", false}, {"user", user_json(found->id, found->name, found->email)}});
}

// Having no session is a normal answer here: a missing cookie, an unresolved token or a missing
// row gives 200 with null, not an error.
void get_session(Ctx& ctx) {
  ctx.res.set_header("Cache-Control", "no-store");
  auto token = cookie_value(ctx.req, kSessionCookie);
  std::optional<Caller> caller;
  if (token)
    caller =
        resolve_session(ctx.db, *token, now_ms(), ctx.app.settings.session_idle_seconds * 1000);
  std::optional<SessionRow> row;
  if (caller) row = find_session(ctx.db, *token);
  if (!row) {
    ctx.send(200, nullptr);
    return;
  }
  // The session ends at the earlier of two limits. Last seen at 1,000,000 ms with 1800 idle
  // seconds gives 2,800,000, which is reported unless expires_ms comes first.
  int64_t idle_end = row->last_seen_ms + ctx.app.settings.session_idle_seconds * 1000;
  json session = {
      {"id", row->id},
      {"userId", row->user_id},
      {"activeOrganizationId",
       row->active_organization_id ? json(*row->active_organization_id) : json(nullptr)},
      {"createdAt", iso_from_ms(row->created_ms)},
      {"expiresAt", iso_from_ms(std::min(row->expires_ms, idle_end))}};
  ctx.send(200, {{"session", session},
                 {"user", user_json(caller->user_id, caller->name, caller->email)}});
}

void sign_out(Ctx& ctx) {
  // Without a cookie there is nothing to delete, but the answer is still success and the browser's
  // cookie is still cleared.
  if (auto token = cookie_value(ctx.req, kSessionCookie)) delete_session(ctx.db, *token);
  ctx.res.set_header("Set-Cookie", expired_cookie());
  ctx.send(200, {{"success", true}});
}

void set_active(Ctx& ctx) {
  const json& body = ctx.body();
  std::string org = req_string(body, "organizationId");
  // The id comes from the request, so membership is checked before the session is pointed at that
  // office.
  auto office = office_membership(ctx.db, ctx.user().user_id, org);
  if (!office) fail(403, "You don't have access to this organization.");
  set_active_office(ctx.db, ctx.user().session_id, office->id);
  ctx.send(200, office_json(*office));
}

void me(Ctx& ctx) {
  json orgs = json::array();
  for (const Office& o : memberships_of(ctx.db, ctx.user().user_id)) orgs.push_back(office_json(o));
  ctx.send(200,
           {{"user",
             {{"id", ctx.user().user_id}, {"name", ctx.user().name}, {"email", ctx.user().email}}},
            {"organizations", orgs}});
}

}  // namespace

void register_auth_routes(Router& router, App&, std::shared_ptr<AuthGuards> guards) {
  router.get("/api/auth/get-session", Access::kPublic, get_session);
  // The lambda holds its own shared_ptr, which keeps the guards alive as long as the route and
  // gives every sign-in the same counters.
  router.post("/api/auth/sign-in/email", Access::kPublic,
              [guards](Ctx& ctx) { sign_in(ctx, *guards); });
  router.post("/api/auth/sign-out", Access::kPublic, sign_out);
  router.post("/api/auth/organization/set-active", Access::kSession, set_active);
  router.get("/api/me", Access::kSession, me);
}

}  // namespace ombrel
