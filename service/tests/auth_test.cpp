// Accounts, sessions, password reset and office authorization.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// Drives a running service through test clients and checks the statuses, cookies, JSON replies and
// stored rows that come back. Tests build their own TestServer, some with changed limits, and sign
// in Clients whose cookie carries the session from one request to the next; further Clients play
// an anonymous caller, another user or a later visit. Where HTTP alone cannot show the effect, a
// test reads row counts, looks at the outbox file or takes connections from the service's pool.
// The session timing tests depend on real sleeps, so their limits and waits have to be changed
// together.
const std::string kMaya = "maya.chen@ombrel.test";  // admin of one office, staff of another
const std::string kJulien = "julien.tremblay@ombrel.test";
const std::string kJordan = "jordan.lee@ombrel.test";  // administration organization only

TEST(Session, SignInReportsSignOutEnds) {
  TestServer server;
  Client c(server);
  // Asking for the session without having one is an ordinary answer, 200 with null data, while
  // /api/me below answers 401 for the same state.
  Reply none = c.get("/api/auth/get-session");
  EXPECT_EQ(none.status, 200);
  EXPECT_TRUE(none.data().is_null());

  Reply in = c.post("/api/auth/sign-in/email",
                    json{{"email", kMaya}, {"password", kPassword}, {"rememberMe", true}});
  ASSERT_EQ(in.status, 200);
  const std::string set_cookie = in.header("Set-Cookie");
  for (const char* attr : {"Secure", "HttpOnly", "SameSite=", "Path=/"})
    EXPECT_NE(set_cookie.find(attr), std::string::npos) << attr << " in " << set_cookie;
  // The cookie reads name=token, so the text after the first '=' is the token. An empty cookie
  // would give an empty needle, which is found at position 0, so the check also fails when no
  // cookie was set.
  EXPECT_EQ(in.body.find(c.cookie.substr(c.cookie.find('=') + 1)), std::string::npos)
      << "the token never travels in the body";

  Reply session = c.get("/api/auth/get-session");
  ASSERT_EQ(session.status, 200);
  EXPECT_EQ(session.data()["user"]["email"], kMaya);
  EXPECT_TRUE(session.data()["session"].is_object());

  // Kept before signing out so that the same token can be presented again afterwards. Without the
  // copy, the last checks would only show that the client had dropped its cookie.
  const std::string old_cookie = c.cookie;
  Reply out = c.post("/api/auth/sign-out", json::object());
  EXPECT_EQ(out.status, 200);
  EXPECT_NE(out.header("Set-Cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_TRUE(c.get("/api/auth/get-session").data().is_null());
  // The old token is dead on the service side too, not only expired in the jar.
  c.cookie = old_cookie;
  EXPECT_EQ(c.get("/api/me").status, 401);
  EXPECT_TRUE(c.get("/api/auth/get-session").data().is_null());
}

TEST(Session, WrongCredentialsAreRefused) {
  TestServer server;
  struct Case {
    json body;
    int status;
  };
  // A wrong password and an unknown address get the same 401, so the status does not tell which
  // addresses have accounts. Empty strings are still well-formed credentials and get 401 too; a
  // password that is a number is a malformed request and gets 400.
  const Case cases[] = {
      {{{"email", kMaya}, {"password", "wrong-password"}}, 401},
      {{{"email", "nobody@ombrel.test"}, {"password", kPassword}}, 401},
      {{{"email", ""}, {"password", ""}}, 401},
      {{{"email", kMaya}, {"password", 12345}}, 400},
  };
  for (const auto& tc : cases) {
    // A new client for each row, so that the empty cookie speaks for this reply alone.
    Client c(server);
    EXPECT_EQ(c.post("/api/auth/sign-in/email", tc.body).status, tc.status) << tc.body.dump();
    EXPECT_TRUE(c.cookie.empty());
  }
  Client c(server);
  // Raw text cut off after the colon, which cannot be parsed as JSON; it is refused as malformed
  // before any credentials can be compared.
  EXPECT_EQ(c.post("/api/auth/sign-in/email", std::string("{\"email\":")).status, 400);
  // Addresses are matched without regard to case.
  EXPECT_EQ(c.sign_in("Maya.Chen@Ombrel.TEST"), 200);
}

TEST(Session, RepeatedFailuresLockTheAddressForAWhile) {
  // Small limits keep the test short: the third failure starts a lock of one second.
  TestServer server("small", [](Settings& s) {
    s.signin_max_failures = 3;
    s.signin_lockout_seconds = 1;
  });
  Client c(server);
  // The failure that reaches the limit is itself still answered 401; the lock first shows on the
  // fourth attempt, which therefore uses the right password.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.sign_in(kMaya, "wrong"), 401);
  Reply locked = c.post("/api/auth/sign-in/email", json{{"email", kMaya}, {"password", kPassword}});
  EXPECT_EQ(locked.status, 429) << "even the right password waits";
  EXPECT_FALSE(locked.header("Retry-After").empty());
  EXPECT_EQ(c.sign_in(kJulien), 200) << "other addresses are not affected";
  // 1200 ms outlasts the lock of 1000 ms with a margin of 200 ms. Raising the lockout above means
  // raising this wait as well.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  Client later(server);
  EXPECT_EQ(later.sign_in(kMaya), 200);
}

TEST(Session, IdleAndAbsoluteLifetimes) {
  // The two lifetimes are in seconds, the polling interval and the total wait in milliseconds.
  struct Case {
    const char* name;
    int64_t idle, absolute;
    int keep_alive_ms;  // poll every this often (0: stay quiet)
    int wait_ms;
    int expected;
  };
  // Row one stays quiet for 1600 ms against an idle limit of 1000 ms. Row two lives 3000 ms with
  // an idle limit of 2000 ms, which works only because resolve_session refreshes once more than
  // min(60000, 2000 / 10) = 200 ms have passed, and polls come at least 300 ms apart. Row three is
  // polled as often, but activity does not move its end at 2000 ms, before the wait of 2600 ms is
  // over.
  const Case cases[] = {
      {"idle session ends", 1, 60, 0, 1600, 401},
      {"activity keeps an idle session alive", 2, 60, 300, 3000, 200},
      {"absolute lifetime ends an active session", 60, 2, 300, 2600, 401},
  };
  for (const auto& tc : cases) {
    TestServer server("small", [&](Settings& s) {
      s.session_idle_seconds = tc.idle;
      s.session_absolute_seconds = tc.absolute;
    });
    Client c(server);
    ASSERT_EQ(c.sign_in(kMaya), 200);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(tc.wait_ms);
    // The quiet row sleeps in slices of 50 ms and sends nothing, since a request could refresh the
    // idle clock it is waiting out. The polled rows stop at the first refusal; the request after
    // the loop then gives the status that is judged.
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(tc.keep_alive_ms ? tc.keep_alive_ms : 50));
      if (tc.keep_alive_ms && c.get("/api/me").status != 200) break;
    }
    EXPECT_EQ(c.get("/api/me").status, tc.expected) << tc.name;
  }
}

