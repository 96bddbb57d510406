// Labels: the list and its counts, creation by any member, the name rules (400 invalid, 409
// taken), admin-only edits and deletes, the one-label-per-group rule (422), deletion leaving
// no reference behind, and office isolation.
#include <gtest/gtest.h>

#include <set>

#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// Drives the label endpoints through signed-in clients and compares the answers with rows read
// straight from the database. Each test starts its own seeded server, so it is free to rename or
// delete seeded labels. maya_ and priya_ send the same requests as admin and as staff, which
// separates a refusal by role from one by content. After a change the tests fetch the list again
// through by_name, so they check what was stored and not only what the reply said.
class Labels : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TestServer>("small");
    office_ = server_->org("northfield");
    other_ = server_->org("val-des-pins");
    maya_ = std::make_unique<Client>(*server_);  // admin of Northfield
    ASSERT_EQ(maya_->sign_in("maya.chen@ombrel.test"), 200);
    priya_ = std::make_unique<Client>(*server_);  // staff of Northfield
    ASSERT_EQ(priya_->sign_in("priya.singh@ombrel.test"), 200);
  }
  json labels(const std::string& office) {
    Reply r = maya_->get("/api/crm/labels" + q(office));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(r.status, 200);
    return r.data()["labels"];
  }
  json by_name(const std::string& name) {
    for (const auto& l : labels(office_))
      if (l["name"] == name) return l;
    // Turns into JSON null, so callers use is_object to tell a found label from a missing one. The
    // comparison is exact, letter case included, which lets tests check the stored spelling.
    return nullptr;
  }
  Reply create(Client& c, const json& body) { return c.post("/api/crm/labels" + q(office_), body); }
  // Sends all three members each time, with null for those not given. In an edit those nulls clear
  // the colour and description, so label("VIP") is more than a rename.
  static json label(const std::string& name, const json& color = nullptr,
                    const json& description = nullptr) {
    return {{"name", name}, {"color", color}, {"description", description}};
  }
  int64_t count(const std::string& sql, const std::string& arg = "") {
    return server_->count(sql, arg);
  }
  // Tags a case directly in the database (the case endpoints have their own tests).
  void tag_case(const std::string& case_id, const std::string& label_id) {
    auto db = server_->app().pool.acquire();
    db->exec("INSERT INTO case_labels (case_id, label_id, created_at) VALUES (?, ?, ?)", case_id,
             label_id, now_iso());
  }
  std::vector<std::string> case_ids(int n) {
    auto db = server_->app().pool.acquire();
    // The fixed order makes picks repeatable: case_ids(1)[0] is the same case as case_ids(2)[0].
    auto s = db->query("SELECT id FROM cases WHERE organization_id = ? ORDER BY seq LIMIT ?",
                       office_, n);
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
  }
  // Declared before the clients, so it is destroyed after them; members go in reverse order, and
  // the clients were built on this server.
  std::unique_ptr<TestServer> server_;
  std::string office_, other_;
  std::unique_ptr<Client> maya_, priya_;
};

TEST_F(Labels, ListCarriesEveryLabelWithItsCounts) {
  json all = labels(office_);
  // The loop below sees only labels that were sent, so one left out of the list would show up only
  // here.
  ASSERT_EQ(static_cast<int64_t>(all.size()),
            count("SELECT COUNT(*) FROM labels WHERE organization_id = ?", office_));
  // The seed must hold both kinds of label, or one branch of the loop would pass without having
  // run.
  bool grouped = false, loose = false;
  for (const auto& l : all) {
    const std::string id = l["id"];
    // Has to stop the test here: indexing a const JSON object by a missing key is not allowed, and
    // the next line does index it.
    ASSERT_TRUE(l.contains("group")) << "sent even as null";
    if (l["group"].is_null()) {
      loose = true;
      EXPECT_EQ(l["tag"], l["name"]);
    } else {
      grouped = true;
      EXPECT_EQ(l["name"], l["group"].get<std::string>() + "/" + l["tag"].get<std::string>());
    }
    EXPECT_EQ(l["caseCount"], count("SELECT COUNT(*) FROM case_labels WHERE label_id = ?", id));
    EXPECT_EQ(l["constituentCount"],
              count("SELECT COUNT(*) FROM constituent_labels WHERE label_id = ?", id));
  }
  EXPECT_TRUE(grouped && loose);
}

