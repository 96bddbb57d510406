// Constituents: lookup and directory matching and paging, the record and its five side
// reads, a constituent made inline with a new case, and office isolation.
#include <gtest/gtest.h>

#include <set>

#include "base/fold.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// Checks the constituent reads against the database itself: expected people come from raw rows
// folded in the test, and expected totals from SQL counts taken as the test runs, so they hold
// after another test has added a person. The Constituents tests go from lookup and directory to
// one person's record and side reads, then follow a newly made person through all of them and end
// with access across offices. ConstituentTexts is a separate suite because it writes straight to
// the stored rows, which would disturb the others.
class Constituents : public OfficeSuite<Constituents> {
 protected:
  // Ids of the office's constituents whose names, e-mail or phone hold `needle` as the
  // service's users would type it (computed here from the raw rows).
  static std::set<std::string> people_where(const std::string& office,
                                            const std::function<bool(const Stmt&)>& keep) {
    auto db = server_->app().pool.acquire();
    // The callers' predicates read columns by position, so this order is fixed: 0 id, 1 preferred
    // name, 2 first name, 3 last name, 4 e-mail, 5 phone. Names, e-mail and phone can be null and
    // must be tested before use.
    auto s = db->query(
        "SELECT id, preferred_name, first_name, last_name, email, phone FROM constituents "
        "WHERE organization_id = ?",
        office);
    std::set<std::string> out;
    // The predicate is handed the live statement on its current row, so it must only read from it;
    // stepping it would skip people.
    while (s.step())
      if (keep(s)) out.insert(s.text(0));
    return out;
  }
};

// In UTF-8 every byte of a non-ASCII character is 0x80 or above: "é" is C3 A9. The loop variable
// is unsigned because a signed char would make those bytes negative and the test would never hold.
bool has_non_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

TEST_F(Constituents, LookupMatchesNamesEmailAndPhoneIgnoringCaseAndAccents) {
  // A person of the French-speaking office whose last name carries an accent.
  std::string id, last, email, phone;
  {
    auto db = server_->app().pool.acquire();
    // Ordered by seq so that the same person is chosen on each run. E-mail and phone must be
    // present because both become search terms below.
    auto s = db->query(
        "SELECT id, last_name, email, phone FROM constituents WHERE organization_id = ? AND "
        "email IS NOT NULL AND phone IS NOT NULL ORDER BY seq",
        other_);
    while (s.step())
      if (has_non_ascii(s.text(1))) {
        id = s.text(0), last = s.text(1), email = s.text(2), phone = s.text(3);
        break;
      }
  }
  ASSERT_FALSE(id.empty()) << "the small seed has accented names";
  const std::string plain = fold_text(last);  // "Bélanger" -> "belanger"
  // If folding left the name as it was, the accent-free query would be the same as the stored one
  // and prove nothing.
  ASSERT_NE(plain, last);
  std::string upper = plain;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string digits = digits_of(phone);  // "8195550123"
  // The part before the "@", so the e-mail is searched by a fragment rather than by the whole
  // address.
  const std::string local = email.substr(0, email.find('@'));

  // Each entry must find the same person. The bracketed one takes the first six digits and formats
  // them anew: 8195550123 becomes "(819) 555", so the match cannot depend on the stored
  // punctuation.
  const std::vector<std::string> queries = {
      url_encode(last),   // as stored
      url_encode(plain),  // palette: lower-case, no accents
      url_encode(upper),  // any letter case
      url_encode(local),  // e-mail
      url_encode(phone),  // phone as stored
      digits,             // phone digits only
      url_encode("(" + digits.substr(0, 3) + ") " + digits.substr(3, 3)),  // typed otherwise
      url_encode(plain) + "%20" + url_encode(local),                       // every word must match
  };
  for (const auto& query : queries) {
    json rows = ok("/api/crm/constituents" + q(other_) + "&search=" + query);
    ASSERT_TRUE(rows.is_array()) << query;
    EXPECT_TRUE(ids(rows).count(id)) << query;
    // The lookup returns at most 50 rows, however many people match.
    EXPECT_LE(rows.size(), 50u);
  }
  // Every row that comes back for the plain name really holds it.
  auto expected = people_where(other_, [&](const Stmt& s) {
    // Joins the folded names and e-mail, with a space after each so that the end of one field and
    // the start of the next cannot run together into a false match. Nulls add nothing.
    std::string hay;
    for (int c : {1, 2, 3, 4})
      if (!s.is_null(c)) hay += fold_text(s.text(c)) + " ";
    return hay.find(plain) != std::string::npos;
  });
  // Compares whole sets, so a missing person fails as well as a surplus one. This needs no more
  // than 50 matches in the seed, because the lookup stops there.
  EXPECT_EQ(ids(ok("/api/crm/constituents" + q(other_) + "&search=" + url_encode(plain))),
            expected);
  EXPECT_TRUE(ok("/api/crm/constituents" + q(other_) + "&search=" + url_encode(plain) + "%20zzqqxx")
                  .empty());
  // The same search in the other office finds nothing of this one.
  EXPECT_FALSE(
      ids(ok("/api/crm/constituents" + q(office_) + "&search=" + url_encode(local))).count(id));

  // Without a search: the first names of the office in name order, each a summary.
  json all = ok("/api/crm/constituents" + q(office_));
  ASSERT_FALSE(all.empty());
  // Checks that the keys exist, not that they hold a value: a person without a phone must still
  // have the "phone" member.
  for (const auto& row : all) {
    EXPECT_TRUE(row["id"].is_string());
    for (const char* k : {"firstName", "lastName", "email", "phone", "city", "province"})
      EXPECT_TRUE(row.contains(k)) << k;
  }
}