// A request refreshes its session's idle clock now and then. When another connection is in
// the middle of a write just then, the refresh waits for it instead of failing as "busy".
TEST(Session, RefreshingTheIdleClockDuringAnotherWriteWaitsForIt) {
  TestServer server;
  Client c(server);
  ASSERT_EQ(c.sign_in(kMaya), 200);
  const std::string token = c.cookie.substr(c.cookie.find('=') + 1);
  // Two separate connections are needed: one holds the write transaction while the other resolves
  // the session.
  auto reader = server.app().pool.acquire();
  auto writer = server.app().pool.acquire();
  // Old enough for the clock to be refreshed.
  writer->exec("UPDATE sessions SET last_seen_ms = last_seen_ms - 120000");
  // Another write under way, committed a moment later.
  writer->exec("BEGIN IMMEDIATE");
  // BEGIN IMMEDIATE has already taken the write lock, so the refresh cannot go through until the
  // COMMIT. The row changed here belongs to the user whom resolve_session reads through its join.
  writer->exec("UPDATE users SET name = name || '' WHERE email = ?", kMaya);
  // The COMMIT has to come from another thread, because this one is about to block inside
  // resolve_session; committing here afterwards would leave the refresh waiting for a lock nobody
  // releases.
  std::thread commit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writer->exec("COMMIT");
  });
  std::optional<Caller> caller;
  // The clock was set back 120000 ms. That is above the refresh threshold of min(60000, 3600000 /
  // 10) = 60000 ms, so an UPDATE is due, and below the idle limit of 3600000 ms, so the session is
  // not deleted instead.
  EXPECT_NO_THROW(caller = resolve_session(*reader, token, now_ms(), 3600 * 1000));
  // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole process. EXPECT_NO_THROW also catches an
  // exception, so this line is reached either way.
  commit.join();
  ASSERT_TRUE(caller.has_value());
  EXPECT_EQ(caller->email, kMaya);
  // Without the refresh the newest value would still lie about 120000 ms back, so a value within
  // the last 60000 ms shows that the UPDATE was stored.
  EXPECT_GT(server.count("SELECT max(last_seen_ms) FROM sessions"), now_ms() - 60000);
}

