// Dashboard: channel buckets for every bucket and range, tracked keywords (counting and the
// uniqueness rule), and the open-case breakdowns checked against the office's cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "base/fold.hpp"
#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "store/db.hpp"
#include "store/schema.hpp"
#include "store/text_sql.hpp"
#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// One day in milliseconds, the unit of now_ms() and ms_from_iso().
constexpr int64_t kDay = 86400000;

class Dashboard : public OfficeSuite<Dashboard> {
 protected:
  // Open cases of the office: assignee (or "" for none), age in days, category.
  struct Open {
    std::string assignee;
    // Fractional days: a case opened 36 hours ago has the age 1.5. Tests that need whole days
    // truncate it themselves.
    double age;
    std::string category;
  };
  // Reads the cases straight from the database, so the expected numbers do not depend on the
  // endpoints under test.
  static std::vector<Open> open_cases(const std::string& office) {
    auto db = server_->app().pool.acquire();
    // coalesce turns a missing assignee or category into an empty text, which the tests then group
    // as "unassigned" or "Uncategorized". Rows whose mapped_status is NULL drop out as well,
    // because a comparison with NULL is not true in SQL.
    auto s = db->query(
        "SELECT coalesce(assigned_to_user_id, ''), opened_at, coalesce(category, '') FROM cases "
        "WHERE organization_id = ? AND mapped_status <> 'closed'",
        office);
    std::vector<Open> out;
    // Taken once before the loop, so that all ages are measured against the same instant.
    const int64_t now = now_ms();
    while (s.step())
      out.push_back(
          {s.text(0), static_cast<double>(now - *ms_from_iso(s.text(1))) / kDay, s.text(2)});
    return out;
  }
};

TEST_F(Dashboard, ChannelBucketsCoverTheWindowAndCountEveryInboundCase) {
  // Lower and upper limits, because the number of buckets can depend on today's date when the
  // bucket and the range use different units.
  struct Window {
    std::string bucket, range;
    size_t min_buckets, max_buckets;
  };
  // For day buckets over 8w the window holds seven whole weeks and the current one so far: 49 + 1
  // = 50 days at the start of a week, 49 + 7 = 56 at its end. Seven days can touch one or two
  // calendar weeks or months, hence 1 to 2.
  const std::vector<Window> table = {
      {"day", "7d", 7, 7},   {"week", "8w", 8, 8},    {"month", "6m", 6, 6},
      {"day", "8w", 50, 56}, {"week", "6m", 22, 28},  {"month", "7d", 1, 2},
      {"week", "7d", 1, 2},  {"day", "6m", 150, 185}, {"month", "8w", 2, 3},
  };
  for (const auto& w : table) {
    const std::string tag = w.bucket + "/" + w.range;
    json d = ok("/api/crm/dashboard/channels" + q(office_) + "&bucket=" + w.bucket +
                "&range=" + w.range);
    ASSERT_TRUE(d["buckets"].is_array()) << tag;
    EXPECT_GE(d["buckets"].size(), w.min_buckets) << tag;
    EXPECT_LE(d["buckets"].size(), w.max_buckets) << tag;
    int64_t sum = 0;
    std::set<std::string> labels;
    for (const auto& b : d["buckets"]) {
      EXPECT_FALSE(is_blank(b["label"].get<std::string>())) << tag;
      labels.insert(b["label"].get<std::string>());
      // All five methods must be present in each bucket, also with a count of 0, so the client can
      // read them without checking.
      for (const char* m : {"email", "phone", "walk_in", "mail", "other"}) {
        ASSERT_TRUE(b["counts"][m].is_number_integer()) << tag << " " << m;
        EXPECT_GE(b["counts"][m].get<int64_t>(), 0);
        sum += b["counts"][m].get<int64_t>();
      }
    }
    // The set drops duplicates, so the sizes differ as soon as two buckets share a label.
    EXPECT_EQ(labels.size(), d["buckets"].size()) << tag << ": labels tell periods apart";
    // Everything opened since the window began, cases without a method counted as other.
    const std::string from = d["from"];
    // The times are compared as text. This follows the order of time as long as "from" has the
    // same ISO form as opened_at.
    EXPECT_EQ(sum, server_->count("SELECT COUNT(*) FROM cases WHERE organization_id = '" + office_ +
                                      "' AND opened_at >= ?",
                                  from))
        << tag;
    EXPECT_EQ(d["total"], sum) << tag;
    // The window is the current period and the ones before it.
    const int64_t span = now_ms() - *ms_from_iso(from);
    // 184 days is the longest run of six calendar months, for example July to December: 31 + 31 +
    // 30 + 31 + 30 + 31.
    const int64_t days = w.range == "7d" ? 7 : w.range == "8w" ? 56 : 184;
    // For 8w the span must lie between 49 and 56 days: seven whole weeks and the part of the
    // current week that has passed.
    EXPECT_LE(span, days * kDay) << tag;
    EXPECT_GE(span, (days - (w.range == "6m" ? 31 : 7)) * kDay) << tag;
  }
  // The client's defaults when nothing is named; wrong values are refused.
  EXPECT_EQ(ok("/api/crm/dashboard/channels" + q(office_))["buckets"].size(), 8u);
  // "8W" is refused although "8w" is valid, so the letter case of these values matters.
  for (std::string bad : {"&bucket=year", "&range=1y", "&bucket=week&range=8W"})
    EXPECT_EQ(client_->get("/api/crm/dashboard/channels" + q(office_) + bad).status, 400) << bad;
}

