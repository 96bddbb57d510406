// The flow of `api_request` and `clear_api_cache` around the response cache, against a local
// HTTPS server that counts what reaches it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ombrel/core/api.h"
#include "test_server.h"

namespace ombrel::core {
namespace {

using namespace std::chrono_literals;
using testing::Received;
using testing::test_file;
using testing::TestServer;

// Answers every path with a body that names how many requests came before, and with the
// status given in the query ("?status=404"), 200 otherwise.
class CountingService {
 public:
  // The handler runs on the server's threads, after the server has recorded the request, so a
  // request waiting at the gate already shows in `count()`.
  CountingService()
      : server_([this](const Received& got, httplib::Response& res) {
          if (got.target.find("hold=1") != std::string::npos) {
            std::unique_lock lock(gate_);
            if (closed_) {
              ++held_;
              // One condition variable serves both directions: this wakes `wait_until_held`, and
              // `release` wakes the handlers. Each waiter therefore checks its own predicate, and
              // the wake-ups go to all.
              opened_.notify_all();
              opened_.wait(lock, [this] { return !closed_; });
            }
          }
          const auto at = got.target.find("status=");
          // Skips the 7 characters of "status=" and reads exactly three digits, so
          // "status=404&x=1" gives 404.
          if (at != std::string::npos) res.status = std::stoi(got.target.substr(at + 7, 3));
          // The number differs for each request that reaches the service, so a replayed answer can
          // be told from a fresh one by its headers as well as its body.
          res.set_header("X-Seq", std::to_string(++sequence_));
          if (const auto kib = got.target.find("kib="); kib != std::string::npos) {
            // A long body of numbered lines, so that a piece out of place shows.
            std::string body;
            // `stoul` stops at the first character that is not a digit. "kib=3000" asks for 3000 *
            // 1024 = 3072000 bytes.
            const std::size_t size = std::stoul(got.target.substr(kib + 4)) * 1024;
            for (std::size_t line = 0; body.size() < size; ++line) {
              body += std::to_string(line) + '\n';
            }
            // The loop stops at the first line that reaches or passes the size, so the surplus is
            // cut off. The body depends on the size alone, not on the sequence number, so two
            // requests can be compared byte for byte.
            body.resize(size);
            res.set_content(body, "application/octet-stream");
          } else if (res.status != 204 && res.status != 304) {
            res.set_content("answer " + std::to_string(sequence_.load()), "text/plain");
          }
        }) {}
  TestServer& server() { return server_; }
  std::size_t count() const { return server_.request_count(); }
  // After `hold`, requests whose target holds "hold=1" wait for `release` once they arrived.
  void hold() {
    std::lock_guard lock(gate_);
    closed_ = true;
  }
  // `n` counts every request held since construction, because `release` does not reset `held_`. A
  // second round of one held request must wait for 2, not 1.
  void wait_until_held(int n) {
    std::unique_lock lock(gate_);
    opened_.wait(lock, [&] { return held_ >= n; });
  }
  void release() {
    std::lock_guard lock(gate_);
    closed_ = false;
    opened_.notify_all();
  }

 private:
  // Guards `held_` and `closed_`. `sequence_` is changed outside the lock and is atomic for that
  // reason.
  std::mutex gate_;
  std::condition_variable opened_;
  int held_ = 0;
  bool closed_ = false;
  std::atomic<int> sequence_ = 0;
  // Declared last, so the gate and the counters exist before the server starts its threads and are
  // destroyed only after it has stopped and joined its listening thread.
  TestServer server_;
};

// A clock the tests move by hand. The function from `clock()` keeps a pointer to this object,
// which must outlive every cache using it. `now` is not atomic, so move it only while no request
// is running.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  std::atomic<bool> fail_next = false;
  ResponseCache::Clock clock() {
    return [this] {
      // The exchange clears the flag as it reads it, so one reading throws and the following ones
      // work again.
      if (fail_next.exchange(false)) throw std::runtime_error("clock failed");
      return now;
    };
  }
};

// GoogleTest builds a new fixture for each test, so each starts with an empty cache and a request
// count of zero. The member order matters: `state_` is built from the service's origin and the
// clock, and goes away before both.
class ApiFlow : public ::testing::Test {
 protected:
  ApiFlow()
      : state_(make_http_client({service_.server().origin(), test_file("tls/ca.pem")}),
               clock_.clock()) {}

  // Reports a failed request without ending the test, since the ASSERT macros cannot be used in a
  // function that returns a value. The caller then goes on with an empty response.
  ApiResponse ok(const ApiRequest& request) {
    const ApiResult result = api_request(state_, request);
    if (const auto* error = std::get_if<std::string>(&result)) {
      ADD_FAILURE() << "failed: " << *error;
      return {};
    }
    return std::get<ApiResponse>(result);
  }
  static ApiRequest req(std::string method, std::string path) {
    return ApiRequest{std::move(method), std::move(path), {}, {}};
  }