TEST(Me, ListsOfficesWithRoles) {
  TestServer server;
  Client c(server);
  ASSERT_EQ(c.sign_in(kMaya), 200);
  json me = c.get("/api/me").data();
  EXPECT_EQ(me["user"]["id"], server.user(kMaya));
  EXPECT_EQ(me["user"]["name"], "Maya Chen");
  ASSERT_EQ(me["organizations"].size(), 2u);
  // Keyed by slug so that the checks do not depend on the order of the offices. A missing office
  // reads as an empty role and fails the comparison.
  std::map<std::string, std::string> roles;
  for (const auto& o : me["organizations"]) {
    for (const char* key : {"id", "name", "slug", "role"}) EXPECT_TRUE(o[key].is_string()) << key;
    roles[o["slug"]] = o["role"];
  }
  EXPECT_EQ(roles["northfield"], "admin");
  EXPECT_EQ(roles["val-des-pins"], "staff");

  Client j(server);
  ASSERT_EQ(j.sign_in(kJordan), 200);
  json only = j.get("/api/me").data()["organizations"];
  // Has to be an ASSERT, since the next line reads the first element.
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0]["slug"], "admin");
}

// set_active_office updates the session row by its id and checks no membership itself, so the
// endpoint has to refuse first: 401 without a session, 403 for an office the user does not belong
// to.
TEST(Me, SetActiveChecksMembership) {
  TestServer server;
  Client c(server);
  EXPECT_EQ(c.post("/api/auth/organization/set-active",
                   json{{"organizationId", server.org("northfield")}})
                .status,
            401);
  ASSERT_EQ(c.sign_in(kJulien), 200);
  EXPECT_EQ(c.post("/api/auth/organization/set-active",
                   json{{"organizationId", server.org("val-des-pins")}})
                .status,
            200);
  // Read back through another endpoint, which shows that the choice was stored with the session
  // and not just acknowledged.
  EXPECT_EQ(c.get("/api/auth/get-session").data()["session"]["activeOrganizationId"],
            server.org("val-des-pins"));
  EXPECT_EQ(c.post("/api/auth/organization/set-active",
                   json{{"organizationId", server.org("northfield")}})
                .status,
            403);
}

