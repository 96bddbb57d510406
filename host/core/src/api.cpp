#include "ombrel/core/api.h"

#include "ombrel/core/request.h"

namespace ombrel::core {

ResponseCache::ResponseCache(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

// Runs `f` under the lock. An exception escaping `f` leaves the cache in an unknown state, so
// the cache marks itself broken before passing the exception on.
template <typename F>
auto ResponseCache::guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    broken_ = true;
    throw;
  }
}

void ResponseCache::erase_locked(std::unordered_map<std::string, Entry>::iterator it) {
  recency_.erase(it->second.place);
  entries_.erase(it);
}

ResponseCache::Lookup ResponseCache::lookup(const std::string& key, ApiResponse& out) {
  std::lock_guard lock(mutex_);
  if (broken_) return Lookup::kBroken;
  try {
    return guarded([&] {
      const auto it = entries_.find(key);
      if (it == entries_.end()) return Lookup::kMiss;
      if (!(it->second.expiry > clock_())) {
        erase_locked(it);
        return Lookup::kMiss;
      }
      out = it->second.response;
      recency_.splice(recency_.end(), recency_, it->second.place);
      return Lookup::kHit;
    });
  } catch (...) {
    return Lookup::kBroken;
  }
}

void ResponseCache::store(const std::string& key, const ApiResponse& response) {
  store_unless_cleared(key, response, generation());
}

std::uint64_t ResponseCache::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void ResponseCache::store_unless_cleared(const std::string& key, const ApiResponse& response,
                                         std::uint64_t since) {
  std::lock_guard lock(mutex_);
  if (broken_ || generation_ != since) return;
  try {
    guarded([&] {
      if (const auto it = entries_.find(key); it != entries_.end()) erase_locked(it);
      while (entries_.size() >= kCapacity && !recency_.empty()) {
        entries_.erase(recency_.front());
        recency_.pop_front();
      }
      recency_.push_back(key);
      const auto place = std::prev(recency_.end());
      try {
        entries_.insert_or_assign(key, Entry{response, clock_() + kTimeToLive, place});
      } catch (...) {
        recency_.pop_back();
        throw;
      }
    });
  } catch (...) {
    // The response is simply not stored; the cache is now marked broken.
  }
}

bool ResponseCache::clear() {
  std::lock_guard lock(mutex_);
  if (broken_) return false;
  ++generation_;
  entries_.clear();
  recency_.clear();
  return true;
}

bool ResponseCache::broken() const {
  std::lock_guard lock(mutex_);
  return broken_;
}

std::size_t ResponseCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<std::string> ResponseCache::keys_by_recency() const {
  std::lock_guard lock(mutex_);
  return {recency_.begin(), recency_.end()};
}

ApiState::ApiState(std::shared_ptr<HttpClient> client, ResponseCache::Clock clock)
    : client_(std::move(client)), cache_(std::move(clock)) {}

std::string cache_key(std::string_view upper_method, std::string_view path) {
  std::string key;
  key.reserve(upper_method.size() + 1 + path.size());
  key.append(upper_method).append(" ").append(path);
  return key;
}

bool is_cacheable(std::string_view upper_method, std::string_view path) {
  return upper_method == "GET" && path.find("/download") == std::string_view::npos;
}

ApiResult api_request(ApiState& state, const ApiRequest& request, const BodySink& sink) {
  try {
    const auto method = normalize_method(request.method);
    if (!method) return std::string(kRequestFailed);
    const std::string key = cache_key(*method, request.path);
    const bool cacheable = is_cacheable(*method, request.path);

    // Taken before the lookup: an emptying after it means this answer may be out of date.
    const std::uint64_t generation = state.cache().generation();
    if (cacheable) {
      ApiResponse cached;
      switch (state.cache().lookup(key, cached)) {
        case ResponseCache::Lookup::kHit:
          return cached;
        case ResponseCache::Lookup::kBroken:
          return std::string(kRequestFailed);
        case ResponseCache::Lookup::kMiss:
          break;
      }
    } else {
      // Anything that may change data empties the cache before it is sent, whatever its
      // outcome; a broken cache is left as it is and the request goes on.
      state.cache().clear();
    }

    const auto prepared = build_request(*method, request, state.client().service_origin());
    if (!prepared) return std::string(kRequestFailed);
    auto raw = cacheable ? state.client().send(*prepared) : state.client().send(*prepared, sink);
    // A read that ran while a change was under way may have seen the data before it: empty
    // the cache again once the change is answered (or has failed).
    if (!cacheable) state.cache().clear();
    if (!raw) return std::string(kRequestFailed);
    ApiResponse response = to_api_response(std::move(*raw));
    if (cacheable && response.status == 200)
      state.cache().store_unless_cleared(key, response, generation);
    return response;
  } catch (...) {
    // Out of memory on a huge body, for one; the command fails like any other failure.
    return std::string(kRequestFailed);
  }
}

std::optional<std::string> clear_api_cache(ApiState& state) {
  if (!state.cache().clear()) return std::string(kRequestFailed);
  return std::nullopt;
}

}  // namespace ombrel::core
