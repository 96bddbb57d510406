// Outside contacts: the office's directory of people at departments, agencies and other
// organisations, with the cases each one is involved in.
#include <map>

#include "api/routes.hpp"
#include "base/fold.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "store/records.hpp"
#include "store/text_sql.hpp"
#include "store/writers.hpp"

namespace ombrel {

namespace {

// The form's text members with their limits (code points) and column names.
struct Field {
  const char* member;
  // Doubles as the key of Form::texts and is spliced into the UPDATE in update(), so it must be
  // the exact column name in external_contacts.
  const char* column;
  // Counted after cleaning, so trimmed blanks and dropped control characters don't use up the
  // limit.
  size_t max;
  const char* what;
};
// read_form checks the fields in this order, so a form with several faults reports the first one
// listed here. create() looks the values up by these column names, and a name that differs there
// would silently insert an empty text.
constexpr Field kFields[] = {
    {"name", "name", 200, "The name"},
    {"organizationName", "organization_name", 200, "The organization"},
    {"title", "title", 200, "The title"},
    {"email", "email", 320, "The email address"},
    {"phone", "phone", 60, "The phone number"},
    {"website", "website", 500, "The website"},
    {"addressLine1", "address_line1", 200, "The address"},
    {"city", "city", 100, "The city"},
    {"province", "province", 100, "The province"},
    {"postalCode", "postal_code", 20, "The postal code"},
    {"notes", "notes", 5000, "The notes"},
};

// contact_json reads these columns by position (0 to 14), and list() appends its two counts as 15
// and 16; inserting a column here shifts all of them. The text stops before FROM so that a caller
// can add more columns.
const char* const kContactColumns =
    "SELECT e.id, e.kind, e.name, e.organization_name, e.title, e.email, e.phone, e.website, "
    "e.address_line1, e.city, e.province, e.postal_code, e.notes, e.created_at, e.updated_at ";

json contact_json(const Stmt& s) {
  // SQL NULL becomes JSON null while a stored empty text stays "". Only the columns read through
  // this helper may be NULL in the answer; id, kind, name and the two times are read directly.
  auto text = [&](int col) { return s.is_null(col) ? json(nullptr) : json(s.text(col)); };
  return {{"id", s.text(0)},         {"kind", s.text(1)},
          {"name", s.text(2)},       {"organizationName", text(3)},
          {"title", text(4)},        {"email", text(5)},
          {"phone", text(6)},        {"website", text(7)},
          {"addressLine1", text(8)}, {"city", text(9)},
          {"province", text(10)},    {"postalCode", text(11)},
          {"notes", text(12)},       {"createdAt", s.text(13)},
          {"updatedAt", s.text(14)}};
}

// A form text: control characters other than line breaks and tabs dropped, trimmed; a blank
// field stays an empty text.
std::string form_text(const json& body, const Field& f) {
  std::string v = clean_text(opt_string(body, f.member)).value_or("");
  check_length(v, f.max, f.what);
  return v;
}

std::optional<json> load_contact(Connection& db, const std::string& office_id,
                                 const std::string& id) {
  // The id and the office must match in the same row, so another office's contact looks exactly
  // like one that doesn't exist.
  auto s = db.query(std::string(kContactColumns) +
                        "FROM external_contacts e WHERE e.id = ? AND e.organization_id = ?",
                    id, office_id);
  if (!s.step()) return std::nullopt;
  return contact_json(s);
}

// The contact of the office; 404 otherwise (also for another office's contact).
json require_contact(Ctx& ctx, const std::string& id) {
  auto contact = load_contact(ctx.db, ctx.org().id, id);
  if (!contact) fail(404, "No such contact in this office.");
  return *contact;
}

void list(Ctx& ctx) {
  // Has to come before the query below, which calls ombrel_fold and ombrel_digits; neither is
  // built into SQLite.
  ensure_text_functions(ctx.db);
  auto terms = search_words(ctx.query("search").value_or(""));
  // In SQL, joining with NULL gives NULL, so without the coalesce calls a contact lacking any one
  // field could never match. The blanks keep a word from matching across two fields. The phone is
  // searched both as written and through ombrel_digits.
  const std::string haystack =
      "(ombrel_fold(e.name || ' ' || coalesce(e.organization_name, '') || ' ' || "
      "coalesce(e.title, '') || ' ' || coalesce(e.email, '') || ' ' || coalesce(e.phone, '')) "
      "|| ' ' || coalesce(ombrel_digits(e.phone), ''))";
  // The open cases are counted from the index of case ids with their states; through the
  // unique index of the ids alone every linked case's whole row would be read.
  std::string sql = std::string(kContactColumns) +
                    ", (SELECT COUNT(*) FROM case_contacts cc WHERE cc.contact_id = e.id), "
                    "(SELECT COUNT(*) FROM case_contacts cc JOIN cases c INDEXED BY "
                    "cases_id_status ON c.id = cc.case_id "
                    "WHERE cc.contact_id = e.id AND c.mapped_status <> 'closed') "
                    "FROM external_contacts e WHERE e.organization_id = ?1";
  // Placeholder 1 is the office, so the words start at 2: two words are bound as 2 and 3 in the
  // loop below. Without words the condition is left out and the whole directory is listed.
  if (!terms.empty()) sql += " AND " + all_words_condition(haystack, 2, terms.size());
  // The id settles ties, so contacts with equal folded names keep the same order from one request
  // to the next.
  sql += " ORDER BY ombrel_fold(e.name), e.id";
  auto s = ctx.db.query(sql);
  s.bind(1, ctx.org().id);
  for (size_t i = 0; i < terms.size(); ++i) s.bind(2 + static_cast<int>(i), terms[i]);
  json out = json::array();
  while (s.step()) {
    json c = contact_json(s);
    // Positions 15 and 16 are the two subqueries added after the fifteen shared columns.
    c["caseCount"] = s.int64(15);
    c["openCaseCount"] = s.int64(16);
    out.push_back(std::move(c));
  }
  ctx.send(200, out);
}

// Reads and checks the form. With `partial`, members left out keep their stored values.
struct Form {
  // Unset only when a partial form leaves the kind out. A full form sets it in every case, which
  // is what lets create() dereference it unchecked.
  std::optional<std::string> kind;
  std::map<std::string, std::string> texts;  // column -> value
};

Form read_form(Ctx& ctx, bool partial) {
  const json& body = ctx.body();
  Form f;
  // A missing kind in a full form and a blank kind in either form both become government_office. A
  // PATCH that sends a blank kind therefore resets the stored one, while leaving the member out
  // keeps it.
  if (has_member(body, "kind") || !partial) {
    std::string kind = trim(opt_string(body, "kind").value_or(""));
    if (kind.empty()) kind = "government_office";
    if (!is_contact_kind(kind))
      fail(422,
           "Unknown kind: use government_office, ministry, municipality, nonprofit, "
           "business, individual or other.");
    f.kind = kind;
  }
  for (const Field& field : kFields) {
    // Presence decides, not content: {"phone": ""} clears the stored phone, {} leaves it alone.
    if (partial && !has_member(body, field.member)) continue;
    f.texts[field.column] = form_text(body, field);
  }
  // The count test comes first because operator[] would add an empty name and reject every partial
  // form that leaves the name out.
  if (f.texts.count("name") && f.texts["name"].empty()) fail(422, "A name is required.");
  return f;
}

void create(Ctx& ctx) {
  Form f = read_form(ctx, false);
  const std::string id = new_id("ctc");
  const std::string at = now_iso();
  // The values are positional and follow the record's order, not that of kFields: title comes
  // before organization_name here. Both times get the same value, so a new contact shows equal
  // createdAt and updatedAt.
  insert_contact(ctx.db, {id, ctx.org().id, *f.kind, f.texts["name"], f.texts["title"],
                          f.texts["organization_name"], f.texts["email"], f.texts["phone"],
                          f.texts["website"], f.texts["address_line1"], f.texts["city"],
                          f.texts["province"], f.texts["postal_code"], f.texts["notes"], at, at});
  ctx.send(201, require_contact(ctx, id));
}

void update(Ctx& ctx) {
  // Read before the transaction opens, so a faulty form is answered with 422 even when the contact
  // doesn't exist.
  Form f = read_form(ctx, true);
  const std::string id = ctx.segment(1);
  {
    Transaction tx(ctx.db);
    // The UPDATE statements below select by id alone; this check is what keeps them within the
    // office.
    require_contact(ctx, id);  // 404 for another office's contact
    const std::string at = now_iso();
    if (f.kind) ctx.db.exec("UPDATE external_contacts SET kind = ? WHERE id = ?", *f.kind, id);
    // Column names come from the fixed table above, never from the request.
    for (const auto& [column, value] : f.texts)
      ctx.db.exec("UPDATE external_contacts SET " + column + " = ? WHERE id = ?", value, id);
    // Runs even when the form held no known member, so an empty PATCH still moves updated_at.
    ctx.db.exec("UPDATE external_contacts SET updated_at = ? WHERE id = ?", at, id);
    tx.commit();
  }
  ctx.send(200, require_contact(ctx, id));
}

void detail(Ctx& ctx) {
  const std::string id = ctx.segment(1);
  json contact = require_contact(ctx, id);
  json status_counts = json::object();
  // Starting each status at zero puts statuses without cases in the answer and gives the increment
  // below a number to read.
  for (const auto& st : kStatuses) status_counts[st] = 0;
  json cases = json::array();
  // The office is tested on the case as well as on the contact. The inner join on constituents
  // drops a case whose constituent row is absent, and seq orders cases opened at the same time.
  auto s = ctx.db.query(
      "SELECT c.id, c.title, c.status, c.mapped_status, cc.role, c.opened_at, c.priority, "
      "c.contact_method, k.preferred_name, k.first_name, k.last_name "
      "FROM case_contacts cc JOIN cases c ON c.id = cc.case_id "
      "JOIN constituents k ON k.id = c.constituent_id "
      "WHERE cc.contact_id = ? AND c.organization_id = ? ORDER BY c.opened_at DESC, c.seq DESC",
      id, ctx.org().id);
  auto text = [&](int col) { return s.is_null(col) ? json(nullptr) : json(s.text(col)); };
  while (s.step()) {
    const std::string mapped = s.text(3);
    status_counts[mapped] = status_counts[mapped].get<int64_t>() + 1;
    const std::string case_id = s.text(0);
    // The constituent's names appear under two sets of keys filled from the same columns; change
    // both together.
    cases.push_back({{"id", case_id},
                     {"reference", case_reference(case_id)},
                     {"title", s.text(1)},
                     {"status", s.text(2)},
                     {"role", text(4)},
                     {"openedAt", s.text(5)},
                     {"priority", s.text(6)},
                     {"contactMethod", text(7)},
                     {"constituentPreferredName", text(8)},
                     {"preferredName", text(8)},
                     {"constituentFirstName", text(9)},
                     {"firstName", text(9)},
                     {"constituentLastName", text(10)},
                     {"lastName", text(10)}});
  }
  // Counts every listed case, closed ones included.
  const auto count = static_cast<int64_t>(cases.size());
  ctx.send(200, {{"contact", contact},
                 {"caseCount", count},
                 {"statusCounts", status_counts},
                 {"cases", cases}});
}

}  // namespace

void register_contact_routes(Router& r, App&) {
  // The captured part is what detail() and update() read as segment(1).
  const std::string one = "/api/crm/contacts/([^/]+)";
  r.get("/api/crm/contacts", Access::kOffice, list);
  r.post("/api/crm/contacts", Access::kOffice, create);
  r.get(one, Access::kOffice, detail);
  r.patch(one, Access::kOffice, update);
}

}  // namespace ombrel
