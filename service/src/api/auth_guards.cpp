/*
 * Keeps the failure count per address and sends password work through a gate of limited slots. A
 * sign-in asks locked_for first, then checks the password, and reports the outcome with
 * record_failure or clear. One mutex covers the table, and the caller supplies the time.
 */
#include "api/auth_guards.hpp"

#include "base/util.hpp"
#include "store/accounts.hpp"

namespace ombrel {

int64_t SignInLimiter::locked_for(const std::string& address, int64_t now) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(address);
  if (it == entries_.end()) return 0;
  if (it->second.locked_until_ms > now) return it->second.locked_until_ms - now;
  // A lock that has run out, or a count whose period has passed, is dropped so that the address
  // starts from zero.
  if (it->second.locked_until_ms != 0 || now - it->second.first_ms > lockout_ms_)
    entries_.erase(it);
  return 0;
}

void SignInLimiter::record_failure(const std::string& address, int64_t now) {
  std::lock_guard<std::mutex> lock(mu_);
  // Keep the table bounded: forget stale entries when it grows.
  if (entries_.size() > 10000) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.locked_until_ms <= now && now - it->second.first_ms > lockout_ms_)
        it = entries_.erase(it);
      else
        ++it;
    }
  }
  Entry& e = entries_[address];
  // The period runs from the first failure, not the latest. With a 60,000 ms period, failures at 0
  // and 50,000 count together, but one at 61,000 starts again at 1.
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

AuthGuards::AuthGuards(const Settings& settings)
    : strength(settings.hash_strength),
      limiter(settings.signin_max_failures, settings.signin_lockout_seconds) {}

std::string AuthGuards::hash(const std::string& password) {
  gate.acquire();
  try {
    auto h = hash_password(strength, password);
    gate.release();
    return h;
  } catch (...) {
    // The slot must be given back on this path too, or each failed hash would leave one fewer for
    // good.
    gate.release();
    throw;
  }
}

bool AuthGuards::verify(const std::string& stored_hash, const std::string& password) {
  gate.acquire();
  const bool ok = password_matches(stored_hash, password);
  gate.release();
  return ok;
}

const std::string& AuthGuards::decoy_hash() {
  // Made on first use and then kept; call_once makes simultaneous first callers wait for the same
  // value.
  std::call_once(decoy_once_, [this] { decoy_ = hash_password(strength, new_token()); });
  return decoy_;
}

}  // namespace ombrel