TEST_F(Labels, AnyMemberCreatesWithNormalisedNamesAndUniqueNames) {
  // Spaces at the ends and around the slash are dropped, while the space inside "Long-term cases"
  // stays. The lookup below uses the tidy name, so it finds nothing if the spaces were stored.
  Reply r = create(*priya_, label("  Benefits /  Disability  ", "#E0609A", "  Long-term cases "));
  ASSERT_EQ(r.status, 201) << r.body;
  json made = by_name("Benefits/Disability");
  ASSERT_TRUE(made.is_object());
  EXPECT_EQ(made["group"], "Benefits");
  EXPECT_EQ(made["tag"], "Disability");
  EXPECT_EQ(made["color"], "#E0609A");
  EXPECT_EQ(made["description"], "Long-term cases");
  EXPECT_EQ(made["caseCount"], 0);

  // A group typed in another letter case joins the existing group.
  ASSERT_EQ(create(*priya_, label("benefits/Housing")).status, 201);
  // The lookup itself checks the spelling: a group stored as typed, "benefits", would not be found
  // under "Benefits/Housing".
  EXPECT_EQ(by_name("Benefits/Housing")["group"], "Benefits");

  struct Bad {
    json body;
    int status;
  };
  // Compared once after the whole table, so a label stored by any refused row would raise the
  // count.
  const int64_t before = count("SELECT COUNT(*) FROM labels");
  // A name may have one slash, with text on both sides. The rows named "Fine" have a good name, so
  // only the colour or description can be what is refused; "#12345" is one digit short of the
  // accepted form. The last two rows cover a missing name and one that is not a string.
  const std::vector<Bad> table = {
      {label("benefits/disability"), 409},  // names ignore letter case
      {label("VIP"), 409},                  // seeded loose label
      {label("a/b/c"), 400},
      {label("/tag"), 400},
      {label("group/ "), 400},
      {label(""), 400},
      {label(std::string(81, 'n')), 400},
      {label("Fine", "red"), 400},
      {label("Fine", "#12345"), 400},
      {label("Fine", nullptr, std::string(501, 'd')), 400},
      {json{{"color", nullptr}}, 400},
      {json{{"name", 5}}, 400},
  };
  for (const auto& tc : table) {
    Reply bad = create(*priya_, tc.body);
    EXPECT_EQ(bad.status, tc.status) << tc.body.dump() << " " << bad.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM labels"), before);
}

TEST_F(Labels, EditsAreForAdminsAndKeepTheLabelOnItsRecords) {
  json vip = by_name("VIP");
  ASSERT_TRUE(vip.is_object());
  const std::string id = vip["id"];
  const int64_t tagged = vip["caseCount"];
  // Built from the id, so the same path keeps working through each rename below.
  const std::string path = "/api/crm/labels/" + id + q(office_);

  EXPECT_EQ(priya_->patch(path, label("Renamed")).status, 403);
  // Still found under its old name, so the refused edit changed nothing.
  EXPECT_EQ(by_name("VIP")["id"], id);

  Reply r = maya_->patch(path, label("Priority/VIP", "#7B3FC4", "Followed by the Member"));
  ASSERT_EQ(r.status, 200) << r.body;
  json moved = by_name("Priority/VIP");
  // The same id shows that the label was edited in place, not deleted and created anew, which
  // would have lost its links.
  EXPECT_EQ(moved["id"], id);
  EXPECT_EQ(moved["group"], "Priority");
  EXPECT_EQ(moved["color"], "#7B3FC4");
  EXPECT_EQ(moved["caseCount"], tagged) << "the label stays on its records";

  // Back out of the group, colour and description cleared.
  ASSERT_EQ(maya_->patch(path, label("VIP")).status, 200);
  json back = by_name("VIP");
  EXPECT_TRUE(back["group"].is_null());
  EXPECT_TRUE(back["color"].is_null());
  EXPECT_TRUE(back["description"].is_null());

  // A letter-case change of its own name is no clash; another label's name is.
  EXPECT_EQ(maya_->patch(path, label("vip")).status, 200);
  EXPECT_EQ(maya_->patch(path, label("Media")).status, 409);
  EXPECT_EQ(maya_->patch(path, label("x/y/z")).status, 400);
  // A body with no members is refused, not taken as "no change".
  EXPECT_EQ(maya_->patch(path, json::object()).status, 400);
  // Finding the label in lower case shows that the letter-case change held and that the three
  // refused edits after it left the name alone.
  EXPECT_EQ(by_name("vip")["id"], id);
  EXPECT_EQ(maya_->patch("/api/crm/labels/lbl_nobody" + q(office_), label("New")).status, 404);
}

TEST_F(Labels, RegroupingRefusesRecordsThatWouldCarryTwoOfAGroup) {
  // Two loose labels on the same case and on the same constituent.
  ASSERT_EQ(create(*maya_, label("Urgent call")).status, 201);
  ASSERT_EQ(create(*maya_, label("Follow-up/Tomorrow")).status, 201);
  const std::string loose = by_name("Urgent call")["id"];
  const std::string follow = by_name("Follow-up/Tomorrow")["id"];
  auto cases = case_ids(2);
  // The first case carries both labels and the second only the loose one. A single shared record
  // must be enough to refuse the move, even though the other case would allow it.
  tag_case(cases[0], loose);
  tag_case(cases[0], follow);
  tag_case(cases[1], loose);

  const std::string path = "/api/crm/labels/" + loose + q(office_);
  Reply r = maya_->patch(path, label("Follow-up/Urgent call"));
  EXPECT_EQ(r.status, 422) << r.body;
  EXPECT_TRUE(by_name("Urgent call").is_object()) << "nothing changed";
  // Another group is fine; the label stays on both cases.
  ASSERT_EQ(maya_->patch(path, label("Callbacks/Urgent call")).status, 200);
  EXPECT_EQ(by_name("Callbacks/Urgent call")["caseCount"], 2);
  // Renaming inside its own group is no move.
  EXPECT_EQ(maya_->patch(path, label("callbacks/Urgent")).status, 200);

  // The same rule over constituents.
  std::string person, group;
  {
    auto db = server_->app().pool.acquire();
    // Picks a seeded constituent that already carries a grouped label, along with the group's
    // name. Moving a second label of theirs into that group must then be refused.
    auto s = db->query(
        "SELECT cl.constituent_id, l.group_name FROM constituent_labels cl "
        "JOIN labels l ON l.id = cl.label_id WHERE l.organization_id = ? "
        "AND l.group_name IS NOT NULL LIMIT 1",
        office_);
    // Stops the test when the seed has no such row, since the columns are read next.
    ASSERT_TRUE(s.step());
    person = s.text(0);
    group = s.text(1);
  }
  ASSERT_EQ(create(*maya_, label("Mailing list")).status, 201);
  const std::string mailing = by_name("Mailing list")["id"];
  {
    auto db = server_->app().pool.acquire();
    // Written straight to the table so that only the regrouping request is under test.
    db->exec(
        "INSERT INTO constituent_labels (constituent_id, label_id, created_at) "
        "VALUES (?, ?, ?)",
        person, mailing, now_iso());
  }
  const std::string path_m = "/api/crm/labels/" + mailing + q(office_);
  EXPECT_EQ(maya_->patch(path_m, label(group + "/Mailing list")).status, 422);
  // The same label may still move to a group this constituent has no label from, so the 422 came
  // from the clash and not from moving as such.
  EXPECT_EQ(maya_->patch(path_m, label("Lists/Mailing list")).status, 200);
}

TEST_F(Labels, DeleteRemovesTheLabelFromEveryRecordInOneGo) {
  // The busiest seeded label, also put on a constituent.
  std::string id;
  {
    auto db = server_->app().pool.acquire();
    auto s = db->query(
        "SELECT l.id FROM labels l WHERE l.organization_id = ? ORDER BY "
        "(SELECT COUNT(*) FROM case_labels x WHERE x.label_id = l.id) DESC LIMIT 1",
        office_);
    ASSERT_TRUE(s.step());
    id = s.text(0);
    auto p = db->query("SELECT id FROM constituents WHERE organization_id = ? LIMIT 1", office_);
    ASSERT_TRUE(p.step());
    // OR IGNORE because the seed may already link this constituent to this label; either way at
    // least one constituent link exists for the delete to remove.
    db->exec(
        "INSERT OR IGNORE INTO constituent_labels (constituent_id, label_id, created_at) "
        "VALUES (?, ?, ?)",
        p.text(0), id, now_iso());
  }
  const int64_t on_cases = count("SELECT COUNT(*) FROM case_labels WHERE label_id = ?", id);
  // The zero counts after the delete would prove little if the label had hardly been used.
  ASSERT_GT(on_cases, 5);
  // Counts the links of all other labels, in every office. The total after the delete must equal
  // this number, which catches a delete that removes too much.
  const int64_t other_links = count("SELECT COUNT(*) FROM case_labels") - on_cases;
  const std::string path = "/api/crm/labels/" + id + q(office_);

  EXPECT_EQ(priya_->del(path).status, 403);
  Client julien(*server_);  // admin of Val-des-Pins only
  ASSERT_EQ(julien.sign_in("julien.tremblay@ombrel.test"), 200);
  // The two refusals differ by the office in the query. Through an office he runs, the label does
  // not exist, hence 404; through the label's own office he lacks the rights, hence 403.
  EXPECT_EQ(julien.del("/api/crm/labels/" + id + q(other_)).status, 404)
      << "not through another office";
  EXPECT_EQ(julien.del(path).status, 403);
  // Checked after all three refused deletes, so none of them may have removed links before the
  // refusal.
  EXPECT_EQ(count("SELECT COUNT(*) FROM case_labels WHERE label_id = ?", id), on_cases);

  Reply r = maya_->del(path);
  ASSERT_EQ(r.status, 200) << r.body;
  // The reply reports how many cases lost the label, so the number has to be taken before the
  // links go.
  EXPECT_EQ(r.data()["caseCount"], on_cases);
  EXPECT_EQ(count("SELECT COUNT(*) FROM labels WHERE id = ?", id), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM case_labels WHERE label_id = ?", id), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM constituent_labels WHERE label_id = ?", id), 0);
  // No link anywhere points at a missing label, and the others are untouched.
  EXPECT_EQ(count("SELECT COUNT(*) FROM case_labels WHERE label_id NOT IN (SELECT id FROM labels)"),
            0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM constituent_labels WHERE label_id NOT IN "
                  "(SELECT id FROM labels)"),
            0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM case_labels"), other_links);
  // Case pages no longer show it.
  const json shown = maya_->get("/api/crm/cases/" + case_ids(1)[0] + q(office_)).data()["labels"];
  for (const auto& l : shown) EXPECT_NE(l["id"], id);
  // A second delete finds nothing and says so; it does not repeat the earlier success.
  EXPECT_EQ(maya_->del(path).status, 404);
}