// Every office-scoped endpoint: 401 without a session, 400 without an office, 403 for an
// office the user is not a member of.
TEST(Authorization, EveryOfficeEndpointChecksSessionAndMembership) {
  TestServer server;
  const std::string mine = server.org("val-des-pins");
  const std::string foreign = server.org("northfield");
  // A real case and document of the foreign office, so that only membership can refuse.
  std::string foreign_case, foreign_doc;
  {
    // The inner block ends the query and gives up the pooled connection before the requests below
    // begin.
    auto db = server.app().pool.acquire();
    auto s = db->query("SELECT id FROM cases WHERE organization_id = ? LIMIT 1", foreign);
    s.step();
    foreign_case = s.text(0);
  }
  struct Endpoint {
    std::string method, path, body;
  };
  // The ids lbl_x and doc_x are made up. Expecting 403 for them as well pins the order of checks:
  // membership is decided before the record is looked up, or the answer could be that there is no
  // such record.
  const std::vector<Endpoint> endpoints = {
      {"GET", "/api/crm/bootstrap", ""},
      {"GET", "/api/crm/cases", ""},
      {"POST", "/api/crm/cases",
       R"({"title":"x","contactMethod":"phone","constituent":{"firstName":"A"}})"},
      {"GET", "/api/crm/inbox/views", ""},
      {"GET", "/api/crm/search/cases", ""},
      {"GET", "/api/crm/members", ""},
      {"GET", "/api/crm/cases/" + foreign_case, ""},
      {"PATCH", "/api/crm/cases/" + foreign_case, R"({"status":"closed"})"},
      {"POST", "/api/crm/cases/" + foreign_case + "/notes", R"({"body":"hello"})"},
      {"POST", "/api/crm/cases/" + foreign_case + "/interactions",
       R"({"type":"email","body":"x"})"},
      {"GET", "/api/crm/cases/" + foreign_case + "/audit", ""},
      {"POST", "/api/crm/cases/suggestions", R"({"title":"passport renewal"})"},
      {"POST", "/api/crm/cases/" + foreign_case + "/labels", R"({"name":"VIP"})"},
      {"DELETE", "/api/crm/cases/" + foreign_case + "/labels/lbl_x", ""},
      {"GET", "/api/crm/documents/doc_x/download", ""},
  };
  Client anon(server);
  Client julien(server);
  ASSERT_EQ(julien.sign_in(kJulien), 200);
  // Taken before the loop, so that a refused POST that had already written its case or note shows
  // up as a difference afterwards.
  const int64_t cases_before = server.count("SELECT COUNT(*) FROM cases");
  const int64_t notes_before = server.count("SELECT COUNT(*) FROM case_notes");
  for (const auto& e : endpoints) {
    const std::string sep = e.path.find('?') == std::string::npos ? "?" : "&";
    EXPECT_EQ(anon.send(e.method, e.path + q(mine), e.body, "application/json").status, 401)
        << e.method << " " << e.path;
    // A member who names no office gets 400, which keeps a forgotten parameter apart from a lack
    // of rights.
    EXPECT_EQ(julien.send(e.method, e.path, e.body, "application/json").status, 400)
        << e.method << " " << e.path << " without an office";
    EXPECT_EQ(julien.send(e.method, e.path + q(foreign), e.body, "application/json").status, 403)
        << e.method << " " << e.path;
    // An office that does not exist is refused just like a foreign one, so the status does not
    // reveal which office ids are real.
    EXPECT_EQ(
        julien.send(e.method, e.path + q("org_nonexistent"), e.body, "application/json").status,
        403)
        << e.method << " " << e.path;
  }
  EXPECT_EQ(server.count("SELECT COUNT(*) FROM cases"), cases_before);
  EXPECT_EQ(server.count("SELECT COUNT(*) FROM case_notes"), notes_before);
  // Through his own office the other office's case does not exist.
  EXPECT_EQ(julien.get("/api/crm/cases/" + foreign_case + q(mine)).status, 404);
  // Julien belongs to this office, so the membership check passes and the refusal has to come from
  // matching the case with the office. Writing is held to the same rule as reading.
  EXPECT_EQ(
      julien.patch("/api/crm/cases/" + foreign_case + q(mine), json{{"status", "closed"}}).status,
      404);
}

