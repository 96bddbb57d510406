// Cases: the office summary, the list and the inbox view counts, creation, the detail and
// the office's members.
#include <algorithm>

#include "api/case_common.hpp"
#include "api/routes.hpp"
#include "base/vocabulary.hpp"
#include "store/writers.hpp"

namespace ombrel {

namespace {

// Answers the office's case requests: each handler takes the office from ctx.org() and the caller
// from ctx.user(), runs SQL on ctx.db and sends JSON. Summary, list and inbox counts judge open
// and closed by the mapped_status column. Creation checks the body first, then writes the person
// and the case inside one transaction and reads the record back. The detail proves the case
// belongs to the office before it reads rows by case id alone. A refusal goes through fail, which
// must not return, since the lines after it use the value just tested.
constexpr size_t kMaxTitle = 200;
constexpr size_t kMaxText = 20000;

// SQL condition: the case is the caller's (by assignee id, or by assignee name), with the
// assignee joined as u.
const char* const kMineCondition =
    "(c.assigned_to_user_id = ?1 OR (u.name IS NOT NULL AND trim(u.name) <> '' AND "
    "lower(trim(u.name)) = lower(trim(?2))))";
// The same without the join: the users of the caller's name are found once, so that a count
// over every case of the office reads no user row per case.
const char* const kMineConditionUnjoined =
    "(c.assigned_to_user_id = ?1 OR c.assigned_to_user_id IN (SELECT u.id FROM users u WHERE "
    "trim(u.name) <> '' AND lower(trim(u.name)) = lower(trim(?2))))";

// Sends the office, the caller's role in it and four case counts, all taken from a single
// aggregate row.
void bootstrap(Ctx& ctx) {
  // "Waiting": open cases waiting on the constituent or on a department.
  // "Resolved this month": cases closed since the first of the current month (UTC).
  // Counted from the index of the counted fields; the planner would take another index of the
  // office and read every case row.
  std::string month_start = iso_from_ms(ctx.app.clock()).substr(0, 8) + "01T00:00:00.000Z";
  // A comparison in SQLite is 1 or 0, so SUM over it counts the rows where it holds. resolved_at
  // is compared as text with month_start: a clock at 2024-03-17 is cut to "2024-03-" and becomes
  // "2024-03-01T00:00:00.000Z", which sorts correctly against times written in the same form.
  // INDEXED BY makes the query fail, not slow down, if cases_org_counts is dropped or can no
  // longer serve it.
  auto s = ctx.db.query(
      "SELECT "
      " SUM(mapped_status <> 'closed'),"
      " SUM(mapped_status IN ('waiting_on_client','waiting_on_department')),"
      " SUM(mapped_status <> 'closed' AND priority = 'urgent'),"
      " SUM(mapped_status = 'closed' AND resolved_at >= ?) "
      "FROM cases INDEXED BY cases_org_counts WHERE organization_id = ?",
      month_start, ctx.org().id);
  // An aggregate without GROUP BY gives one row even for an office with no cases, so the step is
  // not tested. The SUMs are NULL in that row, and int64 decides which number that becomes.
  s.step();
  json summary = {{"openCaseCount", s.int64(0)},
                  {"waitingCaseCount", s.int64(1)},
                  {"urgentCaseCount", s.int64(2)},
                  {"resolvedThisMonthCount", s.int64(3)}};
  ctx.send(200, {{"organization",
                  {{"id", ctx.org().id}, {"name", ctx.org().name}, {"slug", ctx.org().slug}}},
                 {"role", ctx.org().role},
                 {"summary", summary}});
}

// Builds the SQL piece by piece with numbered parameters, so that each value keeps its slot
// whichever filters are present: 1 user id, 2 user name, 3 office, 4 status, 5 contact method, 6
// and up the search words. Request text enters only through bind, never through the SQL string.
void list_cases(Ctx& ctx) {
  // The conditions added below rely on the aliases c (case), k (constituent) and u (assignee) that
  // kCaseSelect has to provide.
  std::string sql = kCaseSelect + "WHERE c.organization_id = ?3";
  std::string status = trim(ctx.query("status").value_or("all"));
  // An unrecognised queue adds no condition. Queue and status are joined with AND, so status
  // "closed" together with queue "open" lists nothing.
  std::string queue = trim(ctx.query("queue").value_or(""));
  std::string method = ctx.query("contactMethod").value_or("");
  std::vector<std::string> terms = words(ctx.query("search").value_or(""));
  // Each word is one more condition that must hold, so words after the sixth are dropped and the
  // result can only get wider, not narrower.
  if (terms.size() > 6) terms.resize(6);

  if (!status.empty() && status != "all") {
    // An unknown status answers with an empty list and 200, before any SQL runs; it is not treated
    // as "all".
    if (!is_known_status(status)) {
      ctx.send(200, json::array());
      return;
    }
    // The column holds mapped statuses, so the value bound to ?4 goes through mapped_status first.
    // Two statuses that map to the same value therefore give the same list.
    sql += " AND c.mapped_status = ?4";
  }
  if (queue == "mine")
    sql += std::string(" AND c.mapped_status <> 'closed' AND ") + kMineCondition;
  else if (queue == "unassigned")
    sql += " AND c.mapped_status <> 'closed' AND c.assigned_to_user_id IS NULL";
  else if (queue == "open")
    sql += " AND c.mapped_status <> 'closed'";
  // An unknown contact method is ignored and the list stays unfiltered, unlike an unknown status.
  if (is_contact_method(method)) sql += " AND c.contact_method = ?5";
  for (size_t i = 0; i < terms.size(); ++i) {
    // Each word must occur somewhere in the joined text, not in one particular field. The coalesce
    // calls are needed because joining a NULL with || makes the whole text NULL and would hide the
    // case. The phone is included twice, as stored and without dashes, spaces and brackets, so
    // "(555) 010-0199" is also found by "5550100199". The text is lowered here; the words must
    // arrive from words() already in lower case to match.
    sql +=
        " AND instr(lower(c.title || ' ' || coalesce(c.summary, '') || ' ' || "
        "coalesce(c.category, '') || ' ' || coalesce(k.first_name, '') || ' ' || "
        "coalesce(k.last_name, '') || ' ' || coalesce(k.preferred_name, '') || ' ' || "
        "coalesce(k.email, '') || ' ' || coalesce(k.phone, '') || ' ' || "
        "replace(replace(replace(replace(coalesce(k.phone, ''), '-', ''), ' ', ''), '(', ''), "
        "')', '')), ?" +
        std::to_string(6 + i) + ") > 0";
  }
  // seq settles the order of cases opened at the same instant, so that repeated requests list them
  // alike.
  sql += " ORDER BY c.opened_at DESC, c.seq DESC";

  auto s = ctx.db.query(sql);
  // ?3 is in the SQL on every path, so slots 1 to 3 exist and can be bound even when the "mine"
  // condition, the one user of ?1 and ?2, was not added.
  s.bind(1, ctx.user().user_id).bind(2, ctx.user().name).bind(3, ctx.org().id);
  // SQLite reports the highest parameter number, not how many are used. With no filter that is 3,
  // and binding slot 4 would be out of range. With one search word it is 6, so slots 4 and 5 are
  // bound too, which has no effect when the SQL does not mention them.
  if (s.param_count() >= 4) s.bind(4, mapped_status(status));
  if (s.param_count() >= 5) s.bind(5, method);
  for (size_t i = 0; i < terms.size(); ++i) s.bind(static_cast<int>(6 + i), terms[i]);
  // Lists can hold thousands of cases: written straight to text, into room for about as many
  // cases as the office holds (a listed case is about 600 bytes), so that the text is not
  // copied again and again as it grows.
  auto count = ctx.db.query("SELECT count(*) FROM cases WHERE organization_id = ?", ctx.org().id);
  count.step();
  std::string out = "[";
  // The estimate ignores the filters: an office of 1,000 cases reserves 700,000 bytes even for a
  // narrow search. The clamp keeps room for one case at least and caps the reservation at
  // 140,000,000 bytes; a longer list still fits, since the string can grow.
  out.reserve(static_cast<size_t>(std::clamp<int64_t>(count.int64(0), 1, 200000)) * 700);
  bool first = true;
  while (s.step()) {
    // The comma goes before each case except the first, so an empty result closes as "[]".
    if (!first) out += ',';
    first = false;
    append_case_list_json(out, s);
  }
  out += ']';
  ctx.send_text(200, std::move(out), "application/json");
}

// The three queue counts cover open cases only, while the contact method counts include closed
// ones, so the two groups do not add up to each other. all_open also contains the cases counted in
// my_queue and unassigned.
void inbox_views(Ctx& ctx) {
  // Counted from the index of the counted fields alone (see bootstrap).
  auto s = ctx.db.query(std::string("SELECT"
                                    " SUM(c.mapped_status <> 'closed' AND ") +
                        kMineConditionUnjoined +
                        "),"
                        " SUM(c.mapped_status <> 'closed' AND c.assigned_to_user_id IS NULL),"
                        " SUM(c.mapped_status <> 'closed'),"
                        " SUM(c.contact_method = 'email'), SUM(c.contact_method = 'phone'),"
                        " SUM(c.contact_method = 'walk_in'), SUM(c.contact_method = 'mail'),"
                        " SUM(c.contact_method = 'other') "
                        "FROM cases c INDEXED BY cases_org_counts WHERE c.organization_id = ?3");
  s.bind(1, ctx.user().user_id).bind(2, ctx.user().name).bind(3, ctx.org().id);
  s.step();
  json counts = {{"my_queue", s.int64(0)}, {"unassigned", s.int64(1)}, {"all_open", s.int64(2)},
                 {"email", s.int64(3)},    {"phone", s.int64(4)},      {"walk_in", s.int64(5)},
                 {"mail", s.int64(6)},     {"other", s.int64(7)}};
  ctx.send(200, {{"counts", counts}});
}

// Checks and inserts a new person for create_case and returns the new id. It must run inside the
// caller's transaction, so that the person is not kept without the case. The caller passes its own
// timestamp, which gives person, audit entry and case the same time.
std::string new_constituent(Ctx& ctx, const json& c, const std::string& at) {
  if (!c.is_object()) fail(400, "`constituent` must be an object.");
  auto first = opt_text(c, "firstName", 100, "The first name");
  auto last = opt_text(c, "lastName", 100, "The last name");
  auto email = opt_text(c, "email", 320, "The email address");
  auto phone = opt_text(c, "phone", 60, "The phone number");
  auto address = opt_text(c, "addressLine1", 200, "The address");
  auto city = opt_text(c, "city", 100, "The city");
  auto province = opt_text(c, "province", 100, "The province");
  auto postal = opt_text(c, "postalCode", 20, "The postal code");
  auto country = opt_text(c, "country", 100, "The country");
  if (!first && !last) fail(422, "A first or last name is required for a new constituent.");
  // The email may be absent; when given, it is only required to contain an "@".
  if (email && email->find('@') == std::string::npos)
    fail(422, "That email address doesn't look right.");
  NewConstituent person;
  person.id = new_id("per");
  person.organization_id = ctx.org().id;
  person.first_name = first;
  person.last_name = last;
  person.email = email;
  person.phone = phone;
  person.address_line1 = address;
  person.city = city;
  person.province = province;
  person.postal_code = postal;
  person.country = country.value_or("Canada");
  person.created_at = at;
  insert_constituent(ctx.db, person);
  // The audit entry has no old value because nothing existed before. The trim removes the space
  // left by a missing name: with only the last name "Roy", " Roy" is stored as "Roy".
  insert_constituent_audit(ctx.db, {new_id("cau"), person.id, "record", "created", std::nullopt,
                                    trim(first.value_or("") + " " + last.value_or("")),
                                    ctx.user().user_id, ctx.user().name, at});
  return person.id;
}

// Tests the fields in order and stops at the first refusal. Only the checks on the person wait
// until the transaction is open.
void create_case(Ctx& ctx) {
  const json& body = ctx.body();
  auto title = clean_text(opt_string(body, "title"));
  if (!title) fail(422, "A title is required.");
  // The limit applies to the cleaned title, which is also the text that gets stored.
  check_length(*title, kMaxTitle, "The title");
  auto summary = opt_text(body, "summary", kMaxText, "The description");
  auto category = opt_text(body, "category", 120, "The category");
  // Priority and status have defaults for when they are absent, but a value that is given and
  // unknown is refused. The contact method has no default.
  std::string priority = opt_string(body, "priority").value_or("normal");
  if (!is_priority(priority)) fail(422, "Priority must be low, normal, high or urgent.");
  std::string status = opt_string(body, "status").value_or("need_more_info");
  if (!is_catalogue_status(status)) fail(422, "Unknown status.");
  auto method = opt_string(body, "contactMethod");
  if (!method || !is_contact_method(*method))
    fail(422, "Choose a contact method: phone, email, mail, walk_in or other.");
  auto constituent_id = opt_string(body, "constituentId");
  // An explicit null counts as no new person. contains must come first: body is const, and
  // indexing a const json object with a missing key is undefined behaviour.
  bool has_new = body.contains("constituent") && !body["constituent"].is_null();
  if (constituent_id && has_new)
    fail(422, "Give either an existing constituent or a new one, not both.");
  if (!constituent_id && !has_new) fail(422, "Choose a constituent for the case.");
  auto assignee = opt_string(body, "assignedToUserId");
  // An empty id means unassigned. It becomes no value at all, so the membership check is skipped
  // and an empty string is not handed on as an assignee.
  if (assignee && assignee->empty()) assignee.reset();
  if (assignee && !is_member(ctx.db, ctx.org().id, *assignee))
    fail(422, "The assignee is not a member of this office.");

  // One timestamp serves the whole creation, so opened, created and updated times are equal. The
  // id is made outside the block because the read after the commit needs it.
  const std::string at = now_iso();
  const std::string id = new_id("case");
  {
    // All writes happen between here and commit, so a refusal inside the block leaves before
    // commit is reached.
    Transaction tx(ctx.db);
    std::string person;
    if (constituent_id) {
      // The office is part of the lookup, so an id from another office gets the same 422 as an id
      // that does not exist.
      auto s = ctx.db.query("SELECT id FROM constituents WHERE id = ? AND organization_id = ?",
                            *constituent_id, ctx.org().id);
      if (!s.step()) fail(422, "That constituent is not in this office.");
      person = s.text(0);
    } else {
      person = new_constituent(ctx, body["constituent"], at);
    }
    NewCase row;
    row.id = id;
    row.organization_id = ctx.org().id;
    row.constituent_id = person;
    row.title = *title;
    row.summary = summary;
    row.category = category;
    row.status = status;
    row.priority = priority;
    row.contact_method = *method;
    row.assigned_to_user_id = assignee;
    row.opened_at = at;
    row.created_by_user_id = ctx.user().user_id;
    row.created_at = at;
    row.updated_at = at;
    insert_case(ctx.db, row);
    tx.commit();
  }
  // Reads the case back after the commit, through the same loader as the detail, so both send a
  // record of the same shape.
  json record = require_case_record(ctx, id);
  json answer = record;
  // The fields are sent at the top level and again under "case". The nested copy comes from
  // record, not from answer, so it does not contain itself.
  answer["case"] = record;
  ctx.send(201, answer);
}

// Reads by position, so the select list in case_detail must keep this order. The role comes from
// the link between case and contact, so one contact can have a different role in each case.
json contact_json(const Stmt& s) {
  // Columns: id, name, title, organization_name, kind, role, email, phone, notes
  auto opt = [&](int col) { return s.is_null(col) ? json(nullptr) : json(s.text(col)); };
  return {{"id", s.text(0)},   {"name", s.text(1)}, {"title", opt(2)}, {"organizationName", opt(3)},
          {"kind", s.text(4)}, {"role", opt(5)},    {"email", opt(6)}, {"phone", opt(7)},
          {"notes", opt(8)}};
}

// The record is loaded first because the reads of notes, interactions, events, documents, contacts
// and labels filter by case id alone; the office check made there covers them. Each block closes
// its statement before the next one opens.
void case_detail(Ctx& ctx) {
  const std::string case_id = ctx.segment(1);
  json record = require_case_record(ctx, case_id);
  const std::string constituent = record["constituentId"].get<std::string>();

  json notes = json::array();
  {
    // Oldest first, with seq deciding between equal times. Private notes are part of the list and
    // are marked by isPrivate.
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
    // document_json reads by position; the person's documents in constituents.cpp are selected
    // with the same seven columns in the same order.
    auto s = ctx.db.query(
        "SELECT id, filename, content_type, size_bytes, uploaded_by_name, uploaded_at, case_id "
        "FROM documents WHERE case_id = ? ORDER BY uploaded_at, seq",
        case_id);
    while (s.step()) documents.push_back(document_json(s));
  }
  json contacts = json::array();
  {
    auto s = ctx.db.query(
        "SELECT e.id, e.name, e.title, e.organization_name, e.kind, cc.role, e.email, e.phone, "
        "e.notes FROM case_contacts cc JOIN external_contacts e ON e.id = cc.contact_id "
        "WHERE cc.case_id = ? ORDER BY e.name",
        case_id);
    while (s.step()) contacts.push_back(contact_json(s));
  }
  json related = json::array();
  {
    // The same person's other cases in this office, open and closed, limited to the 50 opened
    // last.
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

void members(Ctx& ctx) {
  json out = json::array();
  // The role is read from the membership, so it is the person's role in this office. NOCASE sorts
  // "adam" beside "Adam", and the id settles equal names.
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

// The bracketed group in the pattern is what segment(1) hands to case_detail. It needs at least
// one character and cannot hold a slash.
void register_case_routes(Router& r, App&) {
  const std::string one = "/api/crm/cases/([^/]+)";
  r.get("/api/crm/bootstrap", Access::kOffice, bootstrap);
  r.get("/api/crm/cases", Access::kOffice, list_cases);
  r.post("/api/crm/cases", Access::kOffice, create_case);
  r.get("/api/crm/inbox/views", Access::kOffice, inbox_views);
  r.get("/api/crm/members", Access::kOffice, members);
  // An empty case id ("/api/crm/cases/") names no case.
  r.get("/api/crm/cases/", Access::kOffice, [](Ctx&) { fail(404, "No such case."); });
  r.get(one, Access::kOffice, case_detail);
}

}  // namespace ombrel