TEST_F(Dashboard, KeywordsCountOccurrencesInTitlesAndDescriptions) {
  // A fresh term appears twice in a new case's description and once in its title.
  Reply added =
      client_->post("/api/crm/dashboard/keywords" + q(office_), json{{"term", "  Quokka  "}});
  ASSERT_EQ(added.status, 201) << added.body;
  // The term was sent with blanks around it and must come back trimmed, with its capital letter
  // kept.
  EXPECT_EQ(added.data()["term"], "Quokka");
  // A new case needs a constituent of the same office. Which one makes no difference here, so the
  // first row is taken.
  std::string person;
  {
    auto db = server_->app().pool.acquire();
    auto s = db->query("SELECT id FROM constituents WHERE organization_id = ?", office_);
    ASSERT_TRUE(s.step());
    person = s.text(0);
  }
  ASSERT_EQ(client_
                ->post("/api/crm/cases" + q(office_),
                       json{{"title", "Quokka permit"},
                            {"summary", "The qu\xC3\xB3kka sanctuary and a QUOKKA export."},
                            {"contactMethod", "email"},
                            {"constituentId", person}})
                .status,
            201);
  for (std::string range : {"7d", "8w", "6m"}) {
    json terms = ok("/api/crm/dashboard/keywords" + q(office_) + "&range=" + range)["terms"];
    bool seen = false;
    for (const auto& t : terms) {
      EXPECT_TRUE(t["id"].is_string());
      EXPECT_FALSE(t["series"].empty());
      EXPECT_TRUE(t["delta"].is_number());
      int64_t sum = 0;
      for (const auto& n : t["series"]) sum += n.get<int64_t>();
      // Holds for every tracked term in the answer, not just the new one: the total must be the
      // sum of the periods shown.
      EXPECT_EQ(t["count"], sum) << t["term"];
      if (t["term"] == "Quokka") {
        seen = true;
        // One in the title and two in the description, where the accented and the upper-case
        // spelling both count.
        EXPECT_EQ(t["count"], 3) << range;
        EXPECT_EQ(t["series"].back(), 3) << range << ": opened in the current period";
        // The term was in no earlier case, so there is nothing to subtract from the 3.
        EXPECT_EQ(t["delta"], 3) << range;
        EXPECT_FALSE(is_blank(t["comparison"].get<std::string>()));
      }
    }
    EXPECT_TRUE(seen) << range;
    // The range also fixes the unit of the series: 7 days, 8 weeks or 6 months.
    EXPECT_EQ(terms[0]["series"].size(), range == "7d" ? 7u : range == "8w" ? 8u : 6u);
  }
  // Another office tracks its own terms.
  const json theirs = ok("/api/crm/dashboard/keywords" + q(other_) + "&range=8w")["terms"];
  for (const auto& t : theirs) EXPECT_NE(t["term"], "Quokka");

  struct Post {
    std::string body;
    int status;
  };
  const int64_t before = server_->count("SELECT COUNT(*) FROM keywords");
  for (const auto& tc : std::vector<Post>{
           {R"({"term":"quokka"})", 409},
           {R"({"term":"QU\u00d3KKA"})", 409},  // letter case and accents alike
           {R"({"term":"   "})", 422},
           {R"({})", 422},
           {R"({"term": 7})", 400},
           {"{\"term\":\"" + std::string(81, 'k') + "\"}", 422},
           {"nonsense", 400},
       }) {
    Reply r = client_->post("/api/crm/dashboard/keywords" + q(office_), tc.body);
    EXPECT_EQ(r.status, tc.status) << tc.body << " " << r.body;
  }
  // Neither the duplicates nor the invalid terms may leave a row behind.
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM keywords"), before);
  // The same term is free in another office.
  EXPECT_EQ(
      client_->post("/api/crm/dashboard/keywords" + q(other_), json{{"term", "quokka"}}).status,
      201);
}

