// Case search with highlight ranges, and similar-case suggestions.
#include <gtest/gtest.h>

#include <set>

#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// Creates cases through the API and checks what search and suggestions return for them. Each test
// has its own seeded server, and invented words such as "glorptastic" keep seeded cases out of the
// exact comparisons. create fills in the members a test does not care about, search returns the
// parsed hits, and hit picks one of them by id. The last test goes further and compares the answer
// with a ranked query run directly on the database.
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TestServer>("small");
    office_ = server_->org("northfield");
    client_ = std::make_unique<Client>(*server_);
    ASSERT_EQ(client_->sign_in("maya.chen@ombrel.test"), 200);
  }
  std::string create(const json& fields) {
    json body = {{"contactMethod", "email"},
                 {"constituent", {{"firstName", "Lou"}, {"lastName", "Ng"}}}};
    // Members in fields replace the defaults, so a contactMethod of "phone" overrides "email". A
    // nested object is replaced whole, not merged.
    body.update(fields);
    Reply r = client_->post("/api/crm/cases" + q(office_), body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.data().value("id", "");
  }
  // The query goes into the URL as it stands. Callers must percent-encode special characters, and
  // may append further parameters, as in "glorptastic&view=phone".
  json search(const std::string& query) {
    Reply r = client_->get("/api/crm/search/cases" + q(office_) + "&q=" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.data();
  }
  // Returns a pointer into hits, so the caller must keep that JSON in a variable for as long as it
  // uses the result; a temporary passed here would leave it dangling.
  const json* hit(const json& hits, const std::string& id) {
    for (const auto& h : hits)
      if (h["id"] == id) return &h;
    return nullptr;
  }
  std::unique_ptr<TestServer> server_;
  std::string office_;
  std::unique_ptr<Client> client_;
};

// Offsets are UTF-16 code units into the title and the snippet, so accents and characters
// outside the basic plane must not shift them.
TEST_F(Search, HighlightsAreUtf16RangesOfTheShownTexts) {
  struct Case {
    std::string title, query, marked;
  };
  // The third title tells the ways of counting apart. Each pin takes two UTF-16 units, so
  // "wombatry" starts at 13 and ends at 21; counted in UTF-8 bytes it would start at 17, and in
  // code points at 11. The fourth row also shows that a query without the accent finds and marks
  // the accented word.
  const std::vector<Case> table = {
      {"Zanzibarite visa refused", "zanzibarite", "Zanzibarite"},
      {"Prestation d'invalidité: quokkanium refusé", "quokkanium", "quokkanium"},
      {"\xF0\x9F\x93\x8C Urgent \xF0\x9F\x93\x8C wombatry renewal", "wombatry", "wombatry"},
      {"Élodie's éclairwave pension", "eclairwave", "éclairwave"},
      {"Flurbish flurbishment", "flurbish", "Flurbish"},
  };
  for (const auto& tc : table) {
    const std::string id = create({{"title", tc.title}});
    json hits = search(tc.query);
    const json* h = hit(hits, id);
    ASSERT_NE(h, nullptr) << tc.title;
    // Ends the test on an empty list, because the first range is read by index below.
    ASSERT_FALSE((*h)["highlights"]["title"].empty()) << tc.title;
    // Every range must begin like the marked word, but only the first five bytes are compared. In
    // "Flurbish flurbishment" the query also matches the longer word as a prefix, and its range
    // need not equal "Flurbish".
    for (const auto& r : (*h)["highlights"]["title"])
      EXPECT_EQ(ascii_lower(utf16_slice(tc.title, r["start"], r["end"])).substr(0, 5),
                ascii_lower(tc.marked).substr(0, 5))
          << tc.title;
    // The first range must cover the marked word exactly, with its original letter case and
    // accent.
    EXPECT_EQ(utf16_slice(tc.title, (*h)["highlights"]["title"][0]["start"],
                          (*h)["highlights"]["title"][0]["end"]),
              tc.marked);
  }
}

TEST_F(Search, SnippetIsCutAroundTheMatch) {
  std::string summary;
  // Puts 840 characters (30 times 28) ahead of the match, so a snippet cut from the start of the
  // text could not contain it.
  for (int i = 0; i < 30; ++i) summary += "Lorem ipsum dolor sit amet. ";
  // The accented letters and the house stand just before the word looked for, so offsets counted
  // in bytes or code points would miss it.
  summary += "The Ærøskøbing \xF0\x9F\x8F\xA0 bureau lost the documents. ";
  for (int i = 0; i < 30; ++i) summary += "Consectetur adipiscing elit. ";
  const std::string id = create({{"title", "Lost documents"}, {"summary", summary}});
  const json* h = nullptr;
  json hits = search("bureau");
  h = hit(hits, id);
  ASSERT_NE(h, nullptr);
  const std::string snippet = (*h)["snippet"];
  EXPECT_LT(code_points(snippet), 200u);
  // The search from position 0 makes this a prefix test. The ellipsis is part of the snippet sent,
  // so the ranges checked below have to count it.
  EXPECT_EQ(snippet.rfind("\xE2\x80\xA6", 0), 0u) << "starts with an ellipsis: " << snippet;
  EXPECT_EQ(trim(snippet), snippet);
  // The word occurs once in the summary, so a second range would be wrong.
  ASSERT_EQ((*h)["highlights"]["snippet"].size(), 1u);
  const auto& r = (*h)["highlights"]["snippet"][0];
  EXPECT_EQ(utf16_slice(snippet, r["start"], r["end"]), "bureau");
  // The ranges over the whole summary point at the same word.
  const auto& s = (*h)["highlights"]["description"][0];
  EXPECT_EQ(utf16_slice(summary, s["start"], s["end"]), "bureau");
  // The summary built above ends in a space, which is trimmed when stored. Nothing is cut at the
  // front, so the ranges fit both the trimmed and the untrimmed text.
  EXPECT_EQ((*h)["summary"], trim(summary));
}

TEST_F(Search, ViewsNarrowTheHits) {
  const std::string me = server_->user("maya.chen@ombrel.test");
  const std::string marc = server_->user("marc.gagnon@ombrel.test");
  const std::string mine = create({{"title", "Glorptastic file one"}, {"assignedToUserId", me}});
  const std::string theirs = create(
      {{"title", "Glorptastic file two"}, {"assignedToUserId", marc}, {"contactMethod", "phone"}});
  const std::string nobody = create({{"title", "Glorptastic file three"}});
  const std::string closed = create({{"title", "Glorptastic file four"}, {"assignedToUserId", me}});
  ASSERT_EQ(
      client_->patch("/api/crm/cases/" + closed + q(office_), json{{"status", "closed"}}).status,
      200);
  struct Case {
    std::string params;
    std::set<std::string> expected;
  };
  // The views on open work leave out the closed case, but the email view and the plain search keep
  // it, so a contact method does not imply open. The only phone case is the second, which makes
  // each expected set differ from the others.
  const std::vector<Case> table = {
      {"&view=all_open", {mine, theirs, nobody}},
      {"&view=my_queue&assignee=" + me, {mine}},
      {"&view=unassigned&assignee=unassigned", {nobody}},
      {"&view=phone&contactMethod=phone", {theirs}},
      {"&view=email&contactMethod=email", {mine, nobody, closed}},
      {"", {mine, theirs, nobody, closed}},
  };
  for (const auto& tc : table) {
    // A set, because this test is about which cases come back and not their order.
    std::set<std::string> got;
    for (const auto& h : search("glorptastic" + tc.params)) got.insert(h["id"]);
    EXPECT_EQ(got, tc.expected) << tc.params;
  }
  // An empty query gives an empty list with status 200, not every case in the office.
  EXPECT_TRUE(search("").empty());
  // Decoded, this is a quote, two brackets and a star. With no word to look for, the answer is an
  // empty list and not a failed request.
  EXPECT_TRUE(search("%22%28%29*").empty()) << "query syntax characters are only text";
  // Prefixes match; other offices' cases never do.
  EXPECT_EQ(search("glorpt").size(), 4u);
  Client julien(*server_);
  ASSERT_EQ(julien.sign_in("julien.tremblay@ombrel.test"), 200);
  EXPECT_TRUE(
      julien.get("/api/crm/search/cases" + q(server_->org("val-des-pins")) + "&q=glorptastic")
          .data()
          .empty());
}

TEST_F(Search, SuggestionsComeFromClosedCasesOfTheOffice) {
  // Two closed cases about the same thing, one open one, and the same closed case in the other
  // office; each closed case names the contact it was handled with.
  const std::string other = server_->org("val-des-pins");
  auto create_in = [&](const std::string& office, const char* title) {
    json body = {{"title", title},
                 {"category", "Frobnication"},
                 {"contactMethod", "email"},
                 {"constituent", {{"firstName", "Lou"}, {"lastName", "Ng"}}}};
    Reply r = client_->post("/api/crm/cases" + q(office), body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.data().value("id", "");
  };
  // A single interaction both names the contact and closes the case, which ties the two together
  // for the suggestions. A failed ASSERT in here leaves only the lambda, and the test goes on.
  auto close_with = [&](const std::string& office, const std::string& id, const char* contact) {
    ASSERT_EQ(client_
                  ->post("/api/crm/cases/" + id + "/interactions" + q(office),
                         json{{"type", "email"},
                              {"body", "Wrote to them about it."},
                              {"externalContactName", contact},
                              {"status", "closed"}})
                  .status,
              201);
  };
  std::vector<std::string> closed;
  for (const char* title : {"Frobnicator glimmerwick denied", "Frobnicator glimmerwick appeal"}) {
    closed.push_back(create_in(office_, title));
    close_with(office_, closed.back(), "Nadia Local");
  }
  // Has the same title as the first local case, so only its office can keep it out of the
  // suggestions.
  const std::string elsewhere = create_in(other, "Frobnicator glimmerwick denied");
  close_with(other, elsewhere, "Zed Elsewhere");
  // Makes sure the case is closed; if it were still open, its absence below would say nothing
  // about offices.
  ASSERT_EQ(client_->get("/api/crm/cases/" + elsewhere + q(other)).data()["case"]["status"],
            "closed");
  // Shares the words and category of the closed cases, so only its status can keep it out.
  const std::string open =
      create({{"title", "Frobnicator glimmerwick question"}, {"category", "Frobnication"}});
  Reply r = client_->post(
      "/api/crm/cases/suggestions" + q(office_),
      json{{"title", "Frobnicator glimmerwick missing"}, {"category", "Frobnication"}});
  ASSERT_EQ(r.status, 200);
  json similar = r.data()["similarCases"];
  std::set<std::string> ids;
  // Starts above the highest similarity allowed, 1, so the first entry always passes the order
  // check.
  double last = 2;
  for (const auto& s : similar) {
    ids.insert(s["caseId"]);
    EXPECT_EQ(s["status"], "closed");
    EXPECT_EQ(s["externalContactName"], "Nadia Local");
    EXPECT_GT(s["similarity"].get<double>(), 0);
    EXPECT_LE(s["similarity"].get<double>(), 1);
    EXPECT_LE(s["similarity"].get<double>(), last) << "best first";
    last = s["similarity"];
  }
  EXPECT_EQ(ids, std::set<std::string>(closed.begin(), closed.end()))
      << "neither the open case nor the other office's case";
  // The advice counts this office's matches only: closed the day they were opened, both by the
  // same contact.
  EXPECT_EQ(r.data()["suggestion"],
            "Similar cases in this office were closed in about 1 day. Nadia Local handled 2 of "
            "the 2 closest matches; start there.");

  // Asked from the other office, only its own case comes back.
  json there = client_
                   ->post("/api/crm/cases/suggestions" + q(other),
                          json{{"title", "Frobnicator glimmerwick"}})
                   .data();
  // This request gives only a title, so a category is not required to find a match.
  ASSERT_EQ(there["similarCases"].size(), 1u) << there.dump();
  EXPECT_EQ(there["similarCases"][0]["caseId"], elsewhere);
  EXPECT_EQ(there["similarCases"][0]["externalContactName"], "Zed Elsewhere");

  // For an existing case, the case itself is left out.
  json for_case =
      client_->post("/api/crm/cases/suggestions" + q(office_), json{{"caseId", closed[0]}})
          .data()["similarCases"];
  for (const auto& s : for_case) EXPECT_NE(s["caseId"], closed[0]);
  // The loop above would also pass on an empty list. Finding the other closed case shows that the
  // list was filled from the stored case, as the request gives nothing but an id.
  bool sibling = false;
  for (const auto& s : for_case) sibling |= s["caseId"] == closed[1];
  EXPECT_TRUE(sibling);

  // An unknown case is 404, a title with nothing but a space 422, and a title of the wrong type
  // 400.
  EXPECT_EQ(client_->post("/api/crm/cases/suggestions" + q(office_), json{{"caseId", "case_nope"}})
                .status,
            404);
  EXPECT_EQ(client_->post("/api/crm/cases/suggestions" + q(office_), json{{"title", " "}}).status,
            422);
  EXPECT_EQ(client_->post("/api/crm/cases/suggestions" + q(office_), json{{"title", 7}}).status,
            400);
}

// The answer lists the best 50 matches of the office in the order of a single ranked query over
// every match (rank, then the newest first): checked against that query itself, with more
// matches than fit and cases of equal rank, in every view.
TEST_F(Search, ChoosesTheBestFiftyInTheRankedOrderOfAllMatches) {
  const std::string me = server_->user("maya.chen@ombrel.test");
  // The remainders mix the traits so that each view gets a different share. Of these 70 cases, 12
  // are closed, which leaves 58 open: both the plain search and all_open have more matches than
  // the 50 that fit. The phone view has 14, unassigned 35 and my_queue 23. Titles come in two
  // shapes with a digit at the end, so many cases tie on rank and the opening time must decide.
  for (int i = 0; i < 70; ++i) {
    std::string title =
        (i % 3 == 0) ? "Glimmerquartz glimmerquartz refund" : "Refund of glimmerquartz";
    json fields = {{"title", title + " " + std::to_string(i % 7)}};
    if (i % 4 == 0) fields["summary"] = "The glimmerquartz office wrote back twice.";
    if (i % 5 == 0) fields["contactMethod"] = "phone";
    if (i % 2 == 0) fields["assignedToUserId"] = me;
    const std::string id = create(fields);
    if (i % 6 == 0) {
      Reply r = client_->patch("/api/crm/cases/" + id + q(office_), json{{"status", "closed"}});
      EXPECT_EQ(r.status, 200) << r.body;
    }
  }
  // Builds the reference answer. The filter is pasted into the SQL, which is fine only for the
  // fixed texts in the table below; the search term, office and user are bound.
  auto expected = [&](const std::string& filter) {
    auto db = server_->app().pool.acquire();
    // SQLite's bm25 gives better matches lower values, so ascending order puts the best first. The
    // left join on users keeps cases with nobody assigned, which the unassigned view needs.
    auto s = db->query(
        "SELECT c.id FROM case_search JOIN cases c ON c.seq = case_search.rowid "
        "JOIN constituents k ON k.id = c.constituent_id "
        "LEFT JOIN users u ON u.id = c.assigned_to_user_id "
        "WHERE case_search MATCH ?1 AND c.organization_id = ?2" +
            filter + " ORDER BY bm25(case_search, 10.0, 3.0, 6.0, 2.0), c.opened_at DESC LIMIT 50",
        std::string("\"glimmerquartz\"*"), office_, me);
    std::vector<std::string> ids;
    while (s.step()) ids.push_back(s.text(0));
    return ids;
  };
  // Each filter mentions ?3 even where the user plays no part, because the query always binds
  // three values and SQLite rejects one without a placeholder. The IS NOT NULL test is true for a
  // real user id, so it filters nothing.
  const std::vector<std::pair<std::string, std::string>> views = {
      {"", " AND ?3 IS NOT NULL"},
      {"&view=all_open", " AND c.mapped_status <> 'closed' AND ?3 IS NOT NULL"},
      {"&view=phone", " AND c.contact_method = 'phone' AND ?3 IS NOT NULL"},
      {"&view=unassigned",
       " AND c.mapped_status <> 'closed' AND c.assigned_to_user_id IS NULL AND ?3 IS NOT NULL"},
      {"&view=my_queue", " AND c.mapped_status <> 'closed' AND c.assigned_to_user_id = ?3"},
  };
  for (const auto& [view, filter] : views) {
    // my_queue is sent without an assignee here, so the service must take the signed-in user, the
    // one the reference query binds as ?3.
    json hits = search("glimmerquartz" + view);
    // A vector, since here the order is under test along with the choice of cases.
    std::vector<std::string> got;
    for (const auto& h : hits) {
      got.push_back(h["id"]);
      EXPECT_FALSE(h["highlights"]["title"].empty()) << view;
    }
    const auto want = expected(filter);
    // Two empty lists would compare equal, so this makes sure there is something to compare.
    EXPECT_FALSE(want.empty()) << view;
    EXPECT_EQ(got, want) << view;
  }
}

}  // namespace
}  // namespace ombrel::testing