TEST_F(Constituents, DirectoryPagesCoverEveryoneOnceInAStableOrder) {
  const int64_t people =
      server_->count("SELECT COUNT(*) FROM constituents WHERE organization_id = ?", office_);
  json first = ok("/api/crm/constituents/list" + q(office_) + "&page=1");
  EXPECT_EQ(first["total"], people);
  // Division rounded up for pages of 25: 60 people give 84 / 25 = 3 pages, and 50 give 74 / 25 =
  // 2.
  const int64_t pages = (people + 24) / 25;
  // An office without people still reports one page, not zero.
  EXPECT_EQ(first["pageCount"], std::max<int64_t>(1, pages));
  EXPECT_EQ(first["data"].size(), std::min<size_t>(25, static_cast<size_t>(people)));

  std::vector<std::string> seen;
  for (int64_t p = 1; p <= pages; ++p) {
    json page = ok("/api/crm/constituents/list" + q(office_) + "&page=" + std::to_string(p));
    for (const auto& row : page["data"]) {
      seen.push_back(row["id"]);
      const std::string pid = row["id"];
      // Both counts are compared with mapped_status, not the raw status, so a case stored under an
      // older closed value counts as closed.
      EXPECT_EQ(row["openCaseCount"],
                server_->count("SELECT COUNT(*) FROM cases WHERE constituent_id = ? AND "
                               "mapped_status <> 'closed'",
                               pid));
      EXPECT_EQ(row["closedCaseCount"],
                server_->count("SELECT COUNT(*) FROM cases WHERE constituent_id = ? AND "
                               "mapped_status = 'closed'",
                               pid));
    }
  }
  // Taken with the next check, this shows that everyone appears exactly once: as many rows as
  // people, and no id twice. Either check alone would miss a person left out while another is
  // repeated.
  EXPECT_EQ(static_cast<int64_t>(seen.size()), people);
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), seen.size()) << "no repeats";
  // The same page twice gives the same rows.
  EXPECT_EQ(ok("/api/crm/constituents/list" + q(office_) + "&page=1")["data"], first["data"]);

  // Page numbers the client could send: out of range or malformed.
  struct PageCase {
    std::string page;
    size_t rows;
  };
  // Zero, negative, non-numeric and too large for 64 bits (twenty digits, where the maximum has
  // nineteen) all fall back to the first page. A valid number past the end is different: it gives
  // no rows but still the full total.
  for (const auto& tc : std::vector<PageCase>{{"0", first["data"].size()},
                                              {"-3", first["data"].size()},
                                              {"abc", first["data"].size()},
                                              {"99999999999999999999", first["data"].size()},
                                              {std::to_string(pages + 1), 0}}) {
    json page = ok("/api/crm/constituents/list" + q(office_) + "&page=" + tc.page);
    EXPECT_EQ(page["data"].size(), tc.rows) << tc.page;
    EXPECT_EQ(page["total"], people) << tc.page;
  }

  // A search narrows the total; its pages hold only matches.
  const std::string last = first["data"][0]["lastName"];
  json narrowed =
      ok("/api/crm/constituents/list" + q(office_) + "&page=1&search=" + url_encode(last));
  auto expected = people_where(office_, [&](const Stmt& s) {
    std::string hay;
    // Column 5, the phone, is included here, unlike in the lookup test above.
    for (int c : {1, 2, 3, 4, 5})
      if (!s.is_null(c)) hay += fold_text(s.text(c)) + " ";
    return hay.find(fold_text(last)) != std::string::npos;
  });
  // The total counts all matches, while the data holds one page. The set comparison that follows
  // therefore needs the name to match at most 25 people.
  EXPECT_EQ(narrowed["total"], static_cast<int64_t>(expected.size()));
  EXPECT_EQ(ids(narrowed["data"]), expected);
  // Past the end of a search the total is still that of its matches.
  json past =
      ok("/api/crm/constituents/list" + q(office_) + "&page=9999&search=" + url_encode(last));
  EXPECT_TRUE(past["data"].empty());
  EXPECT_EQ(past["total"], narrowed["total"]);
  EXPECT_EQ(past["pageCount"], narrowed["pageCount"]);
}