TEST_F(Dashboard, OpenCaseBreakdownsAgreeWithTheCases) {
  const auto open = open_cases(office_);
  ASSERT_FALSE(open.empty());

  json age = ok("/api/crm/dashboard/open-by-age" + q(office_));
  EXPECT_EQ(age["openTotal"], static_cast<int64_t>(open.size()));
  std::map<std::string, int64_t> expected_age;
  for (const auto& o : open) {
    // The cast drops the fraction, so a case aged 6.9 days is still under 7 and one aged 30.9 days
    // falls into d7_30.
    const auto days = static_cast<int64_t>(o.age);
    expected_age[days < 7 ? "under_7" : days <= 30 ? "d7_30" : days <= 90 ? "d31_90" : "over_90"]++;
  }
  ASSERT_EQ(age["buckets"].size(), 4u);
  // Buckets without a case are still listed. For them operator[] supplies the expected 0.
  for (const auto& b : age["buckets"]) EXPECT_EQ(b["count"], expected_age[b["id"]]) << b["id"];

  json issues = ok("/api/crm/dashboard/open-by-issue" + q(office_))["issues"];
  std::map<std::string, int64_t> expected_issue;
  for (const auto& o : open) expected_issue[o.category.empty() ? "Uncategorized" : o.category]++;
  // Must come before the loop, because looking up an unexpected label there would add it to
  // expected_issue and hide the difference in size.
  ASSERT_EQ(issues.size(), expected_issue.size());
  // The largest value there is, so the first row passes the order check.
  int64_t previous = INT64_MAX;
  for (const auto& i : issues) {
    EXPECT_EQ(i["count"], expected_issue[i["label"]]) << i["label"];
    EXPECT_LE(i["count"].get<int64_t>(), previous) << "largest first";
    previous = i["count"];
  }

  json staff = ok("/api/crm/dashboard/open-by-staffer" + q(office_))["staff"];
  std::map<std::string, std::vector<double>> ages;
  // Cases without an assignee are gathered under the id "unassigned", which the answer uses for
  // their row.
  for (const auto& o : open) ages[o.assignee.empty() ? "unassigned" : o.assignee].push_back(o.age);
  int64_t listed = 0;
  std::set<std::string> ids;
  for (const auto& s : staff) {
    const std::string id = s["id"];
    // insert() reports false for an id it already holds, so a person listed twice fails here.
    EXPECT_TRUE(ids.insert(id).second);
    EXPECT_FALSE(is_blank(s["name"].get<std::string>()));
    // Creates an empty list for a member without open cases, which makes the expected count 0.
    auto& a = ages[id];
    EXPECT_EQ(s["open"], static_cast<int64_t>(a.size())) << id;
    listed += s["open"].get<int64_t>();
    // With no ages there is no median, and the index a.size() / 2 - 1 below would wrap around.
    if (a.empty()) continue;
    std::sort(a.begin(), a.end());
    // Ages 2, 10 and 40 give 10. For 2, 10, 40 and 50 it is the mean of the middle two, (10 + 40)
    // / 2 = 25. The list must be sorted first.
    const double median =
        a.size() % 2 ? a[a.size() / 2] : (a[a.size() / 2 - 1] + a[a.size() / 2]) / 2;
    // The ages were taken shortly before the service computed its own. The tolerance of 0.1 day,
    // 2.4 hours, covers the time between.
    EXPECT_NEAR(s["medianAgeDays"].get<double>(), median, 0.1) << id;
    // Uses the fractional age, unlike the age buckets: a case aged 30.5 days is older than 30 here
    // but still belongs to d7_30 there.
    EXPECT_EQ(s["olderThan30"], std::count_if(a.begin(), a.end(), [](double d) { return d > 30; }))
        << id;
  }
  // Catches an assignee missing from the list, whose cases would be absent from the sum.
  EXPECT_EQ(listed, static_cast<int64_t>(open.size()));
  for (size_t i = 1; i < staff.size(); ++i)
    EXPECT_GE(staff[i - 1]["open"].get<int64_t>(), staff[i]["open"].get<int64_t>())
        << "most open cases first";
  EXPECT_TRUE(ids.count(server_->user("priya.singh@ombrel.test"))) << "every member has a row";
}

