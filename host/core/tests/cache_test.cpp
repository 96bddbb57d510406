/*
 * Exercises the response cache on its own, without a server, through a clock that the tests move
 * by hand, so that expiry is checked to the millisecond without sleeping. The clock is also the
 * way to make the cache fail from inside, since it can throw while a store or a lookup is running.
 * The last test covers the key format and the rule for which requests may be cached at all.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ombrel/core/api.h"

namespace ombrel::core {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// A clock the test moves by hand, and that can be told to fail once.
struct FakeClock {
  TimePoint now{};
  bool fail_next = false;
  // The returned function points to this object, so the clock must outlive the cache; the tests
  // declare it first for that reason.
  ResponseCache::Clock clock() {
    return [this] {
      if (fail_next) {
        // Cleared before the throw, so only one reading fails. Any later kBroken therefore comes
        // from the cache remembering the failure, not from the clock failing again.
        fail_next = false;
        throw std::runtime_error("clock failed");
      }
      return now;
    };
  }
};

ApiResponse response(std::string body) {
  return ApiResponse{200, "OK", {{"x", "1"}}, body};
}

// Hits at 29 s and 29.999 s, and a miss at exactly 30 s: the limit itself already counts as
// expired.
TEST(ResponseCache, HitUntilThirtySecondsAfterStoring) {
  FakeClock t;
  ResponseCache cache(t.clock());
  cache.store("GET /api/me", response("me"));
  ApiResponse out;
  t.now += 29s;
  ASSERT_EQ(cache.lookup("GET /api/me", out), ResponseCache::Lookup::kHit);
  EXPECT_EQ(out, response("me"));
  t.now += 999ms;
  EXPECT_EQ(cache.lookup("GET /api/me", out), ResponseCache::Lookup::kHit);  // not renewed...
  t.now += 1ms;                                                              // ...so 30 s ends it
  EXPECT_EQ(cache.lookup("GET /api/me", out), ResponseCache::Lookup::kMiss);
  EXPECT_EQ(cache.size(), 0u);  // the expired entry is gone, not just skipped
  EXPECT_TRUE(cache.keys_by_recency().empty());
  EXPECT_EQ(cache.lookup("GET /api/other", out), ResponseCache::Lookup::kMiss);
}

TEST(ResponseCache, StoringAgainReplacesAndRenews) {
  FakeClock t;
  ResponseCache cache(t.clock());
  cache.store("a", response("old"));
  cache.store("b", response("b"));
  t.now += 20s;
  cache.store("a", response("new"));
  EXPECT_EQ(cache.keys_by_recency(), (std::vector<std::string>{"b", "a"}));
  // At 40 s the renewed "a" is 20 s old and still valid, while "b", stored at 0 s, has expired.
  t.now += 20s;
  ApiResponse out;
  ASSERT_EQ(cache.lookup("a", out), ResponseCache::Lookup::kHit);
  EXPECT_EQ(out.body, "new");
  EXPECT_EQ(cache.lookup("b", out), ResponseCache::Lookup::kMiss);
}

// The limit is 200 entries. Reading k0 leaves k1 as the oldest, so storing k200 pushes out k1. The
// order, oldest first, is then k2 to k200 followed by k0.
TEST(ResponseCache, EvictsTheLeastRecentlyUsed) {
  FakeClock t;
  ResponseCache cache(t.clock());
  for (int i = 0; i < 200; ++i) cache.store("k" + std::to_string(i), response(""));
  EXPECT_EQ(cache.size(), 200u);
  ApiResponse out;
  ASSERT_EQ(cache.lookup("k0", out), ResponseCache::Lookup::kHit);  // k0 is now the newest
  cache.store("k200", response(""));
  EXPECT_EQ(cache.size(), 200u);
  EXPECT_EQ(cache.lookup("k1", out), ResponseCache::Lookup::kMiss);
  EXPECT_EQ(cache.lookup("k0", out), ResponseCache::Lookup::kHit);
  const auto keys = cache.keys_by_recency();
  ASSERT_EQ(keys.size(), 200u);
  EXPECT_EQ(keys.front(), "k2");
  EXPECT_EQ(keys.back(), "k0");
}

TEST(ResponseCache, ClearEmptiesEverything) {
  FakeClock t;
  ResponseCache cache(t.clock());
  cache.store("a", response("a"));
  cache.store("b", response("b"));
  EXPECT_TRUE(cache.clear());
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(cache.keys_by_recency().empty());
}

TEST(ResponseCache, FailureUnderTheLockBreaksTheCache) {
  for (const bool fail_in_lookup : {true, false}) {
    FakeClock t;
    ResponseCache cache(t.clock());
    cache.store("a", response("a"));
    ApiResponse out;
    t.fail_next = true;
    if (fail_in_lookup) {
      EXPECT_EQ(cache.lookup("a", out), ResponseCache::Lookup::kBroken);
    } else {
      // store returns nothing and lets no exception out, so the failure shows only through
      // broken().
      cache.store("b", response("b"));
    }
    EXPECT_TRUE(cache.broken());
    EXPECT_EQ(cache.lookup("a", out), ResponseCache::Lookup::kBroken);
    EXPECT_FALSE(cache.clear());
    cache.store("c", response("c"));
    // "b" was not added when the clock failed, "c" was refused afterwards, and the refused clear
    // left "a" in place.
    EXPECT_EQ(cache.keys_by_recency(), std::vector<std::string>{"a"});
  }
}

// Parameter order is part of the key, so the same query written differently is a separate entry.
// "/download" rules out caching even when it stands in the query, as in "/api/x?next=/download".
TEST(CacheKey, MethodSpacePathAsReceived) {
  EXPECT_EQ(cache_key("GET", "/api/me"), "GET /api/me");
  EXPECT_NE(cache_key("GET", "/api/cases?a=1&b=2"), cache_key("GET", "/api/cases?b=2&a=1"));
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"GET", "/api/me", true},
      {"GET", "/api/crm/documents/d1/download?organizationId=o", false},
      {"GET", "/api/x?next=/download", false},
      {"POST", "/api/me", false},
      {"DELETE", "/api/me", false},
      {"PUT", "/api/me", false},
      {"PATCH", "/api/me", false},
  };
  for (const auto& [method, path, cacheable] : cases) {
    EXPECT_EQ(is_cacheable(method, path), cacheable) << method << " " << path;
  }
}

}  // namespace
}  // namespace ombrel::core
