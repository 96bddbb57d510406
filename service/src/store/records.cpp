/*
 * Turns rows of cases, labels and documents into JSON and writes a case's history. Case reads
 * share one column list: a table maps column positions to JSON keys, and one walker feeds both the
 * json object for a single case and the text appended for a list. Statements must already stand on
 * a row when a writer gets them. A status change writes its event, the case row and an audit entry
 * in turn, all on the caller's connection, so they hold together only inside the caller's
 * transaction.
 */
#include "store/records.hpp"

#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "store/writers.hpp"

namespace ombrel {

// Columns are read by position, counted from 0, so c.id is 0 and c.seq is 25. Inserting or moving
// one shifts the numbers in kCaseMembers and kAssigneeColumn; a new column is best added at the
// end. The trailing space separates the list from the SQL that follows.
const char* const kCaseColumns =
    "c.id, c.title, c.summary, c.category, c.status, c.priority, c.contact_method, "
    "c.opened_at, c.due_at, c.resolved_at, c.assigned_to_user_id, u.name, k.first_name, "
    "k.last_name, k.preferred_name, k.email, k.phone, k.city, k.province, k.address_line1, "
    "k.address_line2, k.postal_code, c.constituent_id, c.created_at, c.updated_at, c.seq ";
const char* const kCaseJoins =
    "JOIN constituents k ON k.id = c.constituent_id "
    "LEFT JOIN users u ON u.id = c.assigned_to_user_id ";
const std::string kCaseSelect =
    std::string("SELECT ") + kCaseColumns + "FROM cases c " + kCaseJoins;

namespace {

// How a case record is written: one member per column, left out when the column is NULL; the
// assignee pair is null (not left out) for an unassigned case. Both writers below follow it;
// the list writer only the members marked `listed`.
struct CaseMember {
  const char* key;
  int column;
  bool listed;
  bool assignee = false;
};
constexpr int kAssigneeColumn = 10;
// Some columns appear twice under different keys, such as 12 as constituentFirstName and
// firstName, and the two may differ in whether the list carries them. The order here is the order
// of the members in the list text.
constexpr CaseMember kCaseMembers[] = {
    {"title", 1, true},
    {"summary", 2, true},
    {"category", 3, true},
    {"status", 4, true},
    {"priority", 5, true},
    {"contactMethod", 6, true},
    {"openedAt", 7, true},
    {"dueAt", 8, false},
    {"resolvedAt", 9, false},
    {"assignedToUserId", kAssigneeColumn, true, true},
    {"assignedToName", 11, true, true},
    {"constituentFirstName", 12, true},
    {"firstName", 12, false},
    {"constituentLastName", 13, true},
    {"lastName", 13, false},
    {"constituentPreferredName", 14, true},
    {"preferredName", 14, false},
    {"constituentEmail", 15, false},
    {"constituentPhone", 16, false},
    {"constituentCity", 17, true},
    {"city", 17, true},
    {"constituentProvince", 18, true},
    {"province", 18, true},
    {"constituentAddressLine1", 19, false},
    {"constituentAddressLine2", 20, false},
    {"constituentPostalCode", 21, false},
    {"constituentId", 22, false},
    {"createdAt", 23, false},
    {"updatedAt", 24, false},
};

// Calls `put(key, value)` for every member of the current row's case record (only the listed
// ones for a list), the value null for a null member. The values are views of the row: valid
// until the statement steps on.
template <typename Put>
void for_each_case_member(const Stmt& s, bool list, Put put) {
  // The id is column 0 and is written unconditionally, so it has no entry in the table. The
  // reference is built in a local string, so its view ends with this call, earlier than the views
  // of the row.
  const std::string_view id = s.view(0);
  const std::string reference = case_reference(id);
  put("id", &id);
  const std::string_view reference_view = reference;
  put("reference", &reference_view);
  // The assignee's id decides for both members of the pair: when it is NULL, assignedToUserId and
  // assignedToName are both written as null.
  const bool unassigned = s.is_null(kAssigneeColumn);
  for (const CaseMember& m : kCaseMembers) {
    if (list && !m.listed) continue;
    if (m.assignee && unassigned) {
      put(m.key, static_cast<const std::string_view*>(nullptr));
    } else if (!s.is_null(m.column)) {
      const std::string_view value = s.view(m.column);
      put(m.key, &value);
    }
  }
}

// A JSON string: runs of characters that need no escape are copied whole.
void append_string(std::string& out, std::string_view v) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    // The unsigned cast keeps UTF-8 bytes from 0x80 up out of the control range where char is
    // signed; they are copied unchanged.
    const auto c = static_cast<unsigned char>(v[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the plain run before the character to escape, then restarts after it. For a"b the
    // quote is at 1: "a" is copied, run becomes 2, the escaped quote follows, and the final append
    // adds "b".
    out.append(v.data() + run, i - run);
    run = i + 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out.append(v.data() + run, v.size() - run);
  out += '"';
}

}  // namespace

json case_json(const Stmt& s) {
  json c = json::object();
  for_each_case_member(s, false, [&](const char* key, const std::string_view* v) {
    // The text is copied into the json value, so the record outlives the statement's row.
    c[key] = v ? json(std::string(*v)) : json(nullptr);
  });
  return c;
}

void append_case_list_json(std::string& out, const Stmt& s) {
  bool first = true;
  for_each_case_member(s, true, [&](const char* key, const std::string_view* v) {
    // The first member opens the object and later ones add a comma. Since the id is always put,
    // the brace closed below always has its opening one. Keys go out unescaped because they are
    // plain literals.
    out += first ? "{\"" : ",\"";
    first = false;
    out += key;
    out += "\":";
    if (v)
      append_string(out, *v);
    else
      out += "null";
  });
  out += '}';
}

std::optional<CaseRow> find_case(Connection& db, const std::string& office_id,
                                 const std::string& case_id) {
  // The select order must match the fields of CaseRow, which is filled by position below.
  auto s = db.query(
      "SELECT id, seq, status, constituent_id, contact_method, assigned_to_user_id, title "
      "FROM cases WHERE id = ? AND organization_id = ?",
      case_id, office_id);
  if (!s.step()) return std::nullopt;
  return CaseRow{s.text(0),     s.int64(1),    s.text(2), s.text(3),
                 s.opt_text(4), s.opt_text(5), s.text(6)};
}

std::optional<json> load_case_record(Connection& db, const std::string& office_id,
                                     const std::string& case_id) {
  auto s = db.query(kCaseSelect + "WHERE c.id = ? AND c.organization_id = ?", case_id, office_id);
  if (!s.step()) return std::nullopt;
  return case_json(s);
}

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

json add_case_audit(Connection& db, const Caller& actor, const std::string& case_id,
                    const std::string& field, const std::optional<std::string>& old_value,
                    const std::optional<std::string>& new_value) {
  // Id and time are made once and used for both the stored row and the answer, so the client sees
  // exactly what was written.
  std::string id = new_id("aud");
  std::string at = now_iso();
  insert_case_audit(db, {id, case_id, field, old_value, new_value, actor.user_id, actor.name, at});
  return audit_entry_json(id, at, actor.name, field, old_value, new_value);
}

std::optional<json> change_case_status(Connection& db, const Caller& actor, const CaseRow& c,
                                       const std::string& new_status) {
  // Compares the stored statuses, not the mapped ones, so a move between two statuses of the same
  // mapped state is still recorded.
  if (c.status == new_status) return std::nullopt;
  std::string at = now_iso();
  insert_status_event(db,
                      {new_id("sev"), c.id, c.status, new_status, actor.user_id, actor.name, at});
  // Only crossing the closed boundary touches resolved_at. Moving from one status mapped to closed
  // to another takes the last branch and keeps the original resolution time.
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
  // The old value comes from the caller's CaseRow, which this function leaves unchanged; a second
  // change needs a freshly read row.
  return add_case_audit(db, actor, c.id, "status", c.status, new_status);
}

// Counts come from subqueries rather than joins, so joining case_labels for one case does not
// alter them.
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

json case_labels_json(Connection& db, const std::string& case_id) {
  json out = json::array();
  // "IS NULL" sorts 0 before 1, which puts grouped labels first and ungrouped ones last; SQLite
  // would otherwise place NULL groups first.
  auto s = db.query(std::string(kLabelSelect) +
                        "JOIN case_labels cl ON cl.label_id = l.id WHERE cl.case_id = ? "
                        "ORDER BY l.group_name IS NULL, l.group_name, l.tag",
                    case_id);
  while (s.step()) out.push_back(label_json(s));
  return out;
}

std::optional<std::string> normalize_label_name(const std::string& name) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (true) {
    size_t slash = name.find('/', pos);
    // The segment is stored before the test for the last one, so text after the final slash counts
    // too: "Housing / Rent" gives "Housing" and "Rent", while "Housing/" gives an empty second
    // segment and is refused below.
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
    // Segments are known to be non-empty here, so an empty result means the first one and no
    // leading slash is added.
    if (!out.empty()) out += '/';
    out += p;
  }
  // Encoding is checked before code points are counted. The limit covers the joined name, slash
  // included, in code points rather than bytes.
  if (!valid_utf8(out) || code_points(out) > 80) return std::nullopt;
  return out;
}

// Expects a normalized name, which has at most one slash: "Housing/Rent" gives group "Housing" and
// tag "Rent", while "Urgent" gives no group and the whole name as tag.
LabelName split_label_name(const std::string& normalized) {
  auto slash = normalized.find('/');
  if (slash == std::string::npos) return {std::nullopt, normalized};
  return {normalized.substr(0, slash), normalized.substr(slash + 1)};
}

// The upload time goes out under two keys, and the case reference is derived from the case id in
// column 6 rather than selected.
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
  // The row's existence is the answer; the pair is the table's primary key, so there is at most
  // one.
  return s.step();
}

}  // namespace ombrel
