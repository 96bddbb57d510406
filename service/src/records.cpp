/*
 * Reads and writes case records in SQLite and shapes them as JSON. Case rows are selected with one
 * shared column list and read by position, either into a json value or straight into a string. A
 * status change writes a history event, the case row and an audit entry as separate statements;
 * nothing here opens a transaction, so a caller that needs them to stand or fall together must
 * hold one. Smaller helpers rebuild a case's search row and normalize label names and free text.
 */
#include "records.hpp"

#include "util.hpp"

namespace ombrel {

// The order is a contract with case_json and append_case_json, which read columns 0 to 24 by
// number. Inserting a column in the middle shifts every later index in both. c.seq, at 25, is read
// by neither.
const char* const kCaseColumns =
    "c.id, c.title, c.summary, c.category, c.status, c.priority, c.contact_method, "
    "c.opened_at, c.due_at, c.resolved_at, c.assigned_to_user_id, u.name, k.first_name, "
    "k.last_name, k.preferred_name, k.email, k.phone, k.city, k.province, k.address_line1, "
    "k.address_line2, k.postal_code, c.constituent_id, c.created_at, c.updated_at, c.seq ";
// The left join keeps unassigned cases in the result, with a null u.name; a plain join on users
// would drop them.
const char* const kCaseJoins =
    "JOIN constituents k ON k.id = c.constituent_id "
    "LEFT JOIN users u ON u.id = c.assigned_to_user_id ";
// Ends in a space, so a caller can append its WHERE directly, as load_case_record does.
const std::string kCaseSelect =
    std::string("SELECT ") + kCaseColumns + "FROM cases c " + kCaseJoins;

namespace {
// A null column leaves its key out of the object; it is not written as null.
void put(json& obj, const char* key, const Stmt& s, int col) {
  if (!s.is_null(col)) obj[key] = s.text(col);
}
}  // namespace

// Some constituent columns go out under two keys: column 12 is both constituentFirstName and
// firstName. A member added here belongs in append_case_json as well.
json case_json(const Stmt& s) {
  json c = json::object();
  std::string id = s.text(0);
  // Must come before the move on the next line, which empties id.
  c["reference"] = case_reference(id);
  c["id"] = std::move(id);
  c["title"] = s.text(1);
  put(c, "summary", s, 2);
  put(c, "category", s, 3);
  c["status"] = s.text(4);
  c["priority"] = s.text(5);
  put(c, "contactMethod", s, 6);
  c["openedAt"] = s.text(7);
  put(c, "dueAt", s, 8);
  put(c, "resolvedAt", s, 9);
  // Unlike other optional members, the assignee keys are written as null when nobody is assigned.
  // An assigned id without a matching user row gives the id and no name key.
  if (!s.is_null(10)) {
    c["assignedToUserId"] = s.text(10);
    put(c, "assignedToName", s, 11);
  } else {
    c["assignedToUserId"] = nullptr;
    c["assignedToName"] = nullptr;
  }
  put(c, "constituentFirstName", s, 12);
  put(c, "firstName", s, 12);
  put(c, "constituentLastName", s, 13);
  put(c, "lastName", s, 13);
  put(c, "constituentPreferredName", s, 14);
  put(c, "preferredName", s, 14);
  put(c, "constituentEmail", s, 15);
  put(c, "constituentPhone", s, 16);
  put(c, "constituentCity", s, 17);
  put(c, "city", s, 17);
  put(c, "constituentProvince", s, 18);
  put(c, "province", s, 18);
  put(c, "constituentAddressLine1", s, 19);
  put(c, "constituentAddressLine2", s, 20);
  put(c, "constituentPostalCode", s, 21);
  c["constituentId"] = s.text(22);
  c["createdAt"] = s.text(23);
  c["updatedAt"] = s.text(24);
  return c;
}

namespace {
void append_string(std::string& out, std::string_view v) {
  out += '"';
  for (char ch : v) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}
// Starts with a comma, so another member has to stand before it; append_case_json writes the id
// first for that. The key is not escaped and must be a plain literal.
void append_member(std::string& out, const char* key, const Stmt& s, int col) {
  if (s.is_null(col)) return;
  out += ",\"";
  out += key;
  out += "\":";
  append_string(out, s.text(col));
}
}  // namespace

// Appends the object to the caller's string without building a json value in between.
void append_case_json(std::string& out, const Stmt& s) {
  const std::string id = s.text(0);
  out += "{\"id\":";
  append_string(out, id);
  out += ",\"reference\":";
  append_string(out, case_reference(id));
  append_member(out, "title", s, 1);
  append_member(out, "summary", s, 2);
  append_member(out, "category", s, 3);
  append_member(out, "status", s, 4);
  append_member(out, "priority", s, 5);
  append_member(out, "contactMethod", s, 6);
  append_member(out, "openedAt", s, 7);
  append_member(out, "dueAt", s, 8);
  append_member(out, "resolvedAt", s, 9);
  if (s.is_null(10)) {
    out += ",\"assignedToUserId\":null,\"assignedToName\":null";
  } else {
    append_member(out, "assignedToUserId", s, 10);
    append_member(out, "assignedToName", s, 11);
  }
  append_member(out, "constituentFirstName", s, 12);
  append_member(out, "firstName", s, 12);
  append_member(out, "constituentLastName", s, 13);
  append_member(out, "lastName", s, 13);
  append_member(out, "constituentPreferredName", s, 14);
  append_member(out, "preferredName", s, 14);
  append_member(out, "constituentEmail", s, 15);
  append_member(out, "constituentPhone", s, 16);
  append_member(out, "constituentCity", s, 17);
  append_member(out, "city", s, 17);
  append_member(out, "constituentProvince", s, 18);
  append_member(out, "province", s, 18);
  append_member(out, "constituentAddressLine1", s, 19);
  append_member(out, "constituentAddressLine2", s, 20);
  append_member(out, "constituentPostalCode", s, 21);
  append_member(out, "constituentId", s, 22);
  append_member(out, "createdAt", s, 23);
  append_member(out, "updatedAt", s, 24);
  out += '}';
}

// The office is part of the condition, so a case of another office is reported like one that does
// not exist.
std::optional<CaseRow> find_case(Connection& db, const std::string& office_id,
                                 const std::string& case_id) {
  auto s = db.query(
      "SELECT id, seq, status, constituent_id, contact_method, assigned_to_user_id, title "
      "FROM cases WHERE id = ? AND organization_id = ?",
      case_id, office_id);
  if (!s.step()) return std::nullopt;
  return CaseRow{s.text(0),     s.int64(1),    s.text(2), s.text(3),
                 s.opt_text(4), s.opt_text(5), s.text(6)};
}

json load_case_record(Connection& db, const std::string& office_id, const std::string& case_id) {
  auto s = db.query(kCaseSelect + "WHERE c.id = ? AND c.organization_id = ?", case_id, office_id);
  if (!s.step()) fail(404, "No such case in this office.");
  return case_json(s);
}

// Both value keys are present in each entry, with null for an absent value. The one time goes out
// as at and createdAt.
json audit_entry_json(const std::string& id, const std::string& at, const std::string& actor,
                      const std::string& field, const std::optional<std::string>& old_value,
                      const std::optional<std::string>& new_value) {
  return {{"id", id},
          {"at", at},
          {"createdAt", at},
          {"actorName", actor},
          {"field", field},
          {"oldValue", old_value ? json(*old_value) : json(nullptr)},
          {"newValue", new_value ? json(*new_value) : json(nullptr)}};
}

// Id and time are made once and used for the row and the returned JSON, so the entry need not be
// read back. The actor's name is stored beside the id and stays as it was at the time of the
// change.
json add_case_audit(Connection& db, const Caller& actor, const std::string& case_id,
                    const std::string& field, const std::optional<std::string>& old_value,
                    const std::optional<std::string>& new_value) {
  std::string id = new_id("aud");
  std::string at = now_iso();
  db.exec(
      "INSERT INTO case_audit (id, case_id, field, old_value, new_value, actor_user_id, "
      "actor_name, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      id, case_id, field, old_value, new_value, actor.user_id, actor.name, at);
  return audit_entry_json(id, at, actor.name, field, old_value, new_value);
}

// Returns nothing, and writes nothing, when the status stays the same. c must hold the stored
// status, since it becomes from_status and decides what happens to resolved_at; c itself is not
// updated.
std::optional<json> change_case_status(Connection& db, const Caller& actor, const CaseRow& c,
                                       const std::string& new_status) {
  if (c.status == new_status) return std::nullopt;
  std::string at = now_iso();
  db.exec(
      "INSERT INTO status_events (id, case_id, from_status, to_status, actor_user_id, "
      "actor_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      new_id("sev"), c.id, c.status, new_status, actor.user_id, actor.name, at);
  // resolved_at is set on the way into a closed status and cleared on the way out. A move between
  // two statuses that both map to "closed" keeps the first resolution time.
  bool closing = mapped_status(new_status) == "closed";
  bool was_closed = mapped_status(c.status) == "closed";
  if (closing && !was_closed)
    db.exec("UPDATE cases SET status = ?, resolved_at = ?, updated_at = ? WHERE id = ?", new_status,
            at, at, c.id);
  else if (!closing && was_closed)
    db.exec("UPDATE cases SET status = ?, resolved_at = NULL, updated_at = ? WHERE id = ?",
            new_status, at, c.id);
  else
    db.exec("UPDATE cases SET status = ?, updated_at = ? WHERE id = ?", new_status, at, c.id);
  return add_case_audit(db, actor, c.id, "status", c.status, new_status);
}

void add_constituent_audit(Connection& db, const std::string& actor_name,
                           const std::optional<std::string>& actor_id,
                           const std::string& constituent_id, const std::string& field,
                           const std::string& action, const std::optional<std::string>& old_value,
                           const std::optional<std::string>& new_value, const std::string& at) {
  db.exec(
      "INSERT INTO constituent_audit (id, constituent_id, field, action, old_value, new_value, "
      "actor_user_id, actor_name, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      new_id("cau"), constituent_id, field, action, old_value, new_value, actor_id, actor_name, at);
}

// Call it after the new values are written, since the search text is read from the tables. The
// search row's rowid is the case's seq, which is looked up first; an unknown id changes nothing.
void index_case(Connection& db, const std::string& case_id) {
  int64_t seq = 0;
  {
    auto s = db.query("SELECT seq FROM cases WHERE id = ?", case_id);
    if (!s.step()) return;
    seq = s.int64(0);
  }
  db.exec("DELETE FROM case_search WHERE rowid = ?", seq);
  // Each part is wrapped in coalesce because || with a null gives null: one missing phone number
  // would wipe out the whole people text.
  db.exec(
      "INSERT INTO case_search (rowid, title, summary, people, category) "
      "SELECT c.seq, c.title, coalesce(c.summary, ''), "
      "trim(coalesce(k.preferred_name, '') || ' ' || coalesce(k.first_name, '') || ' ' || "
      "coalesce(k.last_name, '') || ' ' || coalesce(k.email, '') || ' ' || "
      "coalesce(k.phone, '')), coalesce(c.category, '') "
      "FROM cases c JOIN constituents k ON k.id = c.constituent_id WHERE c.seq = ?",
      seq);
}

// The counts are subqueries because joining both link tables would multiply the rows: 2 cases and
// 3 constituents would count as 6. label_json reads these columns by position.
const char* const kLabelSelect =
    "SELECT l.id, l.name, l.group_name, l.tag, l.color, l.description, "
    "(SELECT COUNT(*) FROM case_labels x WHERE x.label_id = l.id), "
    "(SELECT COUNT(*) FROM constituent_labels y WHERE y.label_id = l.id) FROM labels l ";

json label_json(const Stmt& s) {
  return {{"id", s.text(0)},
          {"name", s.text(1)},
          {"group", s.is_null(2) ? json(nullptr) : json(s.text(2))},
          {"tag", s.text(3)},
          {"color", s.is_null(4) ? json(nullptr) : json(s.text(4))},
          {"description", s.is_null(5) ? json(nullptr) : json(s.text(5))},
          {"caseCount", s.int64(6)},
          {"constituentCount", s.int64(7)}};
}

// "group_name IS NULL" is 0 for grouped labels and 1 for the rest, so ungrouped labels come last.
json case_labels_json(Connection& db, const std::string& case_id) {
  json out = json::array();
  auto s = db.query(std::string(kLabelSelect) +
                        "JOIN case_labels cl ON cl.label_id = l.id WHERE cl.case_id = ? "
                        "ORDER BY l.group_name IS NULL, l.group_name, l.tag",
                    case_id);
  while (s.step()) out.push_back(label_json(s));
  return out;
}

// Trims both sides of the slash, so " Program / CRA " becomes "Program/CRA". Gives nothing for a
// second slash, an empty part such as in "A/", a control character, invalid UTF-8 or more than 80
// code points.
std::optional<std::string> normalize_label_name(const std::string& name) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (true) {
    size_t slash = name.find('/', pos);
    parts.push_back(trim(std::string_view(name).substr(
        pos, slash == std::string::npos ? std::string::npos : slash - pos)));
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  if (parts.size() > 2) return std::nullopt;
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) return std::nullopt;
    for (unsigned char ch : p)
      if (ch < 0x20 || ch == 0x7f) return std::nullopt;
    if (!out.empty()) out += '/';
    out += p;
  }
  // Measured after trimming, with the slash counted, and in code points, so an accented letter in
  // composed form counts as one.
  if (!valid_utf8(out) || code_points(out) > 80) return std::nullopt;
  return out;
}

// Expects the output of normalize_label_name, which has at most one slash and text on both sides
// of it.
LabelName split_label_name(const std::string& normalized) {
  auto slash = normalized.find('/');
  if (slash == std::string::npos) return {std::nullopt, normalized};
  return {normalized.substr(0, slash), normalized.substr(slash + 1)};
}

// The query must select seven columns in this order; column 5 is used for both times and column 6
// for the case id and its reference.
json document_json(const Stmt& s) {
  return {{"id", s.text(0)},
          {"filename", s.text(1)},
          {"contentType", s.text(2)},
          {"sizeBytes", s.int64(3)},
          {"uploadedByName", s.text(4)},
          {"uploadedAt", s.text(5)},
          {"createdAt", s.text(5)},
          {"caseId", s.text(6)},
          {"caseReference", case_reference(s.text(6))}};
}

bool is_member(Connection& db, const std::string& office_id, const std::string& user_id) {
  auto s = db.query("SELECT 1 FROM memberships WHERE organization_id = ? AND user_id = ?",
                    office_id, user_id);
  return s.step();
}

// Tabs and line breaks are kept and other control characters dropped. Text with nothing left after
// trimming becomes nothing, so callers need not tell "" from absent.
std::optional<std::string> clean_text(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string out;
  out.reserve(value->size());
  for (char ch : *value) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) continue;
    out += ch;
  }
  out = trim(out);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace ombrel