TEST_F(Dashboard, EveryPanelNeedsASessionAndMembership) {
  Client anonymous(*server_);
  Client julien(*server_);
  ASSERT_EQ(julien.sign_in("julien.tremblay@ombrel.test"), 200);
  for (std::string panel :
       {"channels", "keywords", "open-by-age", "open-by-issue", "open-by-staffer"}) {
    const std::string path = "/api/crm/dashboard/" + panel + q(office_);
    EXPECT_EQ(anonymous.get(path).status, 401) << panel;
    EXPECT_EQ(julien.get(path).status, 403) << panel;
  }
  // Adding a term is refused as well, so the check covers writing and not just reading.
  EXPECT_EQ(julien.post("/api/crm/dashboard/keywords" + q(office_), json{{"term", "x"}}).status,
            403);
  // Julien's own office answers without numbers of this one.
  const auto theirs = open_cases(other_);
  EXPECT_EQ(julien.get("/api/crm/dashboard/open-by-age" + q(other_)).data()["openTotal"],
            static_cast<int64_t>(theirs.size()));
}

// The folded case texts stored for the keyword counts: written with every case, cleared by
// any other change of title or description, filled in when an older database is migrated.
class KeywordTexts : public OfficeSuite<KeywordTexts> {
 protected:
  // The terms of every range, keyed by range and term.
  std::map<std::string, json> answers() {
    // Keys look like "7d permit". A range contains no blank, so two different pairs can't give the
    // same key.
    std::map<std::string, json> out;
    for (std::string range : {"7d", "8w", "6m"}) {
      Reply r = client_->get("/api/crm/dashboard/keywords" + q(office_) + "&range=" + range);
      EXPECT_EQ(r.status, 200) << r.body;
      const json d = r.data();
      for (const auto& t : d["terms"]) out[range + " " + t["term"].get<std::string>()] = t;
    }
    return out;
  }
  // Asks for all ranges again on each call, so it sees the latest edit. For a term that is not
  // tracked the lookup yields null and the conversion throws, so the test fails and does not count
  // 0.
  int64_t count_of(const std::string& term, const std::string& range) {
    return answers()[range + " " + term]["count"].get<int64_t>();
  }
  // Changes the database without going through the service, so what happens to folded_text is left
  // to the statement itself and the triggers.
  static void exec(const std::string& sql, const std::string& arg) {
    auto db = server_->app().pool.acquire();
    db->exec(sql, arg);
  }
};

