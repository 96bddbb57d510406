// What guards the password endpoints: the sign-in lock-out per address and the gate that
// bounds how many Argon2id computations run at once. One set per running service, shared by
// sign-in and password reset.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <semaphore>
#include <string>

#include "base/settings.hpp"

namespace ombrel {

// Counts failed sign-ins per address; after `max_failures` within the lock-out period the
// address is refused (429) until the period has passed.
class SignInLimiter {
 public:
  SignInLimiter(int max_failures, int64_t lockout_seconds)
      : max_failures_(max_failures), lockout_ms_(lockout_seconds * 1000) {}
  // Milliseconds the address stays locked, 0 when it is not locked.
  int64_t locked_for(const std::string& address, int64_t now);
  void record_failure(const std::string& address, int64_t now);
  void clear(const std::string& address);

 private:
  struct Entry {
    int failures = 0;
    int64_t first_ms = 0;
    int64_t locked_until_ms = 0;
  };
  int max_failures_;
  int64_t lockout_ms_;
  std::mutex mu_;
  std::map<std::string, Entry> entries_;
};

// Bounds how many Argon2id computations run at once (each takes tens of MiB).
class HashGate {
 public:
  explicit HashGate(int slots) : sem_(slots) {}
  void acquire() { sem_.acquire(); }
  void release() { sem_.release(); }

 private:
  std::counting_semaphore<64> sem_;
};

struct AuthGuards {
  explicit AuthGuards(const Settings& settings);
  const PasswordHashStrength strength;
  SignInLimiter limiter;
  HashGate gate{2};

  // Hashing and checking passwords through the gate.
  std::string hash(const std::string& password);
  bool verify(const std::string& stored_hash, const std::string& password);
  // A stored hash for addresses without an account, so that a miss costs as much as a hit.
  const std::string& decoy_hash();

 private:
  std::once_flag decoy_once_;
  std::string decoy_;
};

}  // namespace ombrel
