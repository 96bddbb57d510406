// Cases: the list, creation, detail, changes, notes, interactions, audit log, labels on a
// case, inbox view counts and the office's members.
#include <set>

#include "records.hpp"
#include "routes.hpp"
#include "schema.hpp"
#include "util.hpp"

namespace ombrel {

namespace {

// Lengths are counted in code points, because check_length compares code_points(value) and not the
// byte size.
constexpr size_t kMaxTitle = 200;
constexpr size_t kMaxText = 20000;
constexpr size_t kMaxShort = 200;

// SQL condition: the case is the caller's (by assignee id, or by assignee name).
const char* const kMineCondition =
    "(c.assigned_to_user_id = ?1 OR (u.name IS NOT NULL AND trim(u.name) <> '' AND "
    "lower(trim(u.name)) = lower(trim(?2))))";

// Accepts the older values besides the catalogue ones, for the list filter alone. The handlers
// that write a status test is_catalogue_status instead, so an older value can be searched for but
// not stored through them.
bool known_status_value(const std::string& v) {
  static const std::set<std::string> older = {"open",
                                              "backlog",
                                              "in_progress",
                                              "blocked",
                                              "waiting_on_constituent",
                                              "waiting_on_external",
                                              "resolved",
                                              "complete",
                                              "archived"};
  return is_catalogue_status(v) || older.count(v) > 0;
}

// Builds the query by appending conditions whose parameter numbers are fixed: ?1 and ?2 for the
// caller, ?3 for the office, ?4 for the status, ?5 for the contact method and ?6 onwards for
// search words. A new filter must keep to this numbering, or the binds further down go to the
// wrong place.
void list_cases(Ctx& ctx) {
  std::string sql = kCaseSelect + "WHERE c.organization_id = ?3";
  std::string status = trim(ctx.query("status").value_or("all"));
  std::string queue = trim(ctx.query("queue").value_or(""));
  std::string method = ctx.query("contactMethod").value_or("");
  std::vector<std::string> terms = words(ctx.query("search").value_or(""));
  // Caps the search at six words, so the word parameters run from ?6 to ?11 at most.
  if (terms.size() > 6) terms.resize(6);

  // An empty status or "all" adds no condition. An unknown status answers an empty list with 200,
  // while an unknown queue or contact method is ignored.
  if (!status.empty() && status != "all") {
    if (!known_status_value(status)) {
      ctx.send(200, json::array());
      return;
    }
    // Compares the mapped status, so the value bound to ?4 must go through mapped_status too; an
    // older status then finds the cases whose status maps to the same value.
    sql += " AND c.mapped_status = ?4";
  }
  // The three queues leave out closed cases; without a queue, closed cases are listed as well.
  if (queue == "mine")
    sql += std::string(" AND c.mapped_status <> 'closed' AND ") + kMineCondition;
  else if (queue == "unassigned")
    sql += " AND c.mapped_status <> 'closed' AND c.assigned_to_user_id IS NULL";
  else if (queue == "open")
    sql += " AND c.mapped_status <> 'closed'";
  if (is_contact_method(method)) sql += " AND c.contact_method = ?5";
  // Each word gets its own condition, so a case must contain all of them, though each may sit in a
  // different column. The coalesce calls matter because joining with NULL gives NULL in SQL, which
  // would drop the case. The phone is added twice, as stored and without dashes, spaces and
  // brackets, so "6135550142" finds "(613) 555-0142".
  for (size_t i = 0; i < terms.size(); ++i) {
    sql +=
        " AND instr(lower(c.title || ' ' || coalesce(c.summary, '') || ' ' || "
        "coalesce(c.category, '') || ' ' || coalesce(k.first_name, '') || ' ' || "
        "coalesce(k.last_name, '') || ' ' || coalesce(k.preferred_name, '') || ' ' || "
        "coalesce(k.email, '') || ' ' || coalesce(k.phone, '') || ' ' || "
        "replace(replace(replace(replace(coalesce(k.phone, ''), '-', ''), ' ', ''), '(', ''), "
        "')', '')), ?" +
        std::to_string(6 + i) + ") > 0";
  }
  // The sequence number settles the order of cases opened at the same instant.
  sql += " ORDER BY c.opened_at DESC, c.seq DESC";

  auto s = ctx.db.query(sql);
  s.bind(1, ctx.user().user_id).bind(2, ctx.user().name).bind(3, ctx.org().id);
  // SQLite's parameter count is the highest number used, not how many appear. With two search
  // words and no other filter the count is 7, so ?4 and ?5 are valid to bind although no condition
  // reads them. With no status, method or words, the count stays at 3 and both binds are skipped,
  // as they would be out of range.
  if (s.param_count() >= 4) s.bind(4, mapped_status(status));
  if (s.param_count() >= 5) s.bind(5, method);
  for (size_t i = 0; i < terms.size(); ++i) s.bind(static_cast<int>(6 + i), terms[i]);
  // Lists can hold thousands of cases: written straight to text.
  std::string out = "[";
  // Reserves 1 MiB at once, so that a long list doesn't make the string grow and copy itself again
  // and again.
  out.reserve(1 << 20);
  bool first = true;
  while (s.step()) {
    if (!first) out += ',';
    first = false;
    append_case_json(out, s);
  }
  out += ']';
  ctx.send_text(200, out, "application/json");
}

// Counts every inbox view in one pass, by summing comparisons that SQLite evaluates to 1 or 0. The
// left join keeps unassigned cases in the count and supplies the name that the "mine" condition
// reads. The contact method sums include closed cases, as list_cases does when it gets a contact
// method without a queue.
void inbox_views(Ctx& ctx) {
  auto s = ctx.db.query(std::string("SELECT "
                                    " SUM(c.mapped_status <> 'closed' AND ") +
                        kMineCondition +
                        "),"
                        " SUM(c.mapped_status <> 'closed' AND c.assigned_to_user_id IS NULL),"
                        " SUM(c.mapped_status <> 'closed'),"
                        " SUM(c.contact_method = 'email'), SUM(c.contact_method = 'phone'),"
                        " SUM(c.contact_method = 'walk_in'), SUM(c.contact_method = 'mail'),"
                        " SUM(c.contact_method = 'other') "
                        "FROM cases c LEFT JOIN users u ON u.id = c.assigned_to_user_id "
                        "WHERE c.organization_id = ?3");
  s.bind(1, ctx.user().user_id).bind(2, ctx.user().name).bind(3, ctx.org().id);
  // An aggregate without GROUP BY gives exactly one row, even for an office without cases, so the
  // result of step needs no test. The sums are NULL then, which SQLite turns into 0 when read as
  // an integer.
  s.step();
  json counts = {{"my_queue", s.int64(0)}, {"unassigned", s.int64(1)}, {"all_open", s.int64(2)},
                 {"email", s.int64(3)},    {"phone", s.int64(4)},      {"walk_in", s.int64(5)},
                 {"mail", s.int64(6)},     {"other", s.int64(7)}};
  ctx.send(200, {{"counts", counts}});
}

// Cleans before measuring, so the limit applies to the text that will be stored. A missing or null
// member gives no value, and a member that isn't a string is refused by opt_string with 400.
std::optional<std::string> optional_text(const json& body, const char* key, size_t max,
                                         const char* what) {
  auto v = clean_text(opt_string(body, key));
  if (v) check_length(*v, max, what);
  return v;
}

// Must run inside the caller's transaction: the person, the audit entry and the case are then
// committed together, and a refusal here leaves nothing behind. The caller passes its own
// timestamp so that the person and the case carry the same one.
std::string new_constituent(Ctx& ctx, const json& c, const std::string& at) {
  if (!c.is_object()) fail(400, "`constituent` must be an object.");
  auto first = optional_text(c, "firstName", 100, "The first name");
  auto last = optional_text(c, "lastName", 100, "The last name");
  auto email = optional_text(c, "email", 320, "The email address");
  auto phone = optional_text(c, "phone", 60, "The phone number");
  auto address = optional_text(c, "addressLine1", 200, "The address");
  auto city = optional_text(c, "city", 100, "The city");
  auto province = optional_text(c, "province", 100, "The province");
  auto postal = optional_text(c, "postalCode", 20, "The postal code");
  auto country = optional_text(c, "country", 100, "The country");
  // One of the two names is enough.
  if (!first && !last) fail(422, "A first or last name is required for a new constituent.");
  // A light check that only looks for an "@", so "a@b" passes.
  if (email && email->find('@') == std::string::npos)
    fail(422, "That email address doesn't look right.");
  std::string id = new_id("per");
  ctx.db.exec(
      "INSERT INTO constituents (id, organization_id, first_name, last_name, email, phone, "
      "address_line1, city, province, postal_code, country, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      id, ctx.org().id, first, last, email, phone, address, city, province, postal,
      country.value_or("Canada"), at, at);
  // Trimming removes the joining space when one name is missing: with only the last name "Roy", "
  // Roy" becomes "Roy".
  add_constituent_audit(ctx.db, ctx.user().name, ctx.user().user_id, id, "record", "created",
                        std::nullopt, trim(first.value_or("") + " " + last.value_or("")), at);
  return id;
}

// Checks the members of the case before opening the transaction; whether the constituent belongs
// to the office, or the new one is valid, is settled inside it. A failed check throws past the
// commit.
void create_case(Ctx& ctx) {
  const json& body = ctx.body();
  auto title = clean_text(opt_string(body, "title"));
  if (!title) fail(422, "A title is required.");
  check_length(*title, kMaxTitle, "The title");
  auto summary = optional_text(body, "summary", kMaxText, "The description");
  auto category = optional_text(body, "category", 120, "The category");
  // Priority and status have defaults for a missing or null member. The contact method has none
  // and must be sent.
  std::string priority = opt_string(body, "priority").value_or("normal");
  if (!is_priority(priority)) fail(422, "Priority must be low, normal, high or urgent.");
  std::string status = opt_string(body, "status").value_or("need_more_info");
  if (!is_catalogue_status(status)) fail(422, "Unknown status.");
  auto method = opt_string(body, "contactMethod");
  if (!method || !is_contact_method(*method))
    fail(422, "Choose a contact method: phone, email, mail, walk_in or other.");
  auto constituent_id = opt_string(body, "constituentId");
  // The contains test has to come first, because reading a missing key of a const JSON object with
  // [] is not allowed. An explicit null counts as not sent.
  bool has_new = body.contains("constituent") && !body["constituent"].is_null();
  if (constituent_id && has_new)
    fail(422, "Give either an existing constituent or a new one, not both.");
  if (!constituent_id && !has_new) fail(422, "Choose a constituent for the case.");
  auto assignee = opt_string(body, "assignedToUserId");
  // An empty string means unassigned, so it is cleared before the membership check, which would
  // otherwise look for a user with an empty id.
  if (assignee && assignee->empty()) assignee.reset();
  if (assignee && !is_member(ctx.db, ctx.org().id, *assignee))
    fail(422, "The assignee is not a member of this office.");

  const std::string at = now_iso();
  const std::string id = new_id("case");
  {
    Transaction tx(ctx.db);
    std::string person;
    if (constituent_id) {
      // The office id in the condition stops a case from being tied to a constituent of another
      // office.
      auto s = ctx.db.query("SELECT id FROM constituents WHERE id = ? AND organization_id = ?",
                            *constituent_id, ctx.org().id);
      if (!s.step()) fail(422, "That constituent is not in this office.");
      person = s.text(0);
    } else {
      person = new_constituent(ctx, body["constituent"], at);
    }
    // The folded text is derived from the title and summary stored in the same row, so code that
    // changes either of them must compute it again.
    ctx.db.exec(
        "INSERT INTO cases (id, organization_id, constituent_id, title, summary, folded_text, "
        "category, status, priority, contact_method, assigned_to_user_id, opened_at, "
        "created_by_user_id, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        id, ctx.org().id, person, *title, summary, case_folded_text(*title, summary), category,
        status, priority, *method, assignee, at, ctx.user().user_id, at, at);
    // Comes after the insert, since it is given just the id, and before the commit, so the index
    // entry is saved together with the case or not at all.
    index_case(ctx.db, id);
    tx.commit();
  }
  json record = load_case_record(ctx.db, ctx.org().id, id);
  // The answer holds the record twice, with its members at the top level and again under "case".
  // The copy is needed so that the nested record doesn't contain a "case" of its own.
  json answer = record;
  answer["case"] = record;
  ctx.send(201, answer);
}

// Reads columns by position, so the SELECT in case_detail must keep exactly this order. The id,
// name and kind are read as plain text, while NULL in another column becomes JSON null.
json contact_json(const Stmt& s) {
  // Columns: id, name, title, organization_name, kind, role, email, phone, notes
  auto opt = [&](int col) { return s.is_null(col) ? json(nullptr) : json(s.text(col)); };
  return {{"id", s.text(0)},   {"name", s.text(1)}, {"title", opt(2)}, {"organizationName", opt(3)},
          {"kind", s.text(4)}, {"role", opt(5)},    {"email", opt(6)}, {"phone", opt(7)},
          {"notes", opt(8)}};
}

// Gathers the case and everything attached to it, with one query per list. Each query has its own
// block, so its statement is gone before the next begins.
void case_detail(Ctx& ctx) {
  const std::string case_id = ctx.segment(1);
  // Loaded first, with the office id, because most of the queries below filter on the case id
  // alone and don't check the office themselves.
  json record = load_case_record(ctx.db, ctx.org().id, case_id);
  const std::string constituent = record["constituentId"].get<std::string>();

  json notes = json::array();
  {
    // Private notes are included and marked, not left out. The sequence number orders notes
    // written at the same instant, and the lists of interactions, status events and documents use
    // it the same way.
    auto s = ctx.db.query(
        "SELECT id, body, created_at, created_by_name, is_private FROM case_notes "
        "WHERE case_id = ? ORDER BY created_at, seq",
        case_id);
    while (s.step())
      notes.push_back({{"id", s.text(0)},
                       {"body", s.text(1)},
                       {"createdAt", s.text(2)},
                       {"createdByName", s.text(3)},
                       {"isPrivate", s.int64(4) != 0}});
  }
  json interactions = json::array();
  {
    auto s = ctx.db.query(
        "SELECT id, type, direction, body, occurred_at, staff_name, external_contact_id, "
        "external_contact_name FROM interactions WHERE case_id = ? ORDER BY occurred_at, seq",
        case_id);
    while (s.step())
      interactions.push_back(
          {{"id", s.text(0)},
           {"type", s.text(1)},
           {"direction", s.is_null(2) ? json(nullptr) : json(s.text(2))},
           {"body", s.text(3)},
           {"occurredAt", s.text(4)},
           {"staffName", s.text(5)},
           {"externalContactId", s.is_null(6) ? json(nullptr) : json(s.text(6))},
           {"externalContactName", s.is_null(7) ? json(nullptr) : json(s.text(7))}});
  }
  json events = json::array();
  {
    // A missing earlier status is passed on as null, so a reader of the events must expect
    // fromStatus without a value.
    auto s = ctx.db.query(
        "SELECT id, created_at, actor_name, from_status, to_status FROM status_events "
        "WHERE case_id = ? ORDER BY created_at, seq",
        case_id);
    while (s.step())
      events.push_back({{"id", s.text(0)},
                        {"createdAt", s.text(1)},
                        {"actorName", s.text(2)},
                        {"fromStatus", s.is_null(3) ? json(nullptr) : json(s.text(3))},
                        {"toStatus", s.text(4)}});
  }
  json documents = json::array();
  {
    auto s = ctx.db.query(
        "SELECT id, filename, content_type, size_bytes, uploaded_by_name, uploaded_at, case_id "
        "FROM documents WHERE case_id = ? ORDER BY uploaded_at, seq",
        case_id);
    while (s.step()) documents.push_back(document_json(s));
  }
  json contacts = json::array();
  {
    // The role comes from the link between case and contact, not from the contact, so one contact
    // can have different roles on different cases.
    auto s = ctx.db.query(
        "SELECT e.id, e.name, e.title, e.organization_name, e.kind, cc.role, e.email, e.phone, "
        "e.notes FROM case_contacts cc JOIN external_contacts e ON e.id = cc.contact_id "
        "WHERE cc.case_id = ? ORDER BY e.name",
        case_id);
    while (s.step()) contacts.push_back(contact_json(s));
  }
  json related = json::array();
  {
    // Lists other cases of the same constituent in this office, newest first and at most 50; the
    // case being shown is left out.
    auto s = ctx.db.query(
        "SELECT id, title, status, priority, opened_at FROM cases "
        "WHERE constituent_id = ? AND organization_id = ? AND id <> ? "
        "ORDER BY opened_at DESC LIMIT 50",
        constituent, ctx.org().id, case_id);
    while (s.step())
      related.push_back({{"id", s.text(0)},
                         {"reference", case_reference(s.text(0))},
                         {"title", s.text(1)},
                         {"status", s.text(2)},
                         {"priority", s.text(3)},
                         {"openedAt", s.text(4)}});
  }
  ctx.send(200, {{"case", record},
                 {"notes", notes},
                 {"interactions", interactions},
                 {"statusEvents", events},
                 {"documents", documents},
                 {"contacts", contacts},
                 {"relatedCases", related},
                 {"labels", case_labels_json(ctx.db, case_id)}});
}

// Answers 404 both for an unknown id and for a case of another office, so the reply doesn't tell
// the two apart. The writing handlers that use a transaction call it inside that transaction, so
// the row they compare against belongs to the same unit of work.
CaseRow require_case(Ctx& ctx) {
  auto c = find_case(ctx.db, ctx.org().id, ctx.segment(1));
  if (!c) fail(404, "No such case in this office.");
  return *c;
}

// Gives no value when the user isn't a member of the office, even if the user exists.
std::optional<std::string> member_name(Connection& db, const std::string& office_id,
                                       const std::string& user_id) {
  auto s = db.query(
      "SELECT u.name FROM memberships m JOIN users u ON u.id = m.user_id "
      "WHERE m.organization_id = ? AND m.user_id = ?",
      office_id, user_id);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

// Works in two phases: first every member that was sent is validated, then the changes are applied
// in one transaction. A value equal to the stored one is skipped, so "entries" holds audit entries
// for real changes and may be empty in a 200 answer.
void patch_case(Ctx& ctx) {
  const json& body = ctx.body();
  // Validate every member before writing anything.
  std::optional<std::string> status, method, priority;
  // Two levels are needed to tell "not sent" from "clear it". With {} the outer optional stays
  // empty and the column is untouched; with {"dueAt": null} the outer one is set, the inner one is
  // empty, and NULL is written.
  std::optional<std::optional<std::string>> assignee, due;
  if (has_member(body, "status")) {
    // has_member is also true for an explicit null, for which opt_string gives no value. A null
    // status is therefore refused here, and null contact methods and priorities are refused below
    // in the same way.
    status = opt_string(body, "status");
    if (!status || !is_catalogue_status(*status)) fail(422, "Unknown status.");
  }
  if (has_member(body, "contactMethod")) {
    method = opt_string(body, "contactMethod");
    if (!method || !is_contact_method(*method))
      fail(422, "Choose a contact method: phone, email, mail, walk_in or other.");
  }
  if (has_member(body, "priority")) {
    priority = opt_string(body, "priority");
    if (!priority || !is_priority(*priority))
      fail(422, "Priority must be low, normal, high or urgent.");
  }
  if (has_member(body, "assignedToUserId")) {
    auto v = opt_string(body, "assignedToUserId");
    if (v && v->empty()) v.reset();
    if (v && !is_member(ctx.db, ctx.org().id, *v))
      fail(422, "The assignee is not a member of this office.");
    // Assigning an empty v still sets the outer optional, which is what records the wish to
    // unassign.
    assignee = v;
  }
  if (has_member(body, "dueAt")) {
    std::optional<std::string> v;
    // Null and an empty string both clear the due date.
    const std::string raw = opt_string(body, "dueAt").value_or("");
    if (!raw.empty()) {
      auto ms = ms_from_iso(raw);
      if (!ms) fail(422, "The due date must be an ISO 8601 date.");
      // Going through milliseconds brings the input into the one form that iso_from_ms writes, so
      // the text comparison with the stored date below isn't misled by another spelling of the
      // same instant.
      v = iso_from_ms(*ms);
    }
    due = v;
  }
  // Reached when the body has none of the five known members; unknown members are ignored and
  // don't count as a change.
  if (!status && !method && !priority && !assignee && !due)
    fail(400,
         "Nothing to change: send status, assignedToUserId, contactMethod, priority or "
         "dueAt.");

  json entries = json::array();
  {
    Transaction tx(ctx.db);
    CaseRow c = require_case(ctx);
    const std::string at = now_iso();
    if (status) {
      // No entry comes back when there is nothing to report, and then none is listed.
      if (auto e = change_case_status(ctx.db, ctx.user(), c, *status)) entries.push_back(*e);
    }
    if (method && c.contact_method != method) {
      ctx.db.exec("UPDATE cases SET contact_method = ?, updated_at = ? WHERE id = ?", *method, at,
                  c.id);
      entries.push_back(
          add_case_audit(ctx.db, ctx.user(), c.id, "contact_method", c.contact_method, *method));
    }
    if (priority) {
      // The old priority isn't taken from the CaseRow but read here, inside the transaction, to
      // detect a change and to fill the audit entry.
      auto s = ctx.db.query("SELECT priority FROM cases WHERE id = ?", c.id);
      s.step();
      std::string old = s.text(0);
      if (old != *priority) {
        ctx.db.exec("UPDATE cases SET priority = ?, updated_at = ? WHERE id = ?", *priority, at,
                    c.id);
        entries.push_back(add_case_audit(ctx.db, ctx.user(), c.id, "priority", old, *priority));
      }
    }
    // Compares optionals, so unassigning a case that has no assignee counts as no change.
    if (assignee && *assignee != c.assigned_to_user_id) {
      std::optional<std::string> old_name, new_name;
      if (c.assigned_to_user_id) {
        // Looks in users and not in memberships, so the audit entry still names an old assignee
        // who has since left the office.
        auto s = ctx.db.query("SELECT name FROM users WHERE id = ?", *c.assigned_to_user_id);
        if (s.step()) old_name = s.text(0);
      }
      // The audit entry records names, not ids. When the case is being unassigned, the new name
      // stays empty.
      if (*assignee) new_name = member_name(ctx.db, ctx.org().id, **assignee);
      ctx.db.exec("UPDATE cases SET assigned_to_user_id = ?, updated_at = ? WHERE id = ?",
                  *assignee, at, c.id);
      entries.push_back(add_case_audit(ctx.db, ctx.user(), c.id, "assignee", old_name, new_name));
    }
    if (due) {
      auto s = ctx.db.query("SELECT due_at FROM cases WHERE id = ?", c.id);
      s.step();
      // NULL is read as no value, so clearing a due date that was never set writes nothing.
      auto old = s.opt_text(0);
      if (old != *due) {
        ctx.db.exec("UPDATE cases SET due_at = ?, updated_at = ? WHERE id = ?", *due, at, c.id);
        entries.push_back(add_case_audit(ctx.db, ctx.user(), c.id, "due_at", old, *due));
      }
    }
    tx.commit();
  }
  // Reads the case again after the commit, so the answer shows the stored state with all changes
  // applied.
  ctx.send(200, {{"case", load_case_record(ctx.db, ctx.org().id, ctx.segment(1))},
                 {"entries", entries}});
}

// Lets a note or an interaction change the status in the same request. A missing or null status
// means no change, and a bad one is refused before the caller opens its transaction.
std::optional<std::string> optional_status(const json& body) {
  auto status = opt_string(body, "status");
  if (status && !is_catalogue_status(*status)) fail(422, "Unknown status.");
  return status;
}

// Stores the note, touches the case and applies the optional status change in one transaction, so
// a failure in any step leaves the case as it was.
void add_note(Ctx& ctx) {
  const json& body = ctx.body();
  auto text = clean_text(opt_string(body, "body"));
  if (!text) fail(422, "The note is empty.");
  check_length(*text, kMaxText, "The note");
  // A note is private unless the request says otherwise, so leaving the member out doesn't expose
  // it by accident.
  bool is_private = opt_bool(body, "isPrivate").value_or(true);
  auto status = optional_status(body);
  const std::string id = new_id("note");
  const std::string at = now_iso();
  {
    Transaction tx(ctx.db);
    CaseRow c = require_case(ctx);
    ctx.db.exec(
        "INSERT INTO case_notes (id, case_id, body, is_private, created_by_user_id, "
        "created_by_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        id, c.id, *text, is_private, ctx.user().user_id, ctx.user().name, at);
    ctx.db.exec("UPDATE cases SET updated_at = ? WHERE id = ?", at, c.id);
    if (status) change_case_status(ctx.db, ctx.user(), c, *status);
    tx.commit();
  }
  ctx.send(201, {{"id", id},
                 {"caseId", ctx.segment(1)},
                 {"body", *text},
                 {"isPrivate", is_private},
                 {"createdAt", at},
                 {"createdByName", ctx.user().name}});
}

// Records an outgoing message on the case, without sending it. The recipient can be a directory
// contact, a new contact created along the way, a bare name or nobody. All rows are written in one
// transaction, so a new contact isn't kept if the interaction fails.
void add_interaction(Ctx& ctx) {
  const json& body = ctx.body();
  std::string type = trim(opt_string(body, "type").value_or(""));
  // The type is not held to a fixed list: lower-case letters and underscores are accepted, up to
  // 40 of them. "phone_call" passes, while "Email" fails on its capital.
  if (type.empty() || type.size() > 40 ||
      type.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos)
    fail(422, "`type` must be a word such as phone_call or email.");
  auto text = clean_text(opt_string(body, "body"));
  if (!text) fail(422, "The message is empty.");
  check_length(*text, kMaxText, "The message");
  auto named = optional_text(body, "externalContactName", kMaxShort, "The name");
  auto contact_id = opt_string(body, "externalContactId");
  if (contact_id && contact_id->empty()) contact_id.reset();
  // Points into the parsed body, which Ctx keeps for the whole request, so the pointer stays
  // valid.
  const json* fresh = nullptr;
  if (body.contains("newContact") && !body["newContact"].is_null()) {
    fresh = &body["newContact"];
    if (!fresh->is_object()) fail(400, "`newContact` must be an object.");
  }
  if (contact_id && fresh) fail(422, "Send either externalContactId or newContact, not both.");
  std::optional<std::string> fresh_name, fresh_org, fresh_email, fresh_phone;
  if (fresh) {
    fresh_name = optional_text(*fresh, "name", kMaxShort, "The name");
    if (!fresh_name) fail(422, "The new recipient needs a name.");
    fresh_org = optional_text(*fresh, "organizationName", kMaxShort, "The organization");
    fresh_email = optional_text(*fresh, "email", 320, "The email address");
    fresh_phone = optional_text(*fresh, "phone", 60, "The phone number");
  }
  auto status = optional_status(body);

  const std::string id = new_id("int");
  const std::string at = now_iso();
  // A name sent in the request takes precedence: the directory or new contact's name fills in only
  // when none was given. A name alone is stored without a contact id.
  std::optional<std::string> linked_id, linked_name = named;
  {
    Transaction tx(ctx.db);
    CaseRow c = require_case(ctx);
    if (contact_id) {
      auto s = ctx.db.query(
          "SELECT id, name FROM external_contacts WHERE id = ? AND organization_id = ?",
          *contact_id, ctx.org().id);
      if (!s.step()) fail(422, "That recipient is not in this office's directory.");
      linked_id = s.text(0);
      if (!linked_name) linked_name = s.text(1);
    } else if (fresh) {
      linked_id = new_id("ctc");
      // The kind follows from the organization: "other" when one is given, "individual" when not.
      ctx.db.exec(
          "INSERT INTO external_contacts (id, organization_id, kind, name, organization_name, "
          "email, phone, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          *linked_id, ctx.org().id, fresh_org ? "other" : "individual", *fresh_name, fresh_org,
          fresh_email, fresh_phone, at, at);
      if (!linked_name) linked_name = fresh_name;
    }
    // Links the contact to the case. When the link already exists the insert is skipped, so the
    // contact keeps its earlier role.
    if (linked_id)
      ctx.db.exec(
          "INSERT OR IGNORE INTO case_contacts (case_id, contact_id, role, created_at) "
          "VALUES (?, ?, 'Correspondent', ?)",
          c.id, *linked_id, at);
    // The names of the recipient and the staff member are stored in the row itself, so the history
    // keeps them as they were when it was written.
    ctx.db.exec(
        "INSERT INTO interactions (id, case_id, type, direction, body, external_contact_id, "
        "external_contact_name, staff_user_id, staff_name, occurred_at) "
        "VALUES (?, ?, ?, 'out', ?, ?, ?, ?, ?, ?)",
        id, c.id, type, *text, linked_id, linked_name, ctx.user().user_id, ctx.user().name, at);
    ctx.db.exec("UPDATE cases SET updated_at = ? WHERE id = ?", at, c.id);
    if (status) change_case_status(ctx.db, ctx.user(), c, *status);
    tx.commit();
  }
  ctx.send(201, {{"id", id},
                 {"caseId", ctx.segment(1)},
                 {"type", type},
                 {"direction", "out"},
                 {"body", *text},
                 {"occurredAt", at},
                 {"staffName", ctx.user().name},
                 {"externalContactId", linked_id ? json(*linked_id) : json(nullptr)},
                 {"externalContactName", linked_name ? json(*linked_name) : json(nullptr)}});
}

// Lists the newest entry first, unlike the histories in case_detail, which start with the oldest.
void case_audit(Ctx& ctx) {
  CaseRow c = require_case(ctx);
  json out = json::array();
  auto s = ctx.db.query(
      "SELECT id, at, actor_name, field, old_value, new_value FROM case_audit "
      "WHERE case_id = ? ORDER BY at DESC, seq DESC",
      c.id);
  while (s.step())
    out.push_back(
        audit_entry_json(s.text(0), s.text(1), s.text(2), s.text(3), s.opt_text(4), s.opt_text(5)));
  ctx.send(200, out);
}

// Attaches a label to a case. A case carries at most one label of a group: attaching a label
// of a group replaces the case's other label of that group (the picker shows a group's
// labels as pick-one choices).
void attach_label(Ctx& ctx) {
  const json& body = ctx.body();
  auto label_id = opt_string(body, "labelId");
  auto name = opt_string(body, "name");
  // Exactly one of the two must be sent. An id has to exist already, while a name may create the
  // label.
  if (label_id && name) fail(400, "Send either labelId or name, not both.");
  if (!label_id && !name) fail(400, "`labelId` or `name` is required.");
  std::optional<std::string> normalized;
  if (name) {
    // Normalised before the lookup, so that the search and a new row use the same form of the
    // name.
    normalized = normalize_label_name(*name);
    if (!normalized)
      fail(400, "A label name has at most one \"/\", no empty parts and at most 80 characters.");
  }
  // Becomes 201 only when a new label is created; attaching an existing one answers 200.
  int status = 200;
  std::string id;
  {
    Transaction tx(ctx.db);
    CaseRow c = require_case(ctx);
    if (label_id) {
      auto s = ctx.db.query("SELECT id FROM labels WHERE id = ? AND organization_id = ?", *label_id,
                            ctx.org().id);
      if (!s.step()) fail(404, "No such label in this office.");
      id = s.text(0);
    } else {
      // The lookup and the creation share the transaction with the attachment, so a failure later
      // on doesn't leave behind a label nobody asked for.
      auto s = ctx.db.query("SELECT id FROM labels WHERE organization_id = ? AND name = ?",
                            ctx.org().id, *normalized);
      if (s.step()) {
        id = s.text(0);
      } else {
        LabelName parts = split_label_name(*normalized);
        id = new_id("lbl");
        const std::string at = now_iso();
        ctx.db.exec(
            "INSERT INTO labels (id, organization_id, name, group_name, tag, color, description, "
            "created_at, updated_at) VALUES (?, ?, ?, ?, ?, NULL, NULL, ?, ?)",
            id, ctx.org().id, *normalized, parts.group, parts.tag, at, at);
        status = 201;
      }
    }
    // Here t is the label being attached and o are the others of its group. A label without a
    // group removes nothing. Leaving out t itself keeps an existing attachment, with its original
    // created_at, when the same label is attached again.
    ctx.db.exec(
        "DELETE FROM case_labels WHERE case_id = ?1 AND label_id IN ("
        " SELECT o.id FROM labels o JOIN labels t ON t.id = ?2"
        " WHERE o.organization_id = t.organization_id AND t.group_name IS NOT NULL"
        " AND o.group_name = t.group_name AND o.id <> t.id)",
        c.id, id);
    ctx.db.exec(
        "INSERT OR IGNORE INTO case_labels (case_id, label_id, created_at) VALUES (?, ?, ?)", c.id,
        id, now_iso());
    tx.commit();
  }
  ctx.send(status, {{"labelId", id}, {"labels", case_labels_json(ctx.db, ctx.segment(1))}});
}

// Detaching a label that isn't on the case deletes no row and still answers 200 with the current
// labels, so the call can be repeated. A label unknown to the office gives 404.
void detach_label(Ctx& ctx) {
  CaseRow c = require_case(ctx);
  const std::string label_id = ctx.segment(2);
  {
    auto s = ctx.db.query("SELECT 1 FROM labels WHERE id = ? AND organization_id = ?", label_id,
                          ctx.org().id);
    if (!s.step()) fail(404, "No such label in this office.");
  }
  ctx.db.exec("DELETE FROM case_labels WHERE case_id = ? AND label_id = ?", c.id, label_id);
  ctx.send(200, {{"labels", case_labels_json(ctx.db, c.id)}});
}

// The ids listed here are the ones accepted as assignedToUserId. Sorting ignores ASCII case, and
// the id gives equal names a stable order.
void members(Ctx& ctx) {
  json out = json::array();
  auto s = ctx.db.query(
      "SELECT u.id, u.name, u.email, m.role FROM memberships m JOIN users u ON u.id = m.user_id "
      "WHERE m.organization_id = ? ORDER BY u.name COLLATE NOCASE, u.id",
      ctx.org().id);
  while (s.step())
    out.push_back(
        {{"id", s.text(0)}, {"name", s.text(1)}, {"email", s.text(2)}, {"role", s.text(3)}});
  ctx.send(200, out);
}

}  // namespace

// These routes all require office access, so the handlers can count on ctx.user() and ctx.org()
// being set. The capture groups give the segments: 1 is the case id and 2 the label id. A group
// needs at least one character, which is why the empty case id has its own route.
void register_case_routes(Router& r, App&) {
  const std::string one = "/api/crm/cases/([^/]+)";
  r.get("/api/crm/cases", Access::kOffice, list_cases);
  r.post("/api/crm/cases", Access::kOffice, create_case);
  r.get("/api/crm/inbox/views", Access::kOffice, inbox_views);
  r.get("/api/crm/members", Access::kOffice, members);
  // An empty case id ("/api/crm/cases/") names no case.
  r.get("/api/crm/cases/", Access::kOffice, [](Ctx&) { fail(404, "No such case."); });
  r.get(one, Access::kOffice, case_detail);
  r.patch(one, Access::kOffice, patch_case);
  r.post(one + "/notes", Access::kOffice, add_note);
  r.post(one + "/interactions", Access::kOffice, add_interaction);
  r.get(one + "/audit", Access::kOffice, case_audit);
  r.post(one + "/labels", Access::kOffice, attach_label);
  r.del(one + "/labels/([^/]+)", Access::kOffice, detach_label);
}

}  // namespace ombrel
