// The end-to-end tests' fault control: parsing its bodies, matching requests, and the running
// service with and without --test-faults.
#include "http/faults.hpp"

#include <atomic>
#include <thread>

#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// Checks fault handling at three levels: parse_fault and fault_matches called directly, a
// FaultTable on its own, and a running TestServer reached through a Client. The first two levels
// pass this fixed time in place of a clock, so a deadline such as kNow + 5000 is exact. The tests
// with the option on share one server and control it through /__test/faults, so each must end with
// its faults cleared or the next one would meet them.
constexpr int64_t kNow = 1'000'000;

// Pairs a body with the fields parse_fault must derive from it. Each row names the unused fields
// too, which pins their defaults: method "any", zero for the stall, status and end time, and an
// empty malformed kind. The path is not compared here; FaultMatch exercises it.
struct ParseCase {
  const char* body;
  Fault::Kind kind;
  std::string method;
  int64_t stall_ms;
  std::string malformed;
  int status;
  // An absolute time, kNow plus the body's forMs: 5000 gives 1,005,000. It stays 0 when the body
  // has no forMs.
  int64_t until_ms;
  // Uses left, taken from times, or -1 when the body sets no limit on uses.
  int remaining;
};

class FaultParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FaultParse, ReadsTheFault) {
  const auto& c = GetParam();
  Fault f = parse_fault(json::parse(c.body), kNow);
  EXPECT_EQ(f.kind, c.kind);
  EXPECT_EQ(f.method, c.method);
  EXPECT_EQ(f.stall_ms, c.stall_ms);
  EXPECT_EQ(f.malformed, c.malformed);
  EXPECT_EQ(f.status, c.status);
  EXPECT_EQ(f.until_ms, c.until_ms);
  EXPECT_EQ(f.remaining, c.remaining);
}

// HTTP method names come back in upper case ("get" as "GET", "Delete" as "DELETE"), while the
// group words come back in lower case ("ANY" as "any"). The last row sets both times and forMs, so
// the two limits must be kept side by side: 3 uses and an end at 1,000,001.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FaultParse,
    ::testing::Values(
        ParseCase{R"({"stallMs": 30000})", Fault::Kind::kStall, "any", 30000, "", 0, 0, -1},
        ParseCase{R"({"method": "get", "path": "/api/crm/cases", "stallMs": 5, "times": 1})",
                  Fault::Kind::kStall, "GET", 5, "", 0, 0, 1},
        ParseCase{R"({"path": "/api/crm/dashboard/.*", "malformed": "html"})",
                  Fault::Kind::kMalformed, "any", 0, "html", 0, 0, -1},
        ParseCase{R"({"malformed": "truncated", "method": "ANY"})", Fault::Kind::kMalformed, "any",
                  0, "truncated", 0, 0, -1},
        ParseCase{R"({"malformed": "wrong-shape", "method": "PATCH"})", Fault::Kind::kMalformed,
                  "PATCH", 0, "wrong-shape", 0, 0, -1},
        ParseCase{R"({"method": "write", "status": 500, "forMs": 5000})", Fault::Kind::kStatus,
                  "write", 0, "", 500, kNow + 5000, -1},
        ParseCase{R"({"method": "Delete", "status": 404, "times": 3, "forMs": 1})",
                  Fault::Kind::kStatus, "DELETE", 0, "", 404, kNow + 1, 3}));

struct RefusedCase {
  const char* body;
  const char* message;  // a part of the 400's message
};

class FaultRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(FaultRefused, Answers400NamingTheProblem) {
  const auto& c = GetParam();
  try {
    parse_fault(json::parse(c.body), kNow);
    // Reached only when parse_fault returns normally, so an accepted body cannot pass unnoticed.
    // An exception of another type is not caught below and fails the test as well.
    FAIL() << "accepted " << c.body;
  } catch (const HttpError& e) {
    EXPECT_EQ(e.status, 400);
    // Looks for a fragment, so the wording may change as long as the message still names the
    // member at fault.
    EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
  }
}