TEST_F(Constituents, RecordAndSideReadsDescribeThePerson) {
  // The person with the most cases, documents and appointments gives the strongest check.
  std::string id;
  {
    auto db = server_->app().pool.acquire();
    // The weights put appointments first, then documents, then cases: 2 appointments, 1 document
    // and 5 cases score 215, ahead of 1 appointment and 9 documents at 190. The order is strict
    // only while the lower counts stay below ten.
    auto s = db->query(
        "SELECT k.id FROM constituents k WHERE k.organization_id = ? ORDER BY "
        "(SELECT COUNT(*) FROM appointments a WHERE a.constituent_id = k.id) * 100 + "
        "(SELECT COUNT(*) FROM documents d WHERE d.constituent_id = k.id) * 10 + "
        "(SELECT COUNT(*) FROM cases c WHERE c.constituent_id = k.id) DESC LIMIT 1",
        office_);
    ASSERT_TRUE(s.step());
    id = s.text(0);
  }
  const std::string base = "/api/crm/constituents/" + id;
  json rec = ok(base + q(office_));
  EXPECT_EQ(rec["constituent"]["id"], id);
  ASSERT_TRUE(rec["cases"].is_array());
  const int64_t cases = server_->count("SELECT COUNT(*) FROM cases WHERE constituent_id = ?", id);
  EXPECT_EQ(static_cast<int64_t>(rec["cases"].size()), cases);
  int64_t closed = 0;
  std::set<std::string> case_ids;
  for (const auto& c : rec["cases"]) {
    // These ids are kept to check that the activity and documents below belong to this person's
    // cases.
    case_ids.insert(c["id"].get<std::string>());
    // Maps the status first, so older closed values are counted as the service counts them.
    if (mapped_status(c["status"].get<std::string>()) == "closed") closed++;
    EXPECT_EQ(c["constituentId"], id);
    // Each case named in the record must also open through the case read of the same office.
    EXPECT_EQ(client_->get("/api/crm/cases/" + c["id"].get<std::string>() + q(office_)).status,
              200);
  }
  EXPECT_EQ(rec["closedCaseCount"], closed);
  EXPECT_EQ(rec["openCaseCount"], cases - closed);

  json profile = ok(base + "/profile" + q(office_))["profile"];
  EXPECT_EQ(profile["riding"], "Northfield");
  EXPECT_TRUE(ms_from_iso(profile["memberSince"].get<std::string>()).has_value());
  ASSERT_TRUE(profile["labels"].is_array());
  std::set<std::string> groups;
  for (const auto& l : profile["labels"]) {
    EXPECT_FALSE(is_blank(l["name"].get<std::string>()));
    if (l["group"].is_string()) {
      EXPECT_TRUE(groups.insert(l["group"]).second);
    }
  }

  json items = ok(base + "/activity" + q(office_))["items"];
  // The feed holds one item for each case, interaction, note and status event: 2 cases with 3
  // interactions, 4 notes and 5 events make 14. A new source in the feed must be added to this
  // sum.
  const int64_t events =
      cases +
      server_->count(
          "SELECT COUNT(*) FROM interactions i JOIN cases c ON c.id = i.case_id "
          "WHERE c.constituent_id = ?",
          id) +
      server_->count(
          "SELECT COUNT(*) FROM case_notes n JOIN cases c ON c.id = n.case_id "
          "WHERE c.constituent_id = ?",
          id) +
      server_->count(
          "SELECT COUNT(*) FROM status_events e JOIN cases c ON c.id = e.case_id "
          "WHERE c.constituent_id = ?",
          id);
  EXPECT_EQ(static_cast<int64_t>(items.size()), events);
  // Notes and status changes have no kind of their own: both appear as "interaction". Phone calls
  // and e-mails are the interactions that do get one.
  const std::set<std::string> kinds = {"case", "interaction", "email", "call"};
  for (const auto& it : items) {
    EXPECT_TRUE(it["id"].is_string());
    EXPECT_TRUE(ms_from_iso(it["at"].get<std::string>()).has_value());
    EXPECT_TRUE(kinds.count(it["kind"].get<std::string>())) << it["kind"];
    EXPECT_TRUE(case_ids.count(it["caseId"].get<std::string>()));
    EXPECT_FALSE(is_blank(it["title"].get<std::string>()));
  }

  json docs = ok(base + "/documents" + q(office_))["documents"];
  // Counts documents through their case, not through the document's own constituent_id, so the
  // expected list is the documents attached to this person's cases.
  EXPECT_EQ(static_cast<int64_t>(docs.size()),
            server_->count("SELECT COUNT(*) FROM documents d JOIN cases c ON c.id = d.case_id "
                           "WHERE c.constituent_id = ?",
                           id));
  std::string previous = "9999";
  for (const auto& d : docs) {
    EXPECT_TRUE(case_ids.count(d["caseId"].get<std::string>()));
    EXPECT_FALSE(is_blank(d["filename"].get<std::string>()));
    EXPECT_LE(d["createdAt"].get<std::string>(), previous) << "newest first";
    previous = d["createdAt"];
  }

  json appts = ok(base + "/appointments" + q(office_))["appointments"];
  EXPECT_EQ(static_cast<int64_t>(appts.size()),
            server_->count("SELECT COUNT(*) FROM appointments WHERE constituent_id = ?", id));
  // Reset because the order turns round: document times had to fall from row to row, appointment
  // times have to rise.
  previous = "";
  for (const auto& a : appts) {
    EXPECT_GE(a["at"].get<std::string>(), previous) << "oldest first";
    previous = a["at"];
    // An appointment at the present instant still counts as upcoming. The expected value uses the
    // real clock at the time of the check, slightly after the service answered.
    EXPECT_EQ(a["upcoming"], *ms_from_iso(a["at"].get<std::string>()) >= now_ms());
    EXPECT_FALSE(is_blank(a["withName"].get<std::string>()));
  }

  json entries = ok(base + "/audit" + q(office_))["entries"];
  ASSERT_FALSE(entries.empty()) << "every seeded person has a created entry";
  for (const auto& e : entries)
    for (const char* k : {"id", "at", "field", "action", "actor"})
      EXPECT_TRUE(e[k].is_string()) << k;
}