// Returns the whole file as text. A file that cannot be opened gives an empty string, so the
// caller's searches fail with a normal test message instead of an exception.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PasswordReset, LinkPageAndHandBackToTheProgram) {
  TestServer server;
  const auto outbox = server.dir() / "outbox" / "password-reset.txt";
  Client c(server);
  // An unknown address gets the same 200 as a known one; only the outbox shows the difference.
  EXPECT_EQ(c.post("/api/auth/request-password-reset",
                   json{{"email", "nobody@ombrel.test"}, {"client", "desktop"}})
                .status,
            200);
  EXPECT_FALSE(std::filesystem::exists(outbox)) << "unknown addresses get no link";

  ASSERT_EQ(c.sign_in(kMaya), 200);
  // A session from before the reset, kept to check at the end that the new password ends it.
  const std::string session_cookie = c.cookie;
  // A client without a session, because someone who has forgotten the password cannot sign in
  // first.
  Client r(server);
  ASSERT_EQ(
      r.post("/api/auth/request-password-reset", json{{"email", kMaya}, {"client", "desktop"}})
          .status,
      200);
  std::smatch m;
  const std::string mail = read_file(outbox);
  // The captured group takes letters, digits, '_' and '-', so the token can go into a URL and a
  // form body unescaped. The match points into `mail`, which therefore has to be a named string
  // that outlives it.
  ASSERT_TRUE(std::regex_search(mail, m, std::regex("/reset-password\\?token=([A-Za-z0-9_-]+)")))
      << mail;
  const std::string token = m[1];
  EXPECT_NE(mail.find(kMaya), std::string::npos);

  Reply page = r.get("/reset-password?token=" + token);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<form"), std::string::npos);
  EXPECT_EQ(r.get("/reset-password?token=not-a-token").status, 400);

  // Builds the form body by plain joining without escaping, so the passwords passed in must not
  // contain characters such as '&', '+' or '%'.
  auto form = [&](const std::string& pw, const std::string& confirm) {
    return r.post("/reset-password", "token=" + token + "&password=" + pw + "&confirm=" + confirm,
                  "application/x-www-form-urlencoded");
  };
  // Differing entries and a password that is too short are both answered 422. Neither may use up
  // the link, since the next submission succeeds with the same token.
  EXPECT_EQ(form("new-secret-1", "different-1").status, 422);
  EXPECT_EQ(form("short", "short").status, 422);
  Reply done = form("new-secret-1", "new-secret-1");
  ASSERT_EQ(done.status, 200);
  EXPECT_NE(done.body.find("href=\"ombrel://sign-in\""), std::string::npos);
  EXPECT_NE(done.body.find("url=ombrel://sign-in"), std::string::npos);
  // The two entries match and are as long as the pair accepted before, so the 400 can only come
  // from the token having been used.
  EXPECT_EQ(form("another-one-2", "another-one-2").status, 400) << "a link works once";

  Client old_session(server);
  old_session.cookie = session_cookie;
  EXPECT_EQ(old_session.get("/api/me").status, 401) << "a new password ends sessions";
  // Both directions matter: the old password has to stop working and the new one has to start.
  Client n(server);
  EXPECT_EQ(n.sign_in(kMaya, kPassword), 401);
  EXPECT_EQ(n.sign_in(kMaya, "new-secret-1"), 200);
}

TEST(PasswordReset, BrowserResetDoesNotOfferTheProgramLink) {
  TestServer server;
  Client r(server);
  // No "client" is sent here. The form submitted below carries only the token and the passwords,
  // so the service has to remember from this request whether to offer the program link.
  ASSERT_EQ(r.post("/api/auth/request-password-reset", json{{"email", kJulien}}).status, 200);
  std::smatch m;
  const std::string mail = read_file(server.dir() / "outbox" / "password-reset.txt");
  ASSERT_TRUE(std::regex_search(mail, m, std::regex("token=([A-Za-z0-9_-]+)")));
  // m[1] is a sub_match, which cannot be joined with + to a string literal, hence the explicit
  // std::string.
  Reply done = r.post("/reset-password",
                      "token=" + std::string(m[1]) + "&password=abcdefgh1&confirm=abcdefgh1",
                      "application/x-www-form-urlencoded");
  EXPECT_EQ(done.status, 200);
  EXPECT_EQ(done.body.find("ombrel://"), std::string::npos);
}

TEST(Transport, BadRequestsGetSmallJsonErrors) {
  TestServer server;
  Client c(server);
  ASSERT_EQ(c.sign_in(kMaya), 200);
  const std::string office = server.org("northfield");
  struct Case {
    std::string method, path, body;
    int status;
  };
  // The client is signed in and names its own office, so no row can be refused for lack of a
  // session or membership. The bodies fail at different depths: text that is not JSON, JSON that
  // is not an object, nothing at all, a title of the wrong type, and the bytes FF FE, which never
  // occur in valid UTF-8. The last path has an empty id segment.
  const Case cases[] = {
      {"GET", "/api/crm/nothing-here" + q(office), "", 404},
      {"POST", "/api/crm/cases" + q(office), "not json", 400},
      {"POST", "/api/crm/cases" + q(office), "[1,2]", 400},
      {"POST", "/api/crm/cases" + q(office), "", 400},
      {"POST", "/api/crm/cases" + q(office), R"({"title":["x"],"contactMethod":"phone"})", 400},
      {"POST", "/api/crm/cases" + q(office), "{\"title\":\"\xff\xfe\"}", 400},
      {"GET", "/api/crm/cases/" + q(office), "", 404},
  };
  for (const auto& tc : cases) {
    Reply r = c.send(tc.method, tc.path, tc.body, "application/json");
    EXPECT_EQ(r.status, tc.status) << tc.method << " " << tc.path << " " << tc.body;
    EXPECT_TRUE(r.data().is_object() && r.data()["error"].is_string()) << r.body;
  }
  // A JSON body above the limit is refused before it is read.
  Reply big = c.post("/api/crm/cases" + q(office), std::string(2 * 1024 * 1024, ' '));
  // The body is 2 * 1024 * 1024 = 2097152 blanks, which is not valid JSON either. Getting 413 and
  // not 400 shows that the size is judged before parsing.
  EXPECT_EQ(big.status, 413);
}