// The numeric rows sit just outside what is accepted, such as stallMs at 0 and 600001. The rows on
// method, path, forMs and times carry a valid status 500, so the missing-kind rule cannot be what
// refuses them. The misspelt `stall` must be refused, not ignored, or a test could run with a
// fault weaker than it asked for.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FaultRefused,
    ::testing::Values(RefusedCase{R"([1, 2])", "JSON object"}, RefusedCase{R"({})", "exactly one"},
                      RefusedCase{R"({"stallMs": 10, "status": 500})", "exactly one"},
                      RefusedCase{R"({"stallMs": 0})", "`stallMs`"},
                      RefusedCase{R"({"stallMs": 600001})", "`stallMs`"},
                      RefusedCase{R"({"stallMs": "30000"})", "`stallMs`"},
                      RefusedCase{R"({"stallMs": 1.5})", "`stallMs`"},
                      RefusedCase{R"({"malformed": "garbage"})", "`malformed`"},
                      RefusedCase{R"({"malformed": 3})", "`malformed`"},
                      RefusedCase{R"({"status": 200})", "`status`"},
                      RefusedCase{R"({"status": 600})", "`status`"},
                      RefusedCase{R"({"status": 500, "method": "TRACE"})", "`method`"},
                      RefusedCase{R"({"status": 500, "method": 1})", "`method`"},
                      RefusedCase{R"({"status": 500, "path": "("})", "`path`"},
                      RefusedCase{R"({"status": 500, "path": ""})", "`path`"},
                      RefusedCase{R"({"status": 500, "forMs": -1})", "`forMs`"},
                      RefusedCase{R"({"status": 500, "times": 0})", "`times`"},
                      RefusedCase{R"({"status": 500, "stall": 3})", "Unknown member `stall`"}));

struct MatchCase {
  const char* body;
  const char* method;
  const char* path;
  // The time of the request, separate from kNow, at which the fault is parsed. The gap between
  // them lets a row step up to a deadline and onto it.
  int64_t at;
  bool matches;
};

class FaultMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FaultMatch, AppliesToItsRequestsOnly) {
  const auto& c = GetParam();
  Fault f = parse_fault(json::parse(c.body), kNow);
  EXPECT_EQ(fault_matches(f, c.method, c.path, c.at), c.matches)
      << c.body << " " << c.method << " " << c.path;
}

// A body without a path matches any path, and one without a method any method. "write" takes in
// POST, PATCH, PUT and DELETE but leaves out GET and HEAD. The end time is exclusive: with forMs
// 5000 the fault still applies 4999 ms later, but no longer at 5000.
INSTANTIATE_TEST_SUITE_P(
    Requests, FaultMatch,
    ::testing::Values(
        MatchCase{R"({"stallMs": 1})", "GET", "/api/crm/cases", kNow, true},
        MatchCase{R"({"path": "/api/crm/cases", "stallMs": 1})", "GET", "/api/crm/cases", kNow,
                  true},
        // The whole path must match the pattern.
        MatchCase{R"({"path": "/api/crm/cases", "stallMs": 1})", "GET", "/api/crm/cases/case_1",
                  kNow, false},
        MatchCase{R"({"path": "/api/crm/cases/[^/]+", "stallMs": 1})", "GET",
                  "/api/crm/cases/case_1", kNow, true},
        MatchCase{R"({"method": "GET", "stallMs": 1})", "POST", "/api/crm/cases", kNow, false},
        MatchCase{R"({"method": "write", "status": 500})", "GET", "/api/crm/cases", kNow, false},
        MatchCase{R"({"method": "write", "status": 500})", "HEAD", "/api/crm/cases", kNow, false},
        MatchCase{R"({"method": "write", "status": 500})", "POST", "/api/crm/cases", kNow, true},
        MatchCase{R"({"method": "write", "status": 500})", "PATCH", "/x", kNow, true},
        MatchCase{R"({"method": "write", "status": 500})", "PUT", "/x", kNow, true},
        MatchCase{R"({"method": "write", "status": 500})", "DELETE", "/x", kNow, true},
        // A timed fault ends at its time.
        MatchCase{R"({"status": 500, "forMs": 5000})", "POST", "/x", kNow + 4999, true},
        MatchCase{R"({"status": 500, "forMs": 5000})", "POST", "/x", kNow + 5000, false}));

