// Reading cases: the list and its filters, the record shape, the detail, inbox counts,
// the bootstrap summary and the members list.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "store/writers.hpp"
#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// Drives the case reads over HTTP and checks each answer against values worked out in the tests.
// CaseReads takes its server, client and office from OfficeSuite; all_cases() fetches the whole
// list, and the tests filter or count those records by catalogue_status(), is_open() and is_mine()
// before asking the service the same question. A case posted by one test stays in the list for
// later ones, so the test expecting exactly 60 records has to run before
// ListRecordsEqualDetailRecords. The month-boundary test builds its own server because it inserts
// cases and moves the clock.
class CaseReads : public OfficeSuite<CaseReads> {
 protected:
  // This hides the base class's function of the same name, so the base must be called explicitly,
  // and first: server_ has to exist before the user id can be read from it.
  static void SetUpTestSuite() {
    OfficeSuite::SetUpTestSuite();
    maya_ = server_->user("maya.chen@ombrel.test");
  }
  // Asks for status=all so that closed cases are included, since callers derive every narrower set
  // from this one. The check is an EXPECT because GoogleTest's ASSERT macros return without a
  // value and cannot be used in a function that returns json.
  json all_cases() {
    Reply r = client_->get("/api/crm/cases" + q(office_) + "&status=all");
    EXPECT_EQ(r.status, 200);
    return r.data();
  }
  // The user's id, in the form assignedToUserId carries. It is static because SetUpTestSuite runs
  // before any fixture object exists.
  static inline std::string maya_;
};

// The catalogue status each stored value reads as, written out here rather than taken from
// the service, so the filters and counts are checked against an independent table.
std::string catalogue_status(const json& c) {
  static const std::map<std::string, std::string> older = {
      {"open", "need_more_info"},
      {"backlog", "need_more_info"},
      {"in_progress", "call"},
      {"blocked", "hold"},
      {"waiting_on_constituent", "waiting_on_client"},
      {"waiting_on_external", "waiting_on_department"},
      {"resolved", "closed"},
      {"complete", "closed"},
      {"archived", "closed"},
  };
  static const std::set<std::string> catalogue = {"need_more_info",
                                                  "call",
                                                  "waiting_on_client",
                                                  "waiting_on_department",
                                                  "submit_to_department",
                                                  "send_update",
                                                  "review",
                                                  "hold",
                                                  "closed"};
  // The status must be a string; get throws on null or a missing value, which fails the test
  // rather than passing as some default status.
  const std::string status = c["status"].get<std::string>();
  // Catalogue values stand for themselves, so only the others go through the older table: "hold"
  // returns here, "in_progress" goes on and becomes "call", and a value in neither table ends as
  // "need_more_info".
  if (catalogue.count(status)) return status;
  auto it = older.find(status);
  return it == older.end() ? "need_more_info" : it->second;
}

// Works on the catalogue status, not the stored one, so "resolved" and "archived" are not open
// although neither is spelled "closed", while "hold" still counts as open.
bool is_open(const json& c) {
  return catalogue_status(c) != "closed";
}
// An unassigned case holds null here and belongs to nobody. The key itself must be present,
// because reading a missing key from a const json object is undefined.
bool is_mine(const json& c, const std::string& id) {
  return c["assignedToUserId"].is_string() && c["assignedToUserId"] == id;
}