  CountingService service_;
  FakeClock clock_;
  ApiState state_;
};

TEST_F(ApiFlow, RepeatedGetIsAnsweredFromTheCacheWithinThirtySeconds) {
  const ApiResponse first = ok(req("GET", "/api/me"));
  clock_.now += 29s;
  const ApiResponse second = ok(req("get", "/api/me"));  // lower case: the same request
  EXPECT_EQ(service_.count(), 1u);
  EXPECT_EQ(first, second);  // headers included
  EXPECT_FALSE(first.headers.empty());

  clock_.now += 2s;  // 31 s after storing
  // The hit at 29 s must not have renewed the entry. Had it done so, the entry would be only 2 s
  // old here and the count would stay at 1.
  const ApiResponse third = ok(req("GET", "/api/me"));
  EXPECT_EQ(service_.count(), 2u);
  EXPECT_NE(third.body, first.body);
}

TEST_F(ApiFlow, TheBodyOfAnAnswerNeverCachedGoesToTheSinkAsItArrives) {
  struct Case {
    const char* method;
    const char* path;
    bool to_sink;
  };
  const std::string whole = ok(req("POST", "/api/x?kib=3000")).body;  // the bytes expected
  ASSERT_EQ(whole.size(), 3000u * 1024);
  for (const Case& c :
       {Case{"GET", "/api/documents/1/download?kib=3000", true},
        Case{"POST", "/api/x?kib=3000", true}, Case{"GET", "/api/cases?kib=3000", false}}) {
    std::string taken;
    std::size_t pieces = 0;
    const BodySink sink = [&](std::string_view piece) {
      taken.append(piece);
      ++pieces;
      return true;
    };
    const ApiResult result = api_request(state_, req(c.method, c.path), sink);
    ASSERT_TRUE(std::holds_alternative<ApiResponse>(result)) << c.path;
    const ApiResponse& response = std::get<ApiResponse>(result);
    EXPECT_EQ(response.status, 200) << c.path;
    if (c.to_sink) {
      EXPECT_TRUE(response.body.empty()) << c.path;
      // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 3 MB.
      EXPECT_TRUE(taken == whole) << c.path << ": " << taken.size() << " bytes";
      EXPECT_GT(pieces, 1u) << c.path;  // as it arrived, not once at the end
    } else {
      // A read the cache may keep holds its body itself.
      EXPECT_EQ(pieces, 0u) << c.path;
      EXPECT_TRUE(response.body == whole) << c.path;
    }
  }
}

TEST_F(ApiFlow, ASinkThatTakesNoMoreFailsTheRequest) {
  std::size_t calls = 0;
  // Accepts the first two pieces and refuses the third.
  const BodySink refusing = [&](std::string_view) { return ++calls < 3; };
  const ApiResult result =
      api_request(state_, req("GET", "/api/documents/1/download?kib=3000"), refusing);
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), "Request failed.");
  EXPECT_EQ(calls, 3u);  // nothing more after the refusal
}

TEST_F(ApiFlow, QueryOrderMakesDifferentEntries) {
  ok(req("GET", "/api/cases?a=1&b=2"));
  ok(req("GET", "/api/cases?b=2&a=1"));
  ok(req("GET", "/api/cases?a=1&b=2"));
  // The third request repeats the first character for character and is a hit, so three calls make
  // two requests and two entries.
  EXPECT_EQ(service_.count(), 2u);
  EXPECT_EQ(state_.cache().size(), 2u);
}

TEST_F(ApiFlow, OnlyStatus200IsStored) {
  for (const char* status : {"201", "204", "304", "404", "500", "202"}) {
    const std::string path = std::string("/api/x?status=") + status;
    const std::size_t before = service_.count();
    EXPECT_EQ(ok(req("GET", path)).status, std::stoi(status));
    ok(req("GET", path));
    // Both calls must reach the service. A stored answer would have served the second and raised
    // the count by only 1.
    EXPECT_EQ(service_.count(), before + 2) << status;
  }
  EXPECT_EQ(state_.cache().size(), 0u);
}

TEST_F(ApiFlow, NonCacheableRequestsEmptyTheCacheFirst) {
  struct Case {
    ApiRequest request;
    bool succeeds;
  };
  const Case cases[] = {
      {req("POST", "/api/notes"), true},
      {req("put", "/api/notes/1"), true},
      {req("PATCH", "/api/crm/cases/1"), true},
      {req("DELETE", "/api/notes/1"), true},
      {req("GET", "/api/crm/documents/d1/download?organizationId=o1"), true},
      // Fails before sending (bad file data), yet the cache was already emptied.
      {ApiRequest{"POST",
                  "/api/upload",
                  {},
                  ApiBody{ApiBody::Form{{{FormPart::File{"f", "a", "", "no-base64"}}}}}},
       false},
      // Fails on the path rule.
      {req("POST", "/api/../x"), false},
  };
  for (const Case& c : cases) {
    // Fills the cache anew for each case. The size of 1 checked next also shows that the case
    // before left nothing behind.
    ok(req("GET", "/api/me"));
    ASSERT_EQ(state_.cache().size(), 1u);
    const ApiResult result = api_request(state_, c.request);
    EXPECT_EQ(std::holds_alternative<ApiResponse>(result), c.succeeds) << c.request.path;
    EXPECT_EQ(state_.cache().size(), 0u) << c.request.method << " " << c.request.path;
  }
  // The download itself was never stored either.
  const std::size_t before = service_.count();
  ok(req("GET", "/api/crm/documents/d1/download?organizationId=o1"));
  EXPECT_EQ(service_.count(), before + 1);
  EXPECT_EQ(state_.cache().size(), 0u);
}

