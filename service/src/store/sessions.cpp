#include "store/sessions.hpp"

#include <algorithm>

#include "base/util.hpp"

namespace ombrel {

std::optional<Caller> resolve_session(Connection& db, const std::string& token, int64_t now,
                                      int64_t idle_ms) {
  if (token.empty() || token.size() > 200) return std::nullopt;
  const std::string digest = token_digest(token);
  Caller c;
  int64_t last_seen = 0, expires = 0;
  {
    // The read ends before any write below. A write made while the read is still open has to
    // turn the read into a write transaction, and when another connection is writing just
    // then, that fails at once (SQLITE_BUSY, without waiting out the busy time-out): a sound
    // request was answered 503 "busy" whenever it refreshed the idle clock during a write.
    auto s = db.query(
        "SELECT s.id, s.user_id, s.last_seen_ms, s.expires_ms, u.name, u.email "
        "FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?",
        digest);
    if (!s.step()) return std::nullopt;
    c = Caller{s.text(0), s.text(1), s.text(4), s.text(5)};
    last_seen = s.int64(2);
    expires = s.int64(3);
  }
  if (now >= expires || now - last_seen > idle_ms) {
    db.exec("DELETE FROM sessions WHERE token_hash = ?", digest);
    return std::nullopt;
  }
  // Refresh the idle clock now and then, not on every request.
  if (now - last_seen > std::min<int64_t>(60000, idle_ms / 10))
    db.exec("UPDATE sessions SET last_seen_ms = ? WHERE token_hash = ?", now, digest);
  return c;
}

// An unknown organization and one the user does not belong to give the same empty answer.
std::optional<Office> office_membership(Connection& db, const std::string& user_id,
                                        const std::string& organization_id) {
  auto s = db.query(
      "SELECT o.id, o.name, o.slug, m.role FROM memberships m "
      "JOIN organizations o ON o.id = m.organization_id "
      "WHERE m.user_id = ? AND m.organization_id = ?",
      user_id, organization_id);
  if (!s.step()) return std::nullopt;
  return Office{s.text(0), s.text(1), s.text(2), s.text(3)};
}

std::vector<Office> memberships_of(Connection& db, const std::string& user_id) {
  std::vector<Office> out;
  auto s = db.query(
      "SELECT o.id, o.name, o.slug, m.role FROM memberships m "
      "JOIN organizations o ON o.id = m.organization_id WHERE m.user_id = ? "
      "ORDER BY o.sort_order, o.name",
      user_id);
  while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2), s.text(3)});
  return out;
}

// Returns the row as stored without checking either clock, so finding one does not mean the
// session is still live.
std::optional<SessionRow> find_session(Connection& db, const std::string& token) {
  auto s = db.query(
      "SELECT id, user_id, active_organization_id, created_ms, expires_ms, last_seen_ms "
      "FROM sessions WHERE token_hash = ?",
      token_digest(token));
  if (!s.step()) return std::nullopt;
  return SessionRow{s.text(0), s.text(1), s.opt_text(2), s.int64(3), s.int64(4), s.int64(5)};
}

void create_session(Connection& db, const std::string& token, const std::string& session_id,
                    const std::string& user_id, int64_t now, int64_t expires_ms) {
  Transaction tx(db);
  // Goes by the absolute lifetime only; a session that has merely gone idle stays until
  // resolve_session meets it.
  db.exec("DELETE FROM sessions WHERE user_id = ? AND expires_ms <= ?", user_id, now);
  db.exec(
      "INSERT INTO sessions (token_hash, id, user_id, active_organization_id, created_ms, "
      "last_seen_ms, expires_ms) VALUES (?, ?, ?, NULL, ?, ?, ?)",
      token_digest(token), session_id, user_id, now, now, expires_ms);
  tx.commit();
}

void delete_session(Connection& db, const std::string& token) {
  db.exec("DELETE FROM sessions WHERE token_hash = ?", token_digest(token));
}

void set_active_office(Connection& db, const std::string& session_id,
                       const std::string& office_id) {
  db.exec("UPDATE sessions SET active_organization_id = ? WHERE id = ?", office_id, session_id);
}

}  // namespace ombrel
