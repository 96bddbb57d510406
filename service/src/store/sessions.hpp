// Who is calling: sessions by their token, and the caller's membership of an office. The
// router resolves every request through these; the auth endpoints create and end sessions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/db.hpp"

namespace ombrel {

struct Caller {
  std::string session_id;
  std::string user_id;
  std::string name;
  std::string email;
};

struct Office {
  std::string id;
  std::string name;
  std::string slug;
  std::string role;
  bool is_admin() const { return role == "admin" || role == "platform_admin"; }
};

// The signed-in caller for a session token, or nothing when the session is unknown, idle for
// longer than `idle_ms` or past its absolute lifetime (such a session is deleted).
std::optional<Caller> resolve_session(Connection& db, const std::string& token, int64_t now,
                                      int64_t idle_ms);
// The caller's membership of an organization, or nothing.
std::optional<Office> office_membership(Connection& db, const std::string& user_id,
                                        const std::string& organization_id);
// Every membership of a user, in the offices' display order.
std::vector<Office> memberships_of(Connection& db, const std::string& user_id);

struct SessionRow {
  std::string id;
  std::string user_id;
  std::optional<std::string> active_organization_id;
  int64_t created_ms = 0;
  int64_t expires_ms = 0;
  int64_t last_seen_ms = 0;
};
std::optional<SessionRow> find_session(Connection& db, const std::string& token);
// Stores a new session (only the token's digest), sweeping the user's ended ones.
void create_session(Connection& db, const std::string& token, const std::string& session_id,
                    const std::string& user_id, int64_t now, int64_t expires_ms);
void delete_session(Connection& db, const std::string& token);
void set_active_office(Connection& db, const std::string& session_id, const std::string& office_id);

}  // namespace ombrel