TEST(FaultTable, TakesUsesAndFirstMatchWins) {
  FaultTable table;
  // Both faults match GET /a, so the order of the two adds decides. The narrow one goes first;
  // placed after the unlimited 503 fault it would never be reached.
  table.add(parse_fault(json::parse(R"({"path": "/a", "malformed": "html", "times": 1})"), kNow));
  table.add(parse_fault(json::parse(R"({"status": 503})"), kNow));
  auto first = table.take("GET", "/a", kNow);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, Fault::Kind::kMalformed);
  // Its one use is gone: the next request gets the second fault.
  auto second = table.take("GET", "/a", kNow);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, Fault::Kind::kStatus);
  // Only the 503 fault is listed, since a fault with no uses left drops out of the description.
  // The stalled-request test relies on this to learn that a use was taken.
  EXPECT_EQ(table.describe(kNow).size(), 1u);
  table.clear();
  // The 503 fault has neither a time nor a use limit, so only clear can explain an empty result.
  EXPECT_FALSE(table.take("GET", "/a", kNow));
}

TEST(FaultTable, MalformedAnswersAreNotWhatAnEndpointSends) {
  // This kind stays valid JSON, so a reader gets past parsing and meets the problem in the
  // members. The other two kinds fail at parsing.
  EXPECT_TRUE(json::parse(malformed_answer("wrong-shape").body).is_object());
  EXPECT_FALSE(json::accept(malformed_answer("truncated").body));
  // The cut-off body is still labelled JSON, so a client that goes by the header will try to parse
  // it.
  EXPECT_EQ(malformed_answer("truncated").content_type, "application/json");
  EXPECT_FALSE(json::accept(malformed_answer("html").body));
  EXPECT_EQ(malformed_answer("html").content_type.rfind("text/html", 0), 0u);
}

TEST(FaultControlAbsent, LikeAnyUnknownPathWithoutTheOption) {
  TestServer server("small");
  Client client(server);
  // The baseline answer for a path with no endpoint. Comparing bodies as well as statuses shows
  // that the control path gives no hint of its existence when the option is off.
  Reply unknown = client.get("/__test/nothing-here");
  for (const char* method : {"GET", "POST", "DELETE"}) {
    Reply r = client.send(method, "/__test/faults", R"({"status": 500})", "application/json");
    EXPECT_EQ(r.status, 404) << method;
    EXPECT_EQ(r.body, unknown.body) << method;
  }
  // Shows that the server does answer other paths, so the 404s above are about the control path
  // alone.
  EXPECT_EQ(client.get("/api/auth/get-session").status, 200);
}

// Keeps one server with the option on for the whole suite, and gives each test a fresh signed-in
// client.
class FaultControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer("small", [](Settings& s) { s.test_faults = true; });
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    client_ = std::make_unique<Client>(*server_);
    ASSERT_EQ(client_->sign_in("maya.chen@ombrel.test"), 200);
    office_ = server_->org("northfield");
  }
  // Runs even when SetUp or the test has failed, so a fault meant to last a minute cannot spoil
  // the next test's sign-in on the shared server.
  void TearDown() override { EXPECT_EQ(client_->del("/__test/faults").status, 200); }
  Reply add(const std::string& body) {
    return client_->post("/__test/faults", body, "application/json");
  }
  static inline TestServer* server_ = nullptr;
  std::unique_ptr<Client> client_;
  std::string office_;
};

TEST_F(FaultControl, RefusesBadBodiesWith400And415) {
  EXPECT_EQ(add("{not json").status, 400);
  EXPECT_EQ(add("[]").status, 400);
  Reply r = add(R"({"stallMs": -4})");
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.data()["error"].get<std::string>().find("stallMs"), std::string::npos);
  EXPECT_EQ(client_->post("/__test/faults", R"({"status": 500})", "text/plain").status, 415);
  // None of the refused bodies may leave a fault behind, not even the well-formed one sent with
  // the wrong content type.
  EXPECT_EQ(client_->get("/__test/faults").data()["faults"].size(), 0u);
}