TEST_F(CaseReads, RecordsCarryWhatTheClientReads) {
  json cases = all_cases();
  ASSERT_EQ(cases.size(), 60u);
  // Sorts after the ISO times of the records, so the first one passes. Comparing the times as
  // strings gives date order because the year comes first and the fields have fixed widths; equal
  // times are allowed.
  std::string previous = "9999";
  for (const auto& c : cases) {
    ASSERT_TRUE(c["id"].is_string());
    const std::string id = c["id"];
    // The cast matters: isalnum is undefined for a negative char, which a byte above 0x7F can be
    // where char is signed.
    for (char ch : id)
      EXPECT_TRUE(isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-') << id;
    EXPECT_EQ(c["reference"], case_reference(id));
    EXPECT_FALSE(is_blank(c["title"].get<std::string>()));
    EXPECT_TRUE(ms_from_iso(c["openedAt"].get<std::string>()).has_value());
    EXPECT_LE(c["openedAt"].get<std::string>(), previous) << "newest first";
    previous = c["openedAt"];
    EXPECT_TRUE(is_priority(c["priority"].get<std::string>()));
    // With the same default on both sides, a place missing under both names still agrees, while
    // one given under a single name fails.
    EXPECT_EQ(c.value("city", ""), c.value("constituentCity", ""));
    EXPECT_EQ(c.value("province", ""), c.value("constituentProvince", ""));
    EXPECT_TRUE(c.contains("constituentFirstName") || c.contains("constituentPreferredName"));
    if (c.contains("contactMethod")) {
      EXPECT_TRUE(is_contact_method(c["contactMethod"].get<std::string>()));
    }
    // The two are null together or set together: an assignee id without a name, or a name without
    // an id, fails.
    EXPECT_EQ(c["assignedToUserId"].is_null(), c["assignedToName"].is_null());
  }
}

TEST_F(CaseReads, FiltersMatchTheClientsOwnRules) {
  json cases = all_cases();
  struct Case {
    std::string query;
    // A std::function lets the table mix plain functions such as is_open with lambdas that capture
    // the e-mail map.
    std::function<bool(const json&)> keep;
  };
  // The constituents' e-mail addresses come with each case itself, not with the list.
  std::map<std::string, std::string> emails;
  std::string email;
  for (const auto& c : cases) {
    const std::string id = c["id"];
    // One request for each case, because the list leaves the address out. The first address found
    // becomes the search term further down.
    Reply r = client_->get("/api/crm/cases/" + id + q(office_));
    ASSERT_EQ(r.status, 200);
    emails[id] = r.data()["case"].value("constituentEmail", "");
    if (email.empty()) email = emails[id];
  }
  ASSERT_FALSE(email.empty());
  // Each row pairs a query with the rule its result must obey. Closed together with the "mine"
  // queue expects nothing, since that queue holds open cases only, and an unknown status must
  // match nothing instead of being ignored. The e-mail row expects all cases sharing the address,
  // which may be several for one person.
  const std::vector<Case> table = {
      {"&status=closed", [](const json& c) { return !is_open(c); }},
      {"&status=need_more_info",
       [](const json& c) { return catalogue_status(c) == "need_more_info"; }},
      {"&status=waiting_on_department",
       [](const json& c) { return catalogue_status(c) == "waiting_on_department"; }},
      {"&status=all&queue=open", is_open},
      {"&status=all&queue=mine", [&](const json& c) { return is_open(c) && is_mine(c, maya_); }},
      {"&status=all&queue=unassigned",
       [](const json& c) { return is_open(c) && c["assignedToUserId"].is_null(); }},
      {"&status=all&contactMethod=phone",
       [](const json& c) { return c.value("contactMethod", "") == "phone"; }},
      {"&status=closed&queue=mine&contactMethod=email", [](const json&) { return false; }},
      {"&status=all&search=" + email,
       [&](const json& c) { return emails[c["id"].get<std::string>()] == email; }},
      {"&status=nonsense", [](const json&) { return false; }},
  };
  for (const auto& tc : table) {
    // Sets compare membership only, so neither the order nor a repeated record is noticed here.
    std::set<std::string> expected, got;
    for (const auto& c : cases)
      if (tc.keep(c)) expected.insert(c["id"]);
    Reply r = client_->get("/api/crm/cases" + q(office_) + tc.query);
    ASSERT_EQ(r.status, 200) << tc.query;
    for (const auto& c : r.data()) got.insert(c["id"]);
    EXPECT_EQ(got, expected) << tc.query;
  }
}

TEST_F(CaseReads, SearchMatchesEveryWordOfTheQuery) {
  json cases = all_cases();
  const json& c = cases[0];
  const std::string last = c.value("constituentLastName", "");
  const std::string first = c.value("constituentFirstName", "");
  ASSERT_FALSE(last.empty());
  // Spaces arrive as "+" or "%20"; every word must match somewhere (name, issue, e-mail...).
  for (const std::string sep : {"+", "%20"}) {
    // The names are encoded one by one and the separator is put between them raw; encoding the
    // joined text would escape the separator and no longer test it as a space.
    Reply r = client_->get("/api/crm/cases" + q(office_) +
                           "&status=all&search=" + url_encode(first) + sep + url_encode(last));
    ASSERT_EQ(r.status, 200);
    bool found = false;
    for (const auto& x : r.data()) {
      found |= x["id"] == c["id"];
    }
    EXPECT_TRUE(found) << sep;
  }
  // The first name alone would find the case, so an empty result shows that the words are combined
  // with "and", not "or".
  EXPECT_TRUE(client_
                  ->get("/api/crm/cases" + q(office_) + "&status=all&search=" + url_encode(first) +
                        "+zzqqxx")
                  .data()
                  .empty());
  // Unknown parameters are ignored.
  EXPECT_EQ(client_->get("/api/crm/cases" + q(office_) + "&status=all&utm=1").data().size(),
            cases.size());
}

TEST_F(CaseReads, InboxCountsAndSummaryAgreeWithTheList) {
  json cases = all_cases();
  std::map<std::string, int64_t> expected;
  // The keys are set to zero up front so that a view without cases is still compared. If they were
  // added only on counting, a wrong non-zero count for such a view would go unseen.
  for (const char* k :
       {"my_queue", "unassigned", "all_open", "email", "phone", "walk_in", "mail", "other"})
    expected[k] = 0;
  int64_t waiting = 0, urgent = 0;
  for (const auto& c : cases) {
    if (is_open(c)) {
      expected["all_open"]++;
      if (is_mine(c, maya_)) expected["my_queue"]++;
      if (c["assignedToUserId"].is_null()) expected["unassigned"]++;
      std::string st = catalogue_status(c);
      if (st == "waiting_on_client" || st == "waiting_on_department") waiting++;
      if (c["priority"] == "urgent") urgent++;
    }
    // Stands outside the open check on purpose: channel counts include closed cases. A closed
    // phone case adds one to "phone" and nothing to "all_open". A method outside the eight keys
    // would add its own key and be compared too.
    if (c.contains("contactMethod")) expected[c["contactMethod"]]++;
  }
  json counts = client_->get("/api/crm/inbox/views" + q(office_)).data()["counts"];
  for (const auto& [k, v] : expected) EXPECT_EQ(counts[k], v) << k;
  json summary = client_->get("/api/crm/bootstrap" + q(office_)).data()["summary"];
  EXPECT_EQ(summary["openCaseCount"], expected["all_open"]);
  EXPECT_EQ(summary["waitingCaseCount"], waiting);
  EXPECT_EQ(summary["urgentCaseCount"], urgent);
  // Only the type is checked here; the value depends on the current month and is tested with a
  // fixed clock in OfficeSummary.
  EXPECT_TRUE(summary["resolvedThisMonthCount"].is_number());
}

TEST_F(CaseReads, DetailHasEveryPartAndStaysInItsOffice) {
  json cases = all_cases();
  // The case with the most history makes the strongest check.
  std::string id;
  {
    // The inner block ends the statement and then the connection handle before the HTTP requests
    // begin.
    auto db = server_->app().pool.acquire();
    // Ranks cases by status events plus notes, so 5 events and 2 notes rank as 7, ahead of 6
    // events alone.
    auto s = db->query(
        "SELECT c.id FROM cases c WHERE c.organization_id = ? ORDER BY "
        "(SELECT COUNT(*) FROM status_events e WHERE e.case_id = c.id) + "
        "(SELECT COUNT(*) FROM case_notes n WHERE n.case_id = c.id) DESC LIMIT 1",
        office_);
    s.step();
    id = s.text(0);
  }
  Reply r = client_->get("/api/crm/cases/" + id + q(office_));
  ASSERT_EQ(r.status, 200);
  json d = r.data();
  EXPECT_EQ(d["case"]["id"], id);
  for (const char* part :
       {"notes", "interactions", "statusEvents", "documents", "contacts", "relatedCases", "labels"})
    EXPECT_TRUE(d[part].is_array()) << part;
  // Fails only if both lists are empty; a case may have a history of one kind alone.
  EXPECT_FALSE(d["statusEvents"].empty() && d["notes"].empty());
  for (const auto& e : d["statusEvents"])
    for (const char* k : {"id", "createdAt", "actorName", "toStatus"})
      EXPECT_TRUE(e[k].is_string()) << k;
  for (const auto& n : d["notes"])
    for (const char* k : {"id", "body", "createdAt", "createdByName"})
      EXPECT_TRUE(n[k].is_string()) << k;
  for (const auto& rc : d["relatedCases"]) EXPECT_NE(rc["id"], id);
  std::set<std::string> groups;
  for (const auto& l : d["labels"]) {
    EXPECT_TRUE(l.contains("group"));
    // Labels without a group have null here and may be many. Within a named group, insert reports
    // false for a second label and the check fails.
    if (l["group"].is_string()) {
      EXPECT_TRUE(groups.insert(l["group"]).second) << "one label per group";
    }
  }

  EXPECT_EQ(client_->get("/api/crm/cases/case_doesnotexist" + q(office_)).status, 404);
  // Percent-encoded ids are decoded.
  EXPECT_EQ(
      client_->get("/api/crm/cases/" + id.substr(0, 4) + "%5F" + id.substr(5) + q(office_)).status,
      200);
}

// The list writes its records directly; each of their members must read the same as in the
// detail's record, also for texts that need escaping.
TEST_F(CaseReads, ListRecordsEqualDetailRecords) {
  Reply made =
      client_->post("/api/crm/cases" + q(office_),
                    json{{"title", "Quote \" back\\slash\ttab \u00e9t\u00e9 \U0001F4CC"},
                         {"summary", "Line one\nline two \u0001 end"},
                         {"contactMethod", "mail"},
                         {"constituent", {{"firstName", "L\u00e9a"}, {"lastName", "O'Brien"}}}});
  ASSERT_EQ(made.status, 201) << made.body;
  json cases = all_cases();
  ASSERT_FALSE(cases.is_discarded());
  size_t checked = 0;
  for (const auto& c : cases) {
    // The counter is on the left of && so that it advances for each case: numbers 0 to 11 are
    // compared, and after them only the case made above. This limits the detail requests without
    // losing the record that needs escaping.
    if (checked++ >= 12 && c["id"] != made.data()["id"]) continue;
    // A listed case is its own record cut short: every member the list gives has the value
    // the case itself gives, and the case page's contact details come with the case alone.
    json detail = client_->get("/api/crm/cases/" + c["id"].get<std::string>() + q(office_)).data();
    const json& full = detail["case"];
    // The comparison runs one way: the detail may hold members that the list lacks, but not the
    // reverse.
    for (const auto& [key, value] : c.items()) {
      ASSERT_TRUE(full.contains(key)) << key;
      EXPECT_EQ(value, full[key]) << key;
    }
    for (const char* key : {"constituentEmail", "constituentPhone", "constituentAddressLine1"})
      EXPECT_FALSE(c.contains(key)) << key;
  }
}

TEST_F(CaseReads, MembersListTheOfficeStaffOnly) {
  json members = client_->get("/api/crm/members" + q(office_)).data();
  ASSERT_TRUE(members.is_array());
  std::set<std::string> names;
  bool self = false;
  for (const auto& m : members) {
    EXPECT_TRUE(m["id"].is_string());
    names.insert(m["name"]);
    self |= m["id"] == maya_;
  }
  // Finding the signed-in user shows that the list is filled, which gives the two absence checks
  // below their meaning.
  EXPECT_TRUE(self);
  EXPECT_EQ(names.count("Julien Tremblay"), 0u) << "works in the other office only";
  EXPECT_EQ(names.count("Jordan Lee"), 0u);
}

// "Resolved this month" counts the office's closed cases resolved since the first instant of
// the current calendar month (UTC). The clock is fixed far past the seeded data, so only the
// cases made here can count.
TEST(OfficeSummary, ResolvedThisMonthStartsAtTheFirstInstantOfTheMonth) {
  TestServer server("small");
  const std::string office = server.org("northfield"), other = server.org("val-des-pins");
  struct Made {
    std::string org, status, resolved_at;
  };
  // Of these six rows the second, third and fourth should count. The "hold" row has a resolved
  // time inside the month, so it shows that the status decides as well as the time.
  const std::vector<Made> made = {
      {office, "closed", "2031-04-30T23:59:59.999Z"},    // the month before
      {office, "closed", "2031-05-01T00:00:00.000Z"},    // the first instant
      {office, "resolved", "2031-05-19T08:30:00.000Z"},  // an older closed value
      {office, "closed", "2031-05-31T23:59:59.999Z"},    // the last instant
      {office, "hold", "2031-05-02T00:00:00.000Z"},      // open: never counted
      {other, "closed", "2031-05-03T00:00:00.000Z"},     // another office
  };
  {
    auto db = server.app().pool.acquire();
    Transaction tx(*db);
    for (const Made& m : made) {
      // Each case needs a constituent of its own office, so the lookup is repeated for each row's
      // organization.
      auto s = db->query("SELECT id FROM constituents WHERE organization_id = ? LIMIT 1", m.org);
      ASSERT_TRUE(s.step());
      NewCase c;
      c.id = new_id("case");
      c.organization_id = m.org;
      c.constituent_id = s.text(0);
      c.title = "Month boundary";
      c.status = m.status;
      c.priority = "normal";
      c.opened_at = "2031-04-01T00:00:00.000Z";
      c.resolved_at = m.resolved_at;
      c.created_at = c.updated_at = c.opened_at;
      insert_case(*db, c);
    }
    tx.commit();
  }
  Client client(server);
  ASSERT_EQ(client.sign_in("maya.chen@ombrel.test"), 200);
  auto resolved_this_month = [&](const std::string& now) -> int64_t {
    // The time is parsed once and kept by value, since the clock function outlives the string
    // passed in. The dereference requires a valid ISO time.
    server.app().clock = [ms = *ms_from_iso(now)] { return ms; };
    Reply r = client.get("/api/crm/bootstrap" + q(office));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.data()["summary"]["resolvedThisMonthCount"].get<int64_t>();
  };
  // Already 3 at the first instant, although two of the cases are resolved later than that: the
  // count has a lower bound at the month's start and none at the present time.
  EXPECT_EQ(resolved_this_month("2031-05-01T00:00:00.000Z"), 3);
  EXPECT_EQ(resolved_this_month("2031-05-31T23:59:59.999Z"), 3);
  // One millisecond after the previous reading the month changes, and all the May cases drop out
  // together.
  EXPECT_EQ(resolved_this_month("2031-06-01T00:00:00.000Z"), 0);
  server.app().clock = now_ms;
}

}  // namespace
}  // namespace ombrel::testing