TEST_F(Constituents, AConstituentMadeWithANewCaseAppearsEverywhere) {
  // The accents and the hyphen serve the searches below, which type the name without accents and
  // the phone without dashes.
  json body = {{"title", "Pension cheque missing"},
               {"contactMethod", "phone"},
               {"constituent",
                {{"firstName", "Zoë"},
                 {"lastName", "Ångström-Lefèvre"},
                 {"email", "zoe.al@example.ca"},
                 {"phone", "613-555-0777"},
                 {"city", "Maple Hill"}}}};
  Reply created = client_->post("/api/crm/cases" + q(office_), body);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string case_id = created.data()["case"]["id"];
  const std::string person = created.data()["case"]["constituentId"];

  EXPECT_TRUE(
      ids(ok("/api/crm/constituents" + q(office_) + "&search=zoe%20angstrom")).count(person));
  // The phone was sent as 613-555-0777, so this match depends on comparing digits only.
  EXPECT_TRUE(ids(ok("/api/crm/constituents" + q(office_) + "&search=6135550777")).count(person));
  // Finds the second half of a hyphenated last name, without its accent. A total of exactly 1 also
  // requires that no other person of the office matches it.
  json page = ok("/api/crm/constituents/list" + q(office_) + "&page=1&search=lefevre");
  ASSERT_EQ(page["total"], 1);
  EXPECT_EQ(page["data"][0]["id"], person);
  EXPECT_EQ(page["data"][0]["openCaseCount"], 1);

  const std::string base = "/api/crm/constituents/" + person;
  json rec = ok(base + q(office_));
  ASSERT_EQ(rec["cases"].size(), 1u);
  EXPECT_EQ(rec["cases"][0]["id"], case_id);
  EXPECT_EQ(rec["cases"][0]["contactMethod"], "phone");

  json items = ok(base + "/activity" + q(office_))["items"];
  // Making the case puts one item in the feed, the case itself; a status event written on creation
  // would make it two.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["kind"], "case");
  EXPECT_EQ(items[0]["caseId"], case_id);
  EXPECT_EQ(items[0]["title"], "Pension cheque missing");

  json entries = ok(base + "/audit" + q(office_))["entries"];
  // Creation leaves a single audit entry for the whole person, not one for each field, and its old
  // value is null because nothing came before.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["action"], "created");
  EXPECT_EQ(entries[0]["actor"], "Maya Chen");
  EXPECT_TRUE(entries[0]["oldValue"].is_null());

  EXPECT_TRUE(ok(base + "/documents" + q(office_))["documents"].empty());
  EXPECT_TRUE(ok(base + "/appointments" + q(office_))["appointments"].empty());
  EXPECT_TRUE(ok(base + "/profile" + q(office_))["profile"]["labels"].empty());

  // Later history of the case joins the feed with the right kinds.
  ASSERT_EQ(client_
                ->post("/api/crm/cases/" + case_id + "/notes" + q(office_),
                       json{{"body", "Called the pension line."}})
                .status,
            201);
  // The type "phone_call" becomes the kind "call" in the feed, and externalContactName comes back
  // as its counterparty.
  ASSERT_EQ(client_
                ->post("/api/crm/cases/" + case_id + "/interactions" + q(office_),
                       json{{"type", "phone_call"},
                            {"body", "Spoke with the liaison."},
                            {"externalContactName", "Karen at Service Canada"}})
                .status,
            201);
  ASSERT_EQ(client_
                ->post("/api/crm/cases/" + case_id + "/interactions" + q(office_),
                       json{{"type", "email"}, {"body", "Sent the consent form."}})
                .status,
            201);
  ASSERT_EQ(client_
                ->patch("/api/crm/cases/" + case_id + q(office_),
                        json{{"status", "waiting_on_department"}})
                .status,
            200);
  items = ok(base + "/activity" + q(office_))["items"];
  // Keyed by kind so that the checks do not depend on the order of the feed.
  std::map<std::string, json> by_kind;
  for (const auto& it : items) {
    std::string key = it["kind"].get<std::string>();
    // Notes and status changes share the kind "interaction"; only the status member tells them
    // apart, being null for a note. Without the suffix one would overwrite the other in the map.
    if (key == "interaction") key += it["status"].is_null() ? ":note" : ":status";
    by_kind[key] = it;
  }
  // Five keys are expected: the case, the note, the status change, the call and the e-mail. The
  // check stops the test here because the map would quietly create an empty entry for a missing
  // key.
  ASSERT_EQ(by_kind.size(), 5u) << items.dump();
  EXPECT_EQ(by_kind["interaction:note"]["body"], "Called the pension line.");
  EXPECT_EQ(by_kind["interaction:status"]["status"], "waiting_on_department");
  EXPECT_EQ(by_kind["call"]["counterparty"], "Karen at Service Canada");
  EXPECT_EQ(by_kind["call"]["actor"], "Maya Chen");
  EXPECT_EQ(by_kind["email"]["body"], "Sent the consent form.");
}