TEST_F(FaultControl, MalformedAnswerForTheMatchingPathOnly) {
  ASSERT_EQ(add(R"({"method": "GET", "path": "/api/crm/cases", "malformed": "html"})").status, 201);
  Reply faulted = client_->get("/api/crm/cases" + q(office_));
  // The fault replaces the type and body but keeps a 200, so a client that looks only at the
  // status would take this for a good answer.
  EXPECT_EQ(faulted.status, 200);
  EXPECT_EQ(faulted.header("Content-Type").rfind("text/html", 0), 0u);
  EXPECT_NE(faulted.body.find("Bad Gateway"), std::string::npos);
  Reply other = client_->get("/api/crm/members" + q(office_));
  EXPECT_EQ(other.status, 200);
  EXPECT_TRUE(other.data().is_array() || other.data().is_object());
}

TEST_F(FaultControl, WritesFailForTheirTimeAndNothingIsWritten) {
  // This fault names no path, yet the DELETE on the control path below must still answer 200. The
  // control path therefore has to be exempt from faults, or a write fault could not be lifted
  // before its time.
  ASSERT_EQ(add(R"({"method": "write", "status": 500, "forMs": 60000})").status, 201);
  // Counted before the write, so a fault applied after the insert would show as one row more.
  const int64_t before = server_->count("SELECT COUNT(*) FROM labels");
  Reply write = client_->post("/api/crm/labels" + q(office_), json{{"name", "Faulted"}});
  EXPECT_EQ(write.status, 500);
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM labels"), before);
  EXPECT_EQ(client_->get("/api/crm/labels" + q(office_)).status, 200);
  // Cleared, the same write goes through.
  EXPECT_EQ(client_->del("/__test/faults").status, 200);
  // The same name is used again on purpose: had the faulted write stored its label, this one would
  // meet a 409.
  EXPECT_LT(client_->post("/api/crm/labels" + q(office_), json{{"name", "Faulted"}}).status, 300);
}

TEST_F(FaultControl, AStalledRequestLeavesOthersServed) {
  // The stall is ten minutes, so the test finishes promptly only if clearing wakes the request.
  // One use is enough for the thread and leaves none for the main client's request to the same
  // path.
  ASSERT_EQ(
      add(R"({"method": "GET", "path": "/api/crm/cases", "stallMs": 600000, "times": 1})").status,
      201);
  // Atomic because the main thread reads it while the other may be writing. stalled_status can be
  // a plain int since it is read only after join.
  std::atomic<bool> stalled_done{false};
  int stalled_status = 0;
  // From here to the join the checks are EXPECT, not ASSERT: an early return would destroy a
  // running std::thread, which terminates the program.
  std::thread stalled([&] {
    Client other(*server_);
    // Reuses the session cookie, so the thread's first request is the one meant to stall, not a
    // sign-in.
    other.cookie = client_->cookie;
    stalled_status = other.get("/api/crm/cases" + q(office_)).status;
    stalled_done = true;
  });
  // Wait until the stalled request has taken the fault's one use.
  while (client_->get("/__test/faults").data()["faults"].size() != 0u)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Other requests, the same path included, are answered while it hangs.
  EXPECT_EQ(client_->get("/api/crm/cases" + q(office_)).status, 200);
  EXPECT_EQ(client_->get("/api/crm/members" + q(office_)).status, 200);
  // Must come before the faults are cleared, as it proves that the answers above arrived during
  // the stall.
  EXPECT_FALSE(stalled_done.load());
  // Clearing the faults ends the stall; the request then goes on as usual.
  EXPECT_EQ(client_->del("/__test/faults").status, 200);
  stalled.join();
  EXPECT_EQ(stalled_status, 200);
}

}  // namespace
}  // namespace ombrel::testing