// A web page may send "text/plain" across sites without asking first: JSON endpoints answer
// 415 to any body that is not sent as application/json, and carry nothing out.
TEST(Transport, JsonEndpointsTakeJsonBodiesOnly) {
  TestServer server;
  Client c(server);
  ASSERT_EQ(c.sign_in(kMaya), 200);
  const std::string office = server.org("northfield");
  // The same new case is sent twice below, once as text and once as JSON, so exactly one more row
  // is expected.
  const int64_t cases = server.count("SELECT COUNT(*) FROM cases");
  struct Case {
    std::string path, body, type;
    int status;
  };
  const json reset = {{"email", kMaya}, {"client", "desktop"}};
  const json new_case = {{"title", "Sent as text"},
                         {"contactMethod", "phone"},
                         {"constituent", {{"firstName", "Tex"}, {"lastName", "Plain"}}}};
  // The bodies are valid JSON, so only the declared type can cause a refusal. The last row is
  // accepted: the type is compared without regard to case and a charset parameter does not matter.
  const Case table[] = {
      {"/api/auth/request-password-reset", reset.dump(), "text/plain", 415},
      {"/api/auth/request-password-reset", reset.dump(), "text/plain;charset=UTF-8", 415},
      {"/api/auth/request-password-reset", reset.dump(), "application/x-www-form-urlencoded", 415},
      {"/api/auth/sign-in/email", json{{"email", kMaya}, {"password", kPassword}}.dump(),
       "text/plain", 415},
      {"/api/crm/cases" + q(office), new_case.dump(), "text/plain", 415},
      {"/api/crm/cases" + q(office), new_case.dump(), "Application/JSON; charset=utf-8", 201},
  };
  for (const auto& tc : table) {
    Reply r = c.post(tc.path, tc.body, tc.type);
    EXPECT_EQ(r.status, tc.status) << tc.path << " " << tc.type << " " << r.body;
    EXPECT_TRUE(r.data()["error"].is_string() || tc.status == 201) << r.body;
  }
  // Has to come before the accepted reset request further down, which writes this very file.
  EXPECT_FALSE(std::filesystem::exists(server.dir() / "outbox" / "password-reset.txt"))
      << "no reset link was written";
  EXPECT_EQ(server.count("SELECT COUNT(*) FROM cases"), cases + 1) << "only the JSON one";
  // The program's own request: JSON with its type.
  EXPECT_EQ(c.post("/api/auth/request-password-reset", reset).status, 200);
  EXPECT_TRUE(std::filesystem::exists(server.dir() / "outbox" / "password-reset.txt"));
}

