// The host commands `api_request` and `clear_api_cache`, and the response cache behind them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ombrel/core/http_client.h"
#include "ombrel/core/records.h"

namespace ombrel::core {

// Responses of cacheable GETs, at most 200, each for 30 seconds from storing on the monotonic
// clock, least recently used evicted first. Thread-safe: one lock guards everything and is held
// only for one lookup, emptying or insert. When an operation throws while holding the lock the
// cache marks itself broken: lookups and emptying fail from then on and stores are dropped.
class ResponseCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::size_t kCapacity = 200;
  static constexpr std::chrono::seconds kTimeToLive{30};

  // `clock` defaults to std::chrono::steady_clock::now.
  explicit ResponseCache(Clock clock = {});

  enum class Lookup { kHit, kMiss, kBroken };
  // On a hit copies the stored response into `out` and moves the key to the back of the
  // recency queue; an expired entry is removed and counts as a miss.
  Lookup lookup(const std::string& key, ApiResponse& out);
  // Stores with expiry now + 30 s, evicting from the front of the recency queue while full.
  void store(const std::string& key, const ApiResponse& response);
  // The same, unless the cache was emptied since `generation()` answered `since`: an answer to
  // a request sent before an emptying may predate the change that caused it.
  void store_unless_cleared(const std::string& key, const ApiResponse& response,
                            std::uint64_t since);
  // How many times the cache was emptied.
  std::uint64_t generation() const;
  // Removes every entry; false when the cache is broken.
  bool clear();

  bool broken() const;
  std::size_t size() const;
  // Keys from least to most recently used.
  std::vector<std::string> keys_by_recency() const;

 private:
  struct Entry {
    ApiResponse response;
    std::chrono::steady_clock::time_point expiry;
    std::list<std::string>::iterator place;
  };
  template <typename F>
  auto guarded(F&& f) -> decltype(f());
  void erase_locked(std::unordered_map<std::string, Entry>::iterator it);

  Clock clock_;
  mutable std::mutex mutex_;
  bool broken_ = false;
  std::uint64_t generation_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> recency_;
};

// The host's managed state: the HTTP client and the response cache.
class ApiState {
 public:
  explicit ApiState(std::shared_ptr<HttpClient> client, ResponseCache::Clock clock = {});

  HttpClient& client() { return *client_; }
  ResponseCache& cache() { return cache_; }

 private:
  std::shared_ptr<HttpClient> client_;
  ResponseCache cache_;
};

// The cache key of a request: upper-cased method, one space, the path exactly as received.
std::string cache_key(std::string_view upper_method, std::string_view path);
// GET of a path without "/download" anywhere.
bool is_cacheable(std::string_view upper_method, std::string_view path);

// Holds the ApiResponse, or the error string ("Request failed.").
using ApiResult = std::variant<ApiResponse, std::string>;

// Blocking; the shell calls it on worker threads, any number at once. The body of an answer that
// is never cached goes to `sink`, when one is given, as it arrives, and the answer's body is then
// empty; an answer that may be cached keeps its body, which the cache needs.
ApiResult api_request(ApiState& state, const ApiRequest& request, const BodySink& sink = {});

// Empties the cache. std::nullopt on success, otherwise the error string.
std::optional<std::string> clear_api_cache(ApiState& state);

}  // namespace ombrel::core