TEST_F(Constituents, EveryReadStaysInsideItsOffice) {
  std::string theirs;
  {
    auto db = server_->app().pool.acquire();
    auto s = db->query("SELECT id FROM constituents WHERE organization_id = ? LIMIT 1", other_);
    ASSERT_TRUE(s.step());
    theirs = s.text(0);
  }
  // The first tail is the record itself, the others its five side reads. Someone else's person and
  // an id that does not exist get the same 404, so the answer does not reveal which ids are real.
  for (const char* tail : {"", "/profile", "/activity", "/documents", "/appointments", "/audit"}) {
    // Another office's person through this office's id: not there.
    EXPECT_EQ(client_->get("/api/crm/constituents/" + theirs + tail + q(office_)).status, 404)
        << tail;
    EXPECT_EQ(
        client_->get("/api/crm/constituents/per_nobody" + std::string(tail) + q(office_)).status,
        404)
        << tail;
  }
  // Priya is no member of Val-des-Pins; without a session nothing answers.
  Client priya(*server_);
  ASSERT_EQ(priya.sign_in("priya.singh@ombrel.test"), 200);
  Client anonymous(*server_);
  // The other half of the rule: with the other office named in the query, a signed-in user who is
  // no member gets 403 and a caller without a session gets 401, for lists and for single records
  // alike.
  for (const std::string& path :
       {"/api/crm/constituents" + q(other_), "/api/crm/constituents/list" + q(other_),
        "/api/crm/constituents/" + theirs + q(other_),
        "/api/crm/constituents/" + theirs + "/audit" + q(other_)}) {
    EXPECT_EQ(priya.get(path).status, 403) << path;
    EXPECT_EQ(anonymous.get(path).status, 401) << path;
  }
  EXPECT_EQ(client_->get("/api/crm/constituents/list").status, 400) << "no office named";
}