TEST_F(KeywordTexts, StoredTextsCountLikeFoldingEveryCase) {
  // Terms that occur in the seeded texts, with accents, overlapping and across the joint of
  // title and description.
  for (std::string term : {"permit", "\u00c9t\u00e9", "aa", "e o", "the office", "zzqx"})
    ASSERT_EQ(
        client_->post("/api/crm/dashboard/keywords" + q(office_), "{\"term\":\"" + term + "\"}")
            .status,
        201)
        << term;
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM cases WHERE folded_text IS NULL"), 0)
      << "every seeded case carries its folded text";
  const auto stored = answers();
  // Makes sure that some term occurs at all. Otherwise the comparison at the end could succeed on
  // nothing but zeros.
  int64_t found = 0;
  for (const auto& [key, t] : stored) found += t["count"].get<int64_t>();
  EXPECT_GT(found, 0);
  // Without any stored text every case is folded while reading: the same answers.
  exec("UPDATE cases SET folded_text = NULL WHERE organization_id = ?", office_);
  // Compares the complete answers, including series and delta, for each range and term.
  EXPECT_EQ(answers(), stored);
}

TEST_F(KeywordTexts, CountsFollowEditsOfTitlesAndDescriptions) {
  ASSERT_EQ(
      client_->post("/api/crm/dashboard/keywords" + q(office_), json{{"term", "Wombat"}}).status,
      201);
  std::string person;
  {
    auto db = server_->app().pool.acquire();
    auto s = db->query("SELECT id FROM constituents WHERE organization_id = ?", office_);
    ASSERT_TRUE(s.step());
    person = s.text(0);
  }
  Reply created = client_->post("/api/crm/cases" + q(office_),
                                json{{"title", "W\u00f6mbat crossing"},
                                     {"summary", "A wombat, then another WOMBAT."},
                                     {"contactMethod", "phone"},
                                     {"constituentId", person}});
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.data()["id"];
  EXPECT_EQ(count_of("Wombat", "7d"), 3);
  // The stored form is the title, one blank and the description, in lower case and without
  // accents. Punctuation stays.
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM cases WHERE id = ? AND folded_text = "
                           "'wombat crossing a wombat, then another wombat.'",
                           id),
            1);

  struct Edit {
    std::string sql;
    int64_t count;
  };
  // The edits build on each other in one row. Without the title's match 2 are left, and without
  // the description 0. "wombatwombat" then gives 2, and the prefix on the title makes it 3
  // although no blank follows it, so matches need not be whole words.
  for (const auto& e : std::vector<Edit>{
           {"UPDATE cases SET title = 'Bridge repair' WHERE id = ?", 2},
           {"UPDATE cases SET summary = NULL WHERE id = ?", 0},
           {"UPDATE cases SET summary = 'wombatwombat' WHERE id = ?", 2},
           {"UPDATE cases SET title = 'WOMBAT' || title WHERE id = ?", 3},
           // A writer that keeps the folded text current itself keeps it.
           {"UPDATE cases SET title = 'Narwhal', summary = 'narwhal', "
            "folded_text = 'narwhal wombat' WHERE id = ?",
            1},
       }) {
    exec(e.sql, id);
    EXPECT_EQ(count_of("Wombat", "7d"), e.count) << e.sql;
    // The case was opened just now, so it lies in the shortest and the longest range alike.
    EXPECT_EQ(count_of("Wombat", "6m"), e.count) << e.sql;
  }
  // A term added after the cases were written counts them too.
  ASSERT_EQ(
      client_->post("/api/crm/dashboard/keywords" + q(office_), json{{"term", "NARWHAL"}}).status,
      201);
  // Title and description both contain the word, but the stored folded text has it once. The count
  // of 1 shows that the stored text is what gets searched.
  EXPECT_EQ(count_of("NARWHAL", "8w"), 1);
}

