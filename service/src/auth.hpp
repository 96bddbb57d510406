// Accounts and sessions: password hashing, the session cookie, sign-in lock-out, the
// password-reset flow and the authentication, "me" and bootstrap endpoints.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>

#include "http.hpp"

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

std::string hash_password(PasswordHashStrength strength, const std::string& password);
std::string hash_password(App& app, const std::string& password);
bool verify_password(App& app, const std::string& stored_hash, const std::string& password);

// The signed-in caller for a session token, or nothing when the session is unknown, idle
// for too long or past its absolute lifetime.
std::optional<Caller> resolve_session(App& app, Connection& db, const std::string& token);
// The caller's membership of an organization, or nothing.
std::optional<Office> office_membership(Connection& db, const std::string& user_id,
                                        const std::string& organization_id);

void register_auth_routes(Router& router, App& app);

}  // namespace ombrel