// The stored folded texts of constituents: what the lookup and the directory find and sort by.
class ConstituentTexts : public OfficeSuite<ConstituentTexts> {
 protected:
  // Binds exactly one argument, so each statement passed in must have one placeholder. It writes
  // straight to the table and bypasses the service.
  static void exec(const std::string& sql, const std::string& arg) {
    auto db = server_->app().pool.acquire();
    db->exec(sql, arg);
  }
  // Answers of the lookup and the directory for a set of searches, and the directory's pages.
  std::vector<json> answers() {
    // The answers are gathered in a fixed order, so two calls compare element by element: ten
    // searches with three reads each, then four directory pages, 34 in all. The searches cover
    // names, an encoded "é", phone digits, several words and an e-mail domain.
    std::vector<json> out;
    for (const char* search :
         {"", "a", "marie", "be", "%C3%A9", "6135", "8195", "555%200", "gmail", "o n"}) {
      out.push_back(ok("/api/crm/constituents" + q(office_) + "&search=" + search));
      out.push_back(ok("/api/crm/constituents" + q(other_) + "&search=" + search));
      out.push_back(ok("/api/crm/constituents/list" + q(other_) + "&page=1&search=" + search));
    }
    for (int page = 1; page <= 4; ++page)
      out.push_back(
          ok("/api/crm/constituents/list" + q(office_) + "&page=" + std::to_string(page)));
    return out;
  }
};