TEST_F(KeywordTexts, MigratingAnOlderDatabaseFillsTheFoldedTexts) {
  const auto path = server_->dir() / "older.db";
  {
    auto db = server_->app().pool.acquire();
    // Writes a copy of the live database to a new file, so stripping and migrating it does not
    // disturb the server that the suite shares.
    db->exec("VACUUM INTO ?", path.string());
  }
  {
    // The database as the previous schema left it.
    Connection c(path.string());
    // Indexes and triggers go first, because SQLite refuses to drop a column they still use.
    // Setting user_version to 1 makes migrate() treat the file as one of the older schema.
    c.exec_script(
        "DROP INDEX constituents_org_search; "
        "DROP TRIGGER cases_folded_text_stale; DROP INDEX cases_org_opened_method; "
        "DROP INDEX cases_org_opened_text; DROP INDEX cases_org_open_board; "
        "ALTER TABLE cases DROP COLUMN folded_text; DROP TRIGGER constituents_folded_stale; "
        "DROP INDEX constituents_org_folded_name; ALTER TABLE constituents DROP COLUMN "
        "folded_text; ALTER TABLE constituents DROP COLUMN folded_last; ALTER TABLE "
        "constituents DROP COLUMN folded_first; PRAGMA user_version = 1;");
  }
  // Opened after the block above has closed its own connection, so the migration starts from the
  // file as it was left.
  Connection c(path.string());
  migrate(c);
  {
    auto s = c.query("PRAGMA user_version");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.int64(0), kSchemaVersion);
  }
  int64_t cases = 0;
  auto s = c.query("SELECT title, summary, folded_text FROM cases");
  while (s.step()) {
    ++cases;
    const auto summary = s.opt_text(1);
    // Folds each row afresh and compares. A column left NULL by the migration would not be equal
    // to the folded text.
    EXPECT_EQ(s.opt_text(2), case_folded_text(s.text(0), summary)) << s.text(0);
  }
  // Guards against an empty copy, for which the loop above would have checked nothing.
  EXPECT_GT(cases, 100);
  {
    auto k = c.query(
        "SELECT first_name, last_name, preferred_name, email, phone, folded_text, folded_last, "
        "folded_first FROM constituents");
    int64_t people = 0;
    while (k.step()) {
      ++people;
      // Owns the five texts in the order of the SELECT. The views made below point into it, so it
      // must live until the row has been compared.
      std::vector<std::optional<std::string>> f;
      for (int col = 0; col < 5; ++col) f.push_back(k.opt_text(col));
      // Passes a NULL column on as "no value", which keeps it distinct from an empty text.
      auto view = [&](int col) -> std::optional<std::string_view> {
        if (!f[col]) return std::nullopt;
        return std::string_view(*f[col]);
      };
      EXPECT_EQ(k.opt_text(5),
                constituent_folded_text({view(2), view(0), view(1), view(3), view(4)}));
      // A person without a last name must have the folded form of an empty text here, not NULL.
      EXPECT_EQ(k.opt_text(6), fold_text(k.opt_text(1).value_or("")));
      EXPECT_EQ(k.opt_text(7), fold_text(k.opt_text(0).value_or("")));
    }
    EXPECT_GT(people, 10);
  }
  {
    // These were dropped above. Finding all five again shows that the migration also rebuilds
    // indexes and the trigger, not just the columns.
    auto t = c.query(
        "SELECT COUNT(*) FROM sqlite_master WHERE name IN ("
        "'cases_folded_text_stale', 'cases_org_opened_method', "
        "'cases_org_opened_text', 'cases_org_open_board', 'constituents_org_search')");
    ASSERT_TRUE(t.step());
    EXPECT_EQ(t.int64(0), 5);
  }
  // Edits after the migration are followed as well.
  c.exec("UPDATE cases SET title = 'Changed' WHERE seq = (SELECT MIN(seq) FROM cases)");
  auto n =
      c.query("SELECT folded_text IS NULL FROM cases WHERE seq = (SELECT MIN(seq) FROM cases)");
  ASSERT_TRUE(n.step());
  // NULL means the recreated trigger cleared the text that no longer matches the title.
  EXPECT_EQ(n.int64(0), 1);
}

}  // namespace
}  // namespace ombrel::testing