TEST_F(ApiFlow, AnAnswerToAReadSentBeforeAnEmptyingIsNotStored) {
  // A read under way while the cache is emptied, by the command or by a change, may carry
  // what the service held before the change; a later read must reach the service.
  const std::function<void()> emptyings[] = {
      [&] { EXPECT_EQ(clear_api_cache(state_), std::nullopt); },
      [&] { EXPECT_EQ(ok(req("POST", "/api/notes")).status, 200); },
  };
  // Makes the path of each round new, and is also the running total that `wait_until_held`
  // expects.
  int round = 0;
  for (const auto& empty : emptyings) {
    const std::string path = "/api/crm/cases?hold=1&round=" + std::to_string(++round);
    // The gate must close before the thread starts, or the read could be answered and stored
    // before the emptying.
    service_.hold();
    std::thread read([&] { ok(req("GET", path)); });
    service_.wait_until_held(round);
    // Runs while the read waits in the service. The POST gets through the closed gate because its
    // target lacks "hold=1".
    empty();
    service_.release();
    // Joined before counting, so the late answer has had its chance to be stored when the same
    // path is read again.
    read.join();
    const std::size_t before = service_.count();
    ok(req("GET", path));
    EXPECT_EQ(service_.count(), before + 1) << "round " << round;
  }
  // Reads after an emptying are stored as before.
  const std::size_t before = service_.count();
  // The last read of round 2 came after that round's emptying and was stored, so this one is a
  // hit. Round 1's entry would not do, as round 2 emptied it.
  ok(req("GET", "/api/crm/cases?hold=1&round=2"));
  EXPECT_EQ(service_.count(), before);
}

TEST_F(ApiFlow, RefusedMethodFailsBeforeTheCache) {
  ok(req("GET", "/api/me"));
  for (const char* method : {"HEAD", "OPTIONS", ""}) {
    const ApiResult result = api_request(state_, req(method, "/api/me"));
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), kRequestFailed);
  }
  EXPECT_EQ(state_.cache().size(), 1u);  // neither served from nor emptied
  EXPECT_EQ(service_.count(), 1u);
}

TEST_F(ApiFlow, ClearApiCacheEmptiesButKeepsTheSession) {
  ok(req("GET", "/api/me"));
  ok(req("GET", "/api/offices"));
  EXPECT_EQ(clear_api_cache(state_), std::nullopt);
  EXPECT_EQ(state_.cache().size(), 0u);
  ok(req("GET", "/api/me"));
  // Two reads before the clearing and the repeated one after it.
  EXPECT_EQ(service_.count(), 3u);
}

TEST_F(ApiFlow, BrokenCache) {
  ok(req("GET", "/api/me"));
  // Only the next clock reading throws, yet the cache must stay broken afterwards, though the
  // clock works again.
  clock_.fail_next = true;
  const ApiResult broken = api_request(state_, req("GET", "/api/me"));
  ASSERT_TRUE(std::holds_alternative<std::string>(broken));
  EXPECT_EQ(std::get<std::string>(broken), kRequestFailed);
  EXPECT_TRUE(state_.cache().broken());

  // Cacheable requests fail without reaching the service...
  const ApiResult again = api_request(state_, req("GET", "/api/other"));
  EXPECT_TRUE(std::holds_alternative<std::string>(again));
  EXPECT_EQ(service_.count(), 1u);
  // ...clearing fails...
  EXPECT_EQ(clear_api_cache(state_), std::string(kRequestFailed));
  // ...and other requests go on without emptying.
  EXPECT_EQ(ok(req("POST", "/api/notes")).status, 200);
  EXPECT_EQ(service_.count(), 2u);
  // The entry stored at the start is still there: neither the failed clearing nor the POST removed
  // it.
  EXPECT_EQ(state_.cache().size(), 1u);
}

TEST_F(ApiFlow, ConcurrentRequestsShareOneCache) {
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // Every fifth request is a POST that empties the cache while other threads read and store:
        // 4 of each thread's 20. The offset by `t` starts the threads on different paths among the
        // four, /api/r0 to /api/r3.
        const ApiRequest request = (i % 5 == 4)
                                       ? req("POST", "/api/n")
                                       : req("GET", "/api/r" + std::to_string((t + i) % 4));
        if (!std::holds_alternative<ApiResponse>(api_request(state_, request))) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  // Four distinct paths allow at most four entries. The exact number depends on how the last POST
  // falls among the reads, so only the upper bound is checked.
  EXPECT_LE(state_.cache().size(), 4u);
  EXPECT_FALSE(state_.cache().broken());
}

}  // namespace
}  // namespace ombrel::core
