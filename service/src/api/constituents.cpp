// Constituents: the lookup, the paged directory, the record with its cases, and the five
// side reads of the record page (profile, activity, documents, appointments, audit log).
#include <algorithm>
#include <cstdint>

#include "api/routes.hpp"
#include "base/fold.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "store/records.hpp"
#include "store/text_sql.hpp"

namespace ombrel {

// --- Endpoints -----------------------------------------------------------------------------

namespace {

// Serves read requests about an office's people; no handler here changes a person. The lookup and
// the directory use the same search SQL and name order, one cut at a fixed limit and the other
// paged with a total, and both call ensure_text_functions before their first query. The reads of a
// single person are separate requests, so each one checks again that the person belongs to the
// office: record does so in its own query, the others through require_constituent. Rows are read
// by column position, so a select list and the code that turns it into JSON have to change
// together.
constexpr int64_t kPageSize = 25;
// The lookup has no pages and sends no total, so matches beyond this number are simply left out.
constexpr int64_t kLookupLimit = 50;

// The office's people walked in name order: the rows come nearly sorted, so sorting them by
// kConstituentNameOrder under a LIMIT is cheap (the search index would hand them over in
// another order).
const char* const kByName = "INDEXED BY constituents_org_folded_name ";

// The order is fixed by summary_json, which reads columns 0 to 8. The text stops before FROM, so a
// query can add columns of its own, starting at 9.
const char* const kSummaryColumns =
    "SELECT k.id, k.preferred_name, k.first_name, k.last_name, k.email, k.phone, k.city, "
    "k.province, k.postal_code ";

// Keeps a database NULL apart from an empty string: the first is sent as null, the second as "".
json text_or_null(const Stmt& s, int col) {
  return s.is_null(col) ? json(nullptr) : json(s.text(col));
}

// Expects the nine summary columns first in the row and ignores later ones, so the directory and
// the record can add their extra fields to the object it returns.
json summary_json(const Stmt& s) {
  return {{"id", s.text(0)},
          {"preferredName", text_or_null(s, 1)},
          {"firstName", text_or_null(s, 2)},
          {"lastName", text_or_null(s, 3)},
          {"email", text_or_null(s, 4)},
          {"phone", text_or_null(s, 5)},
          {"city", text_or_null(s, 6)},
          {"province", text_or_null(s, 7)},
          {"postalCode", text_or_null(s, 8)}};
}

// Word i goes to parameter first + i. Callers pass 2 because ?1 is the office. With no words
// nothing is bound, so callers need no separate case for it.
void bind_words(Stmt& s, int first, const std::vector<std::string>& terms) {
  for (size_t i = 0; i < terms.size(); ++i) s.bind(first + static_cast<int>(i), terms[i]);
}

// Without a search this gives the first people by name; with one, the first matches by name.
void lookup(Ctx& ctx) {
  ensure_text_functions(ctx.db);
  auto terms = search_words(ctx.query("search").value_or(""));
  std::string sql = std::string(kSummaryColumns);
  // In the search branch the order is stated twice: the inner one decides which matches survive
  // the limit, and the outer one is needed because a join does not promise to keep the order of
  // its input.
  if (terms.empty()) {
    sql += std::string("FROM constituents k ") + kByName + "WHERE k.organization_id = ?1" +
           kConstituentNameOrder + " LIMIT " + std::to_string(kLookupLimit);
  } else {
    // The matches are chosen from the search index first; only the chosen rows are read whole.
    sql += "FROM (SELECT m.seq FROM (" + constituent_matches_sql(terms.size()) +
           ") m ORDER BY m.sort_last, m.sort_first, m.seq LIMIT " + std::to_string(kLookupLimit) +
           ") chosen JOIN constituents k ON k.seq = chosen.seq" + kConstituentNameOrder;
  }
  auto s = ctx.db.query(sql);
  s.bind(1, ctx.org().id);
  bind_words(s, 2, terms);
  json out = json::array();
  while (s.step()) out.push_back(summary_json(s));
  ctx.send(200, out);
}

// Input that is not a usable page number gives page 1 instead of an error: missing, blank, "0",
// "-3" and "2a" all do. The nine-digit limit keeps stoll from overflowing, and the largest offset,
// 999,999,998 * 25, still fits in 64 bits.
int64_t page_number(const std::optional<std::string>& raw) {
  if (!raw) return 1;
  std::string t = trim(*raw);
  if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return 1;
  int64_t n = std::stoll(t);
  return n < 1 ? 1 : n;
}

// Sends one page of people with their open and closed case counts, plus the total needed for
// paging. The total comes from one of three places: a count made beforehand, the rows of the page
// itself, or a later count.
void directory(Ctx& ctx) {
  ensure_text_functions(ctx.db);
  auto terms = search_words(ctx.query("search").value_or(""));
  const int64_t page = page_number(ctx.query("page"));
  // The rows counted: without a search the office's people, with one its matches from the
  // search index (constituent_matches_sql) with their sort keys.
  const std::string matches = terms.empty()
                                  ? std::string(
                                        "SELECT k.seq, NULL AS sort_last, NULL AS sort_first "
                                        "FROM constituents k WHERE k.organization_id = ?1")
                                  : constituent_matches_sql(terms.size());

  // Wraps the same SQL and binds the same values as the page query, so that the total and the rows
  // describe the same set of people.
  auto count_matches = [&] {
    auto s = ctx.db.query("SELECT COUNT(*) FROM (" + matches + ")");
    s.bind(1, ctx.org().id);
    bind_words(s, 2, terms);
    return s.step() ? s.int64(0) : int64_t{0};
  };
  // Without a search the office's people are counted from the index; with one, the page is
  // chosen and the matches counted in one pass (the window count is taken before LIMIT). The
  // case counts are computed for the page's rows only.
  int64_t total = terms.empty() ? count_matches() : -1;
  json data = json::array();
  {
    // The limit and the offset follow the words. With two words, ?1 is the office, ?2 and ?3 the
    // words, ?4 the limit and ?5 the offset.
    const int limit_param = 2 + static_cast<int>(terms.size());
    const std::string limit =
        " LIMIT ?" + std::to_string(limit_param) + " OFFSET ?" + std::to_string(limit_param + 1);
    // Both forms return seq and total, so the outer query need not know which one ran. Without a
    // search the total is NULL, because it has been counted already.
    const std::string chosen =
        terms.empty() ? std::string("SELECT k.seq, NULL AS total FROM constituents k ") + kByName +
                            "WHERE k.organization_id = ?1" + kConstituentNameOrder + limit
                      : "SELECT m.seq, COUNT(*) OVER () AS total FROM (" + matches +
                            ") m ORDER BY m.sort_last, m.sort_first, m.seq" + limit;
    // MATERIALIZED has the page worked out once, limit included, before the case counts run, so
    // they run for at most 25 people. The join can lose the page's order, hence the second ORDER
    // BY. The added columns are 9 open cases, 10 closed cases and 11 the total.
    auto s = ctx.db.query("WITH page AS MATERIALIZED (" + chosen + ") " + kSummaryColumns +
                          ", (SELECT COUNT(*) FROM cases c WHERE c.constituent_id = k.id AND "
                          "c.mapped_status <> 'closed'), "
                          "(SELECT COUNT(*) FROM cases c WHERE c.constituent_id = k.id AND "
                          "c.mapped_status = 'closed'), page.total "
                          "FROM page JOIN constituents k ON k.seq = page.seq" +
                          kConstituentNameOrder);
    s.bind(1, ctx.org().id);
    bind_words(s, 2, terms);
    // Page 1 starts at offset 0 and page 3 at offset 50, which gives rows 51 to 75.
    s.bind(limit_param, kPageSize).bind(limit_param + 1, (page - 1) * kPageSize);
    while (s.step()) {
      json row = summary_json(s);
      row["openCaseCount"] = s.int64(9);
      row["closedCaseCount"] = s.int64(10);
      // In a search each row repeats the same total. Without one the column is NULL and the
      // earlier count stays. If a search returns no rows, total is still -1 after the loop, which
      // is what triggers the separate count.
      if (!s.is_null(11)) total = s.int64(11);
      data.push_back(std::move(row));
    }
  }
  // A search's page past the end: its matches are counted on their own.
  if (total < 0) total = count_matches();
  // Rounds up: 50 people give 74 / 25 = 2 pages and 51 give 75 / 25 = 3. With nobody the division
  // gives 0 and max turns it into one empty page. The page number is sent back as asked, even when
  // it lies past the last page.
  const int64_t page_count = std::max<int64_t>(1, (total + kPageSize - 1) / kPageSize);
  ctx.send(200, {{"data", data},
                 {"total", total},
                 {"page", page},
                 {"pageSize", kPageSize},
                 {"pageCount", page_count}});
}

// The constituent named by the path, in this office; 404 otherwise.
std::string require_constituent(Ctx& ctx) {
  // The office is part of the condition, so a person of another office gets the same 404 as an
  // unknown id. Callers that go on to filter by the person's id alone, such as audit, depend on
  // this.
  auto s = ctx.db.query("SELECT id FROM constituents WHERE id = ? AND organization_id = ?",
                        ctx.segment(1), ctx.org().id);
  if (!s.step()) fail(404, "No such constituent in this office.");
  return s.text(0);
}

// Sends the person's full record with the cases and their counts. It does not call
// require_constituent, because its own query already tests the office.
void record(Ctx& ctx) {
  json person;
  {
    // The first nine columns must stay in the order of kSummaryColumns, since summary_json reads
    // them; the rest are picked up from 9 on.
    auto s = ctx.db.query(
        "SELECT id, preferred_name, first_name, last_name, email, phone, city, province, "
        "postal_code, address_line1, address_line2, country, language, preferred_contact, "
        "riding, created_at, updated_at FROM constituents k "
        "WHERE id = ? AND organization_id = ?",
        ctx.segment(1), ctx.org().id);
    if (!s.step()) fail(404, "No such constituent in this office.");
    person = summary_json(s);
    person["addressLine1"] = text_or_null(s, 9);
    person["addressLine2"] = text_or_null(s, 10);
    person["country"] = text_or_null(s, 11);
    person["language"] = text_or_null(s, 12);
    person["preferredContact"] = text_or_null(s, 13);
    person["riding"] = text_or_null(s, 14);
    person["createdAt"] = s.text(15);
    person["updatedAt"] = s.text(16);
  }
  json cases = json::array();
  // Counted from the rows as they are listed, so the two numbers add up to the length of the list.
  int64_t open = 0, closed = 0;
  {
    // "+" keeps the planner on the constituent's index rather than walking the office's
    // cases in date order.
    auto s = ctx.db.query(kCaseSelect +
                              "WHERE c.constituent_id = ? AND +c.organization_id = ? "
                              "ORDER BY c.opened_at DESC, c.seq DESC",
                          person["id"].get<std::string>(), ctx.org().id);
    while (s.step()) {
      // The case's own status is mapped before the test, so each status that maps to "closed"
      // counts as closed. The count has to come before the move below, which empties c.
      json c = case_json(s);
      (mapped_status(c["status"].get<std::string>()) == "closed" ? closed : open)++;
      cases.push_back(std::move(c));
    }
  }
  ctx.send(200, {{"constituent", person},
                 {"cases", cases},
                 {"openCaseCount", open},
                 {"closedCaseCount", closed}});
}

void profile(Ctx& ctx) {
  const std::string id = require_constituent(ctx);
  json p = json::object();
  {
    // The person's own riding wins and the office's fills in when it is NULL. The household is a
    // LEFT JOIN, so a person without one still has a profile.
    auto s = ctx.db.query(
        "SELECT k.address_line1, k.address_line2, k.preferred_contact, k.language, "
        "coalesce(k.riding, o.riding), k.created_at, k.consent_on_file, k.consent_at, h.name, "
        "k.city, k.province, k.postal_code, k.household_id "
        "FROM constituents k JOIN organizations o ON o.id = k.organization_id "
        "LEFT JOIN households h ON h.id = k.household_id WHERE k.id = ?",
        id);
    // The step is not tested, because require_constituent has just found this person.
    s.step();
    std::string address;
    // Joins the address lines that clean_text returns, with a comma only between two of them: "12
    // Elm St" and "Unit 4" give "12 Elm St, Unit 4", while a single line stands alone. With
    // neither, null is sent.
    for (int col : {0, 1})
      if (auto part = clean_text(s.opt_text(col))) address += (address.empty() ? "" : ", ") + *part;
    p["addressLine"] = address.empty() ? json(nullptr) : json(address);
    p["preferredContact"] = text_or_null(s, 2);
    p["language"] = text_or_null(s, 3);
    p["riding"] = text_or_null(s, 4);
    p["memberSince"] = s.text(5);
    p["createdAt"] = s.text(5);
    // When no answer about consent is stored, the key is left out altogether, so that it is not
    // mistaken for a refusal; the other missing values are sent as null.
    if (!s.is_null(6)) p["consentOnFile"] = s.int64(6) != 0;
    p["consentAt"] = text_or_null(s, 7);
    p["household"] = text_or_null(s, 8);
    p["city"] = text_or_null(s, 9);
    p["province"] = text_or_null(s, 10);
    p["postalCode"] = text_or_null(s, 11);
    p["householdId"] = text_or_null(s, 12);
  }
  json labels = json::array();
  {
    // "group_name IS NULL" is 0 for grouped labels and 1 for the others, which puts ungrouped
    // labels last; SQLite would otherwise sort NULL first.
    auto s = ctx.db.query(
        "SELECT l.id, l.name, l.group_name, l.tag, l.color FROM constituent_labels cl "
        "JOIN labels l ON l.id = cl.label_id WHERE cl.constituent_id = ? "
        "ORDER BY l.group_name IS NULL, l.group_name, l.tag",
        id);
    while (s.step())
      labels.push_back({{"id", s.text(0)},
                        {"name", s.text(1)},
                        {"group", text_or_null(s, 2)},
                        {"tag", s.text(3)},
                        {"color", text_or_null(s, 4)}});
  }
  p["labels"] = labels;
  ctx.send(200, {{"profile", p}});
}

// Every event of the person's cases as one feed, newest first.
void activity(Ctx& ctx) {
  const std::string id = require_constituent(ctx);
  // Four sources share one column layout by position: cases, interactions, notes and status
  // events. A column added to one must be added to all, with NULL where it has no meaning. An
  // interaction that is not one of the three call types is sent as "email", while notes and status
  // changes share the kind "interaction" and differ by type. The actor of a case entry is its
  // present assignee, not the person who opened it.
  auto s = ctx.db.query(
      "SELECT * FROM ("
      " SELECT c.id AS id, c.opened_at AS at, 'case' AS kind, c.id AS case_id, c.title, "
      "  c.summary AS body, u.name AS actor, NULL AS counterparty, NULL AS direction, "
      "  NULL AS status, NULL AS type, c.seq AS seq"
      " FROM cases c LEFT JOIN users u ON u.id = c.assigned_to_user_id"
      " WHERE c.constituent_id = ?1 AND c.organization_id = ?2"
      " UNION ALL"
      " SELECT i.id, i.occurred_at, CASE WHEN i.type IN ('phone_call', 'call', 'log_call') "
      "  THEN 'call' ELSE 'email' END, c.id, c.title, i.body, i.staff_name, "
      "  i.external_contact_name, i.direction, NULL, i.type, i.seq"
      " FROM interactions i JOIN cases c ON c.id = i.case_id"
      " WHERE c.constituent_id = ?1 AND c.organization_id = ?2"
      " UNION ALL"
      " SELECT n.id, n.created_at, 'interaction', c.id, c.title, n.body, n.created_by_name, "
      "  NULL, NULL, NULL, 'note', n.seq"
      " FROM case_notes n JOIN cases c ON c.id = n.case_id"
      " WHERE c.constituent_id = ?1 AND c.organization_id = ?2"
      " UNION ALL"
      " SELECT e.id, e.created_at, 'interaction', c.id, c.title, NULL, e.actor_name, NULL, "
      "  NULL, e.to_status, 'status_change', e.seq"
      " FROM status_events e JOIN cases c ON c.id = e.case_id"
      " WHERE c.constituent_id = ?1 AND c.organization_id = ?2"
      ") ORDER BY at DESC, seq DESC",
      id, ctx.org().id);
  json items = json::array();
  // Column 11, seq, serves only the sorting and is not sent.
  while (s.step()) {
    const std::string case_id = s.text(3);
    items.push_back({{"id", s.text(0)},
                     {"at", s.text(1)},
                     {"kind", s.text(2)},
                     {"caseId", case_id},
                     {"caseReference", case_reference(case_id)},
                     {"title", s.text(4)},
                     {"body", text_or_null(s, 5)},
                     {"actor", text_or_null(s, 6)},
                     {"counterparty", text_or_null(s, 7)},
                     {"direction", text_or_null(s, 8)},
                     {"status", text_or_null(s, 9)},
                     {"type", text_or_null(s, 10)},
                     {"attachment", nullptr}});
  }
  ctx.send(200, {{"items", items}});
}

void documents(Ctx& ctx) {
  const std::string id = require_constituent(ctx);
  // Documents hang on cases, so the person's are found through the join. They come newest first,
  // whereas the case detail lists them oldest first.
  auto s = ctx.db.query(
      "SELECT d.id, d.filename, d.content_type, d.size_bytes, d.uploaded_by_name, d.uploaded_at, "
      "d.case_id FROM documents d JOIN cases c ON c.id = d.case_id "
      "WHERE c.constituent_id = ? AND c.organization_id = ? "
      "ORDER BY d.uploaded_at DESC, d.seq DESC",
      id, ctx.org().id);
  json out = json::array();
  while (s.step()) out.push_back(document_json(s));
  ctx.send(200, {{"documents", out}});
}

void appointments(Ctx& ctx) {
  const std::string id = require_constituent(ctx);
  // A name written on the appointment wins over the linked user's name. The LEFT JOIN keeps
  // appointments that have no linked user.
  auto s = ctx.db.query(
      "SELECT a.id, a.starts_at, coalesce(a.with_name, u.name), a.summary, a.case_id "
      "FROM appointments a LEFT JOIN users u ON u.id = a.with_user_id "
      "WHERE a.constituent_id = ? AND a.organization_id = ? ORDER BY a.starts_at, a.id",
      id, ctx.org().id);
  // Read once before the loop, so that all rows are judged against the same moment.
  const int64_t now = now_ms();
  json out = json::array();
  while (s.step()) {
    const std::string at = s.text(1);
    // A start time that cannot be parsed gives no value, and the appointment is then sent as not
    // upcoming. One that starts exactly now counts as upcoming.
    auto ms = ms_from_iso(at);
    out.push_back({{"id", s.text(0)},
                   {"at", at},
                   {"startsAt", at},
                   {"withName", text_or_null(s, 2)},
                   {"summary", text_or_null(s, 3)},
                   {"caseId", text_or_null(s, 4)},
                   {"upcoming", ms && *ms >= now}});
  }
  ctx.send(200, {{"appointments", out}});
}

void audit(Ctx& ctx) {
  const std::string id = require_constituent(ctx);
  // There is no office condition here; require_constituent has already settled that. Entries come
  // newest first, with seq deciding between equal times.
  auto s = ctx.db.query(
      "SELECT id, at, field, action, actor_name, old_value, new_value FROM constituent_audit "
      "WHERE constituent_id = ? ORDER BY at DESC, seq DESC",
      id);
  json out = json::array();
  // Time and actor are each sent under two keys, so a change to one key of a pair has to be made
  // to the other as well.
  while (s.step())
    out.push_back({{"id", s.text(0)},
                   {"at", s.text(1)},
                   {"createdAt", s.text(1)},
                   {"field", s.text(2)},
                   {"action", s.text(3)},
                   {"actor", s.text(4)},
                   {"actorName", s.text(4)},
                   {"oldValue", text_or_null(s, 5)},
                   {"newValue", text_or_null(s, 6)}});
  ctx.send(200, {{"entries", out}});
}

}  // namespace

// The side reads extend the same pattern, so the person's id is the first group in each of them
// and segment(1) works alike in record and require_constituent.
void register_constituent_routes(Router& r, App&) {
  const std::string one = "/api/crm/constituents/([^/]+)";
  r.get("/api/crm/constituents", Access::kOffice, lookup);
  // Before the record route: "list" is no constituent id.
  r.get("/api/crm/constituents/list", Access::kOffice, directory);
  r.get(one, Access::kOffice, record);
  r.get(one + "/profile", Access::kOffice, profile);
  r.get(one + "/activity", Access::kOffice, activity);
  r.get(one + "/documents", Access::kOffice, documents);
  r.get(one + "/appointments", Access::kOffice, appointments);
  r.get(one + "/audit", Access::kOffice, audit);
}

}  // namespace ombrel
