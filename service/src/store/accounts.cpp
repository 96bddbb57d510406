/*
 * Hashes and checks passwords with libsodium and keeps the reset links in the database. A reset
 * runs through three calls: store_reset saves a token's digest, find_reset turns a presented token
 * into a ResetLink while it is live, and spend_reset uses that link to change the password. The
 * two writing steps each run in one transaction, so a failure halfway leaves the earlier state.
 */
#include "store/accounts.hpp"

#include <sodium.h>

#include <stdexcept>

#include "base/util.hpp"

namespace ombrel {

std::string hash_password(PasswordHashStrength strength, const std::string& password) {
  unsigned long long ops;
  size_t mem;
  switch (strength) {
    case PasswordHashStrength::kMin:
      ops = crypto_pwhash_OPSLIMIT_MIN;
      mem = crypto_pwhash_MEMLIMIT_MIN;
      break;
    case PasswordHashStrength::kModerate:
      ops = crypto_pwhash_OPSLIMIT_MODERATE;
      mem = crypto_pwhash_MEMLIMIT_MODERATE;
      break;
    // Any strength not named above gets the interactive limits.
    default:
      ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
      mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  }
  // The result is a terminated string that holds the algorithm, limits and salt along with the
  // hash, so changing the strength later leaves stored hashes verifiable.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

// The limits and salt are read from the stored hash itself. A malformed hash answers false, just
// like a wrong password.
bool password_matches(const std::string& stored_hash, const std::string& password) {
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

std::optional<Account> find_account(Connection& db, const std::string& email) {
  auto s = db.query("SELECT id, name, email, password_hash FROM users WHERE email = ?", email);
  if (!s.step()) return std::nullopt;
  return Account{s.text(0), s.text(1), s.text(2), s.text(3)};
}

void store_reset(Connection& db, const std::string& token, const std::string& user_id,
                 const std::string& client, int64_t now, int64_t expires_ms) {
  Transaction tx(db);
  // One live link per account: a new request replaces the older ones.
  db.exec("DELETE FROM password_resets WHERE user_id = ?", user_id);
  db.exec(
      "INSERT INTO password_resets (token_hash, user_id, client, created_ms, expires_ms) "
      "VALUES (?, ?, ?, ?, ?)",
      token_digest(token), user_id, client, now, expires_ms);
  tx.commit();
}

std::optional<ResetLink> find_reset(Connection& db, const std::string& token, int64_t now) {
  // Overlong input is turned away before any hashing or database work.
  if (token.empty() || token.size() > 200) return std::nullopt;
  std::string digest = token_digest(token);
  auto s = db.query(
      "SELECT r.user_id, u.email, r.client, r.expires_ms, r.used_ms FROM password_resets r "
      "JOIN users u ON u.id = r.user_id WHERE r.token_hash = ?",
      digest);
  if (!s.step()) return std::nullopt;
  // Column 4 is used_ms, which stays NULL until the link is spent. A link whose expiry equals now
  // already counts as expired.
  if (!s.is_null(4) || s.int64(3) <= now) return std::nullopt;
  return ResetLink{digest, s.text(0), s.text(1), s.text(2)};
}

bool spend_reset(Connection& db, const ResetLink& link, const std::string& new_hash, int64_t now) {
  Transaction tx(db);
  // Spend the link first: a second submission of the same form finds it used.
  db.exec("UPDATE password_resets SET used_ms = ? WHERE token_hash = ? AND used_ms IS NULL", now,
          link.digest);
  // The count must be read right after the update, before another statement changes it. Returning
  // here without a commit lets the transaction roll back.
  if (db.changes() != 1) return false;
  db.exec("UPDATE users SET password_hash = ? WHERE id = ?", new_hash, link.user_id);
  // A new password ends every session of the account.
  db.exec("DELETE FROM sessions WHERE user_id = ?", link.user_id);
  tx.commit();
  return true;
}

}  // namespace ombrel
