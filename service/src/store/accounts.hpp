// Accounts: passwords (stored as Argon2id hashes only) and single-use password-reset links
// (stored as token digests only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/settings.hpp"
#include "store/db.hpp"

namespace ombrel {

// An Argon2id hash of the password at the given strength. Takes tens of MiB and up to a few
// hundred milliseconds: callers that serve requests bound how many run at once.
std::string hash_password(PasswordHashStrength strength, const std::string& password);
bool password_matches(const std::string& stored_hash, const std::string& password);

struct Account {
  std::string id;
  std::string name;
  std::string email;
  std::string password_hash;
};
// The account of an address (letter case ignored), or nothing.
std::optional<Account> find_account(Connection& db, const std::string& email);

// Stores a reset link for the user, replacing their older ones.
void store_reset(Connection& db, const std::string& token, const std::string& user_id,
                 const std::string& client, int64_t now, int64_t expires_ms);
struct ResetLink {
  std::string digest;
  std::string user_id;
  std::string email;
  std::string client;
};
// A live (unused, unexpired) reset link, or nothing.
std::optional<ResetLink> find_reset(Connection& db, const std::string& token, int64_t now);
// Spends the link and sets the new password hash, ending every session of the account, in one
// transaction. False when the link was spent meanwhile (nothing changed).
bool spend_reset(Connection& db, const ResetLink& link, const std::string& new_hash, int64_t now);

}  // namespace ombrel