TEST_F(Labels, OfficesNeverSeeOrChangeEachOthersLabels) {
  std::set<std::string> ours;
  for (const auto& l : labels(office_)) ours.insert(l["id"].get<std::string>());
  for (const auto& l : labels(other_)) EXPECT_FALSE(ours.count(l["id"].get<std::string>()));
  // Taken from the other office's list, so both requests that use it name a label that really
  // exists.
  const std::string theirs = labels(other_)[0]["id"];
  // Maya is admin of Northfield but only staff of Val-des-Pins.
  EXPECT_EQ(maya_->patch("/api/crm/labels/" + theirs + q(office_), label("Mine")).status, 404);
  EXPECT_EQ(maya_->patch("/api/crm/labels/" + theirs + q(other_), label("Mine")).status, 403);
  EXPECT_EQ(maya_->del("/api/crm/labels/" + theirs + q(other_)).status, 403);
  // Names are unique per office, not across the service, so the same name succeeds in both.
  EXPECT_EQ(maya_->post("/api/crm/labels" + q(other_), label("Same name in both")).status, 201);
  EXPECT_EQ(maya_->post("/api/crm/labels" + q(office_), label("Same name in both")).status, 201);
  // A signed-in user outside the office gets 403 even for reading, while a client with no session
  // gets 401 below.
  EXPECT_EQ(priya_->get("/api/crm/labels" + q(other_)).status, 403);
  Client anonymous(*server_);
  EXPECT_EQ(anonymous.get("/api/crm/labels" + q(office_)).status, 401);
  EXPECT_EQ(anonymous.post("/api/crm/labels" + q(office_), label("X")).status, 401);
}

}  // namespace
}  // namespace ombrel::testing