TEST_F(ConstituentTexts, StoredTextsFindAndSortLikeFoldingEveryRow) {
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM constituents WHERE folded_text IS NULL OR "
                           "folded_last IS NULL OR folded_first IS NULL"),
            0)
      << "every seeded constituent carries its folded texts";
  // The reference must be taken before any row is changed, while all stored texts are still in
  // place.
  const auto stored = answers();
  // Rows without their stored texts are folded while reading: the same answers whether none,
  // some or all of them are missing, and whichever of the three is missing.
  for (const char* clear : {
           "UPDATE constituents SET folded_last = NULL WHERE seq % 3 = 0 AND organization_id <> ?",
           "UPDATE constituents SET folded_text = NULL, folded_last = NULL, folded_first = NULL "
           "WHERE seq % 2 = 0 AND organization_id <> ?",
           "UPDATE constituents SET folded_first = NULL WHERE seq % 5 = 1 AND organization_id <> ?",
           "UPDATE constituents SET folded_text = NULL, folded_last = NULL, folded_first = NULL "
           "WHERE organization_id <> ?",
       }) {
    // The rounds build on each other, as nothing here puts the texts back. Row 9 loses only
    // folded_last in the first round, row 11 only folded_first in the third, and row 7 keeps all
    // three until the last, so complete, partial and empty rows are read side by side.
    exec(clear, "");
    // Compares the complete answers, order included, so a row that is still found but sorted
    // differently fails too.
    EXPECT_EQ(answers(), stored) << clear;
  }
}

TEST_F(ConstituentTexts, SearchAndOrderFollowEditsOfTheFields) {
  std::string person;
  {
    auto db = server_->app().pool.acquire();
    // Takes the row with the highest seq, so that reaching the top of the directory has to come
    // from the edited name and not from insertion order.
    auto s = db->query("SELECT id FROM constituents WHERE organization_id = ? ORDER BY seq DESC",
                       office_);
    ASSERT_TRUE(s.step());
    person = s.text(0);
  }
  auto found = [&](const std::string& search) {
    return ids(ok("/api/crm/constituents" + q(office_) + "&search=" + search)).count(person) > 0;
  };
  // Reads element 0 of the first page, so the office must have at least one person.
  auto first_in_directory = [&] {
    return ok("/api/crm/constituents/list" + q(office_) + "&page=1")["data"][0]["id"] == person;
  };
  struct Edit {
    std::string sql, search;
    bool first;  // first of the directory afterwards
  };
  // The edits pile up on one person. "Åaberg" folds to "aaberg" and moves them to the top; the
  // next three leave the last name alone, so they stay first; "Zzyzx" then sends them down. The
  // last edit sets the stored texts directly to a word found in no ordinary field, so a match
  // proves that they were used as written and not recomputed.
  for (const auto& e : std::vector<Edit>{
           {"UPDATE constituents SET last_name = '\u00c5aberg' WHERE id = ?", "aaberg", true},
           {"UPDATE constituents SET preferred_name = 'Wombat' WHERE id = ?", "wombat", true},
           {"UPDATE constituents SET email = 'narwhal@example.org' WHERE id = ?", "narwhal", true},
           {"UPDATE constituents SET phone = '(709) 555-0199' WHERE id = ?", "7095550199", true},
           {"UPDATE constituents SET last_name = 'Zzyzx' WHERE id = ?", "zzyzx", false},
           // A writer that keeps the stored texts current itself keeps them.
           {"UPDATE constituents SET first_name = 'Quill', folded_text = 'quokka', "
            "folded_last = '', folded_first = '' WHERE id = ?",
            "quokka", true},
       }) {
    exec(e.sql, person);
    // The search has to follow the edit at once: the row is changed in the database and read
    // through the service with no step between.
    EXPECT_TRUE(found(e.search)) << e.sql;
    EXPECT_EQ(first_in_directory(), e.first) << e.sql;
  }
}

}  // namespace
}  // namespace ombrel::testing
