// Dashboard: channel buckets for every bucket and range, tracked keywords (counting and the
// uniqueness rule), and the open-case breakdowns checked against the office's cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "test_support.hpp"
#include "util.hpp"

namespace ombrel::testing {
namespace {

constexpr int64_t kDay = 86400000;

class Dashboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer("small");
    office_ = server_->org("northfield");
    other_ = server_->org("val-des-pins");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    client_ = std::make_unique<Client>(*server_);
    ASSERT_EQ(client_->sign_in("maya.chen@ombrel.test"), 200);
  }
  json ok(const std::string& path) {
    Reply r = client_->get(path);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return r.data();
  }
  // Open cases of the office: assignee (or "" for none), age in days, category.
  struct Open {
    std::string assignee;
    double age;
    std::string category;
  };
  static std::vector<Open> open_cases(const std::string& office) {
    auto db = server_->app().pool.acquire();
    auto s = db->query(
        "SELECT coalesce(assigned_to_user_id, ''), opened_at, coalesce(category, '') FROM cases "
        "WHERE organization_id = ? AND mapped_status <> 'closed'",
        office);
    std::vector<Open> out;
    const int64_t now = now_ms();
    while (s.step())
      out.push_back(
          {s.text(0), static_cast<double>(now - *ms_from_iso(s.text(1))) / kDay, s.text(2)});
    return out;
  }
  static TestServer* server_;
  static std::string office_, other_;
  std::unique_ptr<Client> client_;
};
TestServer* Dashboard::server_ = nullptr;
std::string Dashboard::office_, Dashboard::other_;

TEST_F(Dashboard, ChannelBucketsCoverTheWindowAndCountEveryInboundCase) {
  struct Window {
    std::string bucket, range;
    size_t min_buckets, max_buckets;
  };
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
      for (const char* m : {"email", "phone", "walk_in", "mail", "other"}) {
        ASSERT_TRUE(b["counts"][m].is_number_integer()) << tag << " " << m;
        EXPECT_GE(b["counts"][m].get<int64_t>(), 0);
        sum += b["counts"][m].get<int64_t>();
      }
    }
    EXPECT_EQ(labels.size(), d["buckets"].size()) << tag << ": labels tell periods apart";
    // Everything opened since the window began, cases without a method counted as other.
    const std::string from = d["from"];
    EXPECT_EQ(sum, server_->count("SELECT COUNT(*) FROM cases WHERE organization_id = '" + office_ +
                                      "' AND opened_at >= ?",
                                  from))
        << tag;
    EXPECT_EQ(d["total"], sum) << tag;
    // The window is the current period and the ones before it.
    const int64_t span = now_ms() - *ms_from_iso(from);
    const int64_t days = w.range == "7d" ? 7 : w.range == "8w" ? 56 : 184;
    EXPECT_LE(span, days * kDay) << tag;
    EXPECT_GE(span, (days - (w.range == "6m" ? 31 : 7)) * kDay) << tag;
  }
  // The client's defaults when nothing is named; wrong values are refused.
  EXPECT_EQ(ok("/api/crm/dashboard/channels" + q(office_))["buckets"].size(), 8u);
  for (std::string bad : {"&bucket=year", "&range=1y", "&bucket=week&range=8W"})
    EXPECT_EQ(client_->get("/api/crm/dashboard/channels" + q(office_) + bad).status, 400) << bad;
}

TEST_F(Dashboard, KeywordsCountOccurrencesInTitlesAndDescriptions) {
  // A fresh term appears twice in a new case's description and once in its title.
  Reply added =
      client_->post("/api/crm/dashboard/keywords" + q(office_), json{{"term", "  Quokka  "}});
  ASSERT_EQ(added.status, 201) << added.body;
  EXPECT_EQ(added.data()["term"], "Quokka");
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
      EXPECT_EQ(t["count"], sum) << t["term"];
      if (t["term"] == "Quokka") {
        seen = true;
        EXPECT_EQ(t["count"], 3) << range;
        EXPECT_EQ(t["series"].back(), 3) << range << ": opened in the current period";
        EXPECT_EQ(t["delta"], 3) << range;
        EXPECT_FALSE(is_blank(t["comparison"].get<std::string>()));
      }
    }
    EXPECT_TRUE(seen) << range;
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
    const auto days = static_cast<int64_t>(o.age);
    expected_age[days < 7 ? "under_7" : days <= 30 ? "d7_30" : days <= 90 ? "d31_90" : "over_90"]++;
  }
  ASSERT_EQ(age["buckets"].size(), 4u);
  for (const auto& b : age["buckets"]) EXPECT_EQ(b["count"], expected_age[b["id"]]) << b["id"];

  json issues = ok("/api/crm/dashboard/open-by-issue" + q(office_))["issues"];
  std::map<std::string, int64_t> expected_issue;
  for (const auto& o : open) expected_issue[o.category.empty() ? "Uncategorized" : o.category]++;
  ASSERT_EQ(issues.size(), expected_issue.size());
  int64_t previous = INT64_MAX;
  for (const auto& i : issues) {
    EXPECT_EQ(i["count"], expected_issue[i["label"]]) << i["label"];
    EXPECT_LE(i["count"].get<int64_t>(), previous) << "largest first";
    previous = i["count"];
  }

  json staff = ok("/api/crm/dashboard/open-by-staffer" + q(office_))["staff"];
  std::map<std::string, std::vector<double>> ages;
  for (const auto& o : open) ages[o.assignee.empty() ? "unassigned" : o.assignee].push_back(o.age);
  int64_t listed = 0;
  std::set<std::string> ids;
  for (const auto& s : staff) {
    const std::string id = s["id"];
    EXPECT_TRUE(ids.insert(id).second);
    EXPECT_FALSE(is_blank(s["name"].get<std::string>()));
    auto& a = ages[id];
    EXPECT_EQ(s["open"], static_cast<int64_t>(a.size())) << id;
    listed += s["open"].get<int64_t>();
    if (a.empty()) continue;
    std::sort(a.begin(), a.end());
    const double median =
        a.size() % 2 ? a[a.size() / 2] : (a[a.size() / 2 - 1] + a[a.size() / 2]) / 2;
    EXPECT_NEAR(s["medianAgeDays"].get<double>(), median, 0.1) << id;
    EXPECT_EQ(s["olderThan30"], std::count_if(a.begin(), a.end(), [](double d) { return d > 30; }))
        << id;
  }
  EXPECT_EQ(listed, static_cast<int64_t>(open.size()));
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
  EXPECT_EQ(julien.post("/api/crm/dashboard/keywords" + q(office_), json{{"term", "x"}}).status,
            403);
  // Julien's own office answers without numbers of this one.
  const auto theirs = open_cases(other_);
  EXPECT_EQ(julien.get("/api/crm/dashboard/open-by-age" + q(other_)).data()["openTotal"],
            static_cast<int64_t>(theirs.size()));
}

}  // namespace
}  // namespace ombrel::testing