// Routes match the path as sent: an encoded slash stays inside its segment, where the handler
// reads it decoded; it never splits a segment or reaches another route.
TEST(Transport, EncodedSlashesStayInTheirSegment) {
  TestServer server;
  Client c(server);
  ASSERT_EQ(c.sign_in(kMaya), 200);
  const std::string office = server.org("northfield");
  std::string person, label;
  {
    auto db = server.app().pool.acquire();
    auto s = db->query("SELECT id FROM constituents WHERE organization_id = ? LIMIT 1", office);
    ASSERT_TRUE(s.step());
    person = s.text(0);
    auto l = db->query("SELECT id FROM labels WHERE organization_id = ? LIMIT 1", office);
    ASSERT_TRUE(l.step());
    label = l.text(0);
  }
  // "per_x" with its underscore encoded, as a client may send it.
  std::string encoded_person = person;
  // The id has to contain an underscore: otherwise find returns npos and replace throws
  // std::out_of_range.
  encoded_person.replace(encoded_person.find('_'), 1, "%5F");
  struct Case {
    std::string method, path;
    int status;
    std::string error;  // part of the error text, "" for a 200
  };
  // The error text tells who answered. "Not found" means that no route matched; "No such case"
  // means that the route matched and its handler looked up the decoded id. For example, a%2F..%2Fb
  // stays one segment and reaches the audit handler as "a/../b"; it is not shortened to "b".
  const Case table[] = {
      {"GET", "/api/auth/get-session", 200, ""},
      {"GET", "/api/auth%2Fget-session", 404, "Not found"},
      {"GET", "/api%2Fauth%2Fget-session", 404, "Not found"},
      {"GET", "/api/me", 200, ""},
      {"GET", "/api%2Fme", 404, "Not found"},
      {"GET", "/api/crm/constituents/" + encoded_person + q(office), 200, ""},
      {"GET", "/api/crm/constituents/" + person + "%2Fprofile" + q(office), 404,
       "No such constituent"},
      {"GET", "/api/crm/cases/case%2Fx" + q(office), 404, "No such case"},
      {"GET", "/api/crm/cases/a%2F..%2Fb/audit" + q(office), 404, "No such case"},
      {"PATCH", "/api/crm/labels/" + label + "%2Fx" + q(office), 404, "No such label"},
      {"GET", "/api/crm%2Fbootstrap" + q(office), 404, "Not found"},
  };
  for (const auto& tc : table) {
    // Any method other than GET is sent as PATCH, with a colour that serves as a marker for the
    // count at the end.
    Reply r = tc.method == "GET" ? c.get(tc.path) : c.patch(tc.path, json{{"color", "#123456"}});
    EXPECT_EQ(r.status, tc.status) << tc.method << " " << tc.path << " " << r.body;
    if (!tc.error.empty()) {
      EXPECT_NE(r.data().value("error", "").find(tc.error), std::string::npos)
          << tc.path << " " << r.body;
    }
  }
  // Had the encoded slash split the segment, the part before it would be the id of a real label,
  // and the colour could have been stored there.
  EXPECT_EQ(server.count("SELECT COUNT(*) FROM labels WHERE color = '#123456'"), 0);
}

// The service owns its port: a second one on the same address stops at once with a message
// naming the address and the --listen setting, and the first one keeps answering.
TEST(Transport, ASecondServiceOnTheSamePortStopsAtOnce) {
  TestServer first;
  const std::string address = "127.0.0.1:" + std::to_string(first.port());
  const std::filesystem::path dir = first.dir() / "second";
  // The second service gets its own data directory with copies of the TLS files, so the shared
  // port is the one thing in its way.
  std::filesystem::create_directories(dir / "tls");
  for (const char* f : {"server.pem", "server-key.pem"})
    std::filesystem::copy_file(first.dir() / "tls" / f, dir / "tls" / f);
  Settings s = parse_settings(
      {"--data-dir", dir.string(), "--listen", address, "--quiet", "--password-hash", "min"});
  Service second(s);
  // bind() is expected to throw, so ADD_FAILURE runs only when it returns. An exception of another
  // type is not caught here and fails the test as well.
  try {
    second.bind();
    ADD_FAILURE() << "a second service could listen on " << address;
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(address), std::string::npos) << message;
    EXPECT_NE(message.find("--listen"), std::string::npos) << message;
  }
  // The program itself: the same message, and an exit status other than 0, within seconds.
  const std::string command = "timeout 20 " + std::string(OMBREL_SERVICE_BINARY) + " --data-dir " +
                              dir.string() + " --listen " + address + " --quiet 2>&1";
  // The command sends its error output to the same pipe, so the message is seen on either stream.
  // `timeout` ends a service that keeps running after 20 seconds, which also keeps the reading
  // loop from waiting forever.
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  const int status = ::pclose(pipe);
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first. `timeout`
  // reports 124 when it had to stop the program, so a status of 1 also rules out a hang.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << " " << output;
  EXPECT_NE(output.find(address + " is already in use"), std::string::npos) << output;
  EXPECT_NE(output.find("--listen"), std::string::npos) << output;

  Client c(first);
  // Repeated because a single success could be luck: if two sockets shared the port, new
  // connections might go to either of them. `second` is still alive here.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(c.sign_in(kMaya), 200) << "every request reaches it";
}

}  // namespace
}  // namespace ombrel::testing
