// Reply templates: the list (search, archived and private ones left out), admin-only
// create, update and archive, what the service checks itself, and office isolation.
#include <gtest/gtest.h>

#include <set>

#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// A template the service accepts as it stands, so a test changes just the field it is about. The
// body has an empty line, indented text and a final newline, which lets a test notice blanks being
// trimmed.
json draft(const std::string& name) {
  return {{"name", name},
          {"category", "Immigration"},
          {"subject", "About your file {case_id}"},
          {"body", "Dear {first_name},\n\n  We wrote to {agency}.\n\n{staffer_name}\n"},
          {"shared", true}};
}

// The service is shared by the tests of this suite and templates stay in it, so they look for
// their own ids or compare counts before and after instead of expecting fixed totals.
class Templates : public OfficeSuite<Templates> {
 protected:
  // Replaces the base SetUp() without calling it, so `client_` stays null in this suite and ok(),
  // which uses it, must not be called here. Requests go through `maya_` and `priya_`.
  void SetUp() override {
    maya_ = std::make_unique<Client>(*server_);  // admin
    ASSERT_EQ(maya_->sign_in("maya.chen@ombrel.test"), 200);
    priya_ = std::make_unique<Client>(*server_);  // staff
    ASSERT_EQ(priya_->sign_in("priya.singh@ombrel.test"), 200);
  }
  // The query is pasted into the URL as it is, so callers pass it already percent-encoded. A
  // status other than 200 is recorded with EXPECT, because ASSERT can't be used in a function that
  // returns a value.
  json list(Client& c, const std::string& office, const std::string& query = "") {
    Reply r = c.get("/api/crm/templates" + q(office) + (query.empty() ? "" : "&q=" + query));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.data()["templates"];
  }
  // Counts every row, in both offices, archived and private ones included, so a refused request
  // that stored something anywhere shows up.
  int64_t stored() { return server_->count("SELECT COUNT(*) FROM reply_templates"); }
  std::unique_ptr<Client> maya_, priya_;
};

TEST_F(Templates, AdminsCreateAndTheBodyIsKeptAsSent) {
  // The name is sent with blanks around it and must come back trimmed, while the body must come
  // back byte for byte.
  json body = draft("  Sponsorship update ");
  Reply r = maya_->post("/api/crm/templates" + q(office_), body);
  ASSERT_EQ(r.status, 201) << r.body;
  json t = r.data();
  EXPECT_EQ(t["name"], "Sponsorship update");
  EXPECT_EQ(t["body"], body["body"]) << "kept exactly, blanks included";
  EXPECT_EQ(t["category"], "Immigration");
  EXPECT_EQ(t["authorName"], "Maya Chen");
  EXPECT_EQ(t["useCount"], 0);
  EXPECT_EQ(t["shared"], true);
  EXPECT_TRUE(t["archivedAt"].is_null());
  EXPECT_TRUE(ids(list(*priya_, office_)).count(t["id"])) << "staff read shared templates";

  // Null and "" both mean none.
  json bare = draft("Bare");
  bare["category"] = nullptr;
  // Three blanks instead of an empty string: text that is nothing but blanks has to end up as null
  // too.
  bare["subject"] = "   ";
  Reply b = maya_->post("/api/crm/templates" + q(office_), bare);
  ASSERT_EQ(b.status, 201);
  EXPECT_TRUE(b.data()["category"].is_null());
  EXPECT_TRUE(b.data()["subject"].is_null());

  // Taken after the two accepted templates, so only the staff member's refused request could
  // change it.
  const int64_t before = stored();
  Reply staff = priya_->post("/api/crm/templates" + q(office_), draft("Mine"));
  EXPECT_EQ(staff.status, 403);
  EXPECT_EQ(stored(), before);
}

// Separates two kinds of refusal: a value of the right type that breaks a rule answers 422, and a
// value of the wrong JSON type answers 400. The over-long values are one character past their
// limit, such as 161 for a name of at most 160.
TEST_F(Templates, TheServiceChecksWhatItStores) {
  struct Bad {
    std::string what;
    json body;
    int status;
  };
  auto with = [](const char* key, const json& value) {
    json d = draft("Checked");
    d[key] = value;
    return d;
  };
  std::string long_body(8001, 'b');
  const std::vector<Bad> table = {
      {"blank name", with("name", "  "), 422},
      {"no name",
       [] {
         // with() can only set a key, so the missing name needs a draft of its own with the key
         // erased.
         json d = draft("x");
         d.erase("name");
         return d;
       }(),
       422},
      {"name over 160", with("name", std::string(161, 'n')), 422},
      {"category over 80", with("category", std::string(81, 'c')), 422},
      {"subject over 200", with("subject", std::string(201, 's')), 422},
      {"blank body", with("body", " \n\t "), 422},
      {"body over 8000", with("body", long_body), 422},
      {"shared not a flag", with("shared", "yes"), 400},
      {"name not a text", with("name", json::array()), 400},
  };
  // One count around the whole table shows that no row of it was stored, whatever status it
  // answered.
  const int64_t before = stored();
  for (const auto& tc : table) {
    Reply r = maya_->post("/api/crm/templates" + q(office_), tc.body);
    EXPECT_EQ(r.status, tc.status) << tc.what << " " << r.body;
  }
  EXPECT_EQ(stored(), before);
  // Limits count characters, not bytes: 160 accented letters are a valid name.
  std::string accented;
  // é takes two bytes in UTF-8, so the name is 320 bytes but 160 characters. A limit on bytes
  // would refuse it with 422.
  for (int i = 0; i < 160; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(maya_->post("/api/crm/templates" + q(office_), with("name", accented)).status, 201);
}

TEST_F(Templates, UpdateAndArchive) {
  Reply r = maya_->post("/api/crm/templates" + q(office_), draft("Passport follow-up"));
  ASSERT_EQ(r.status, 201);
  const std::string id = r.data()["id"];
  // The path already ends in the query string, so the archive address can't be made by appending
  // to it and is put together separately below.
  const std::string path = "/api/crm/templates/" + id + q(office_);

  json edit = draft("Passport follow-up (urgent)");
  edit["category"] = "";  // the edit form sends "" for none
  edit["subject"] = "";
  edit["shared"] = true;
  // The staff member's attempt comes first, on a live template, so the 403 is about the role and
  // not about the template's state.
  EXPECT_EQ(priya_->patch(path, edit).status, 403);
  Reply u = maya_->patch(path, edit);
  ASSERT_EQ(u.status, 200) << u.body;
  EXPECT_EQ(u.data()["name"], "Passport follow-up (urgent)");
  EXPECT_TRUE(u.data()["category"].is_null());
  EXPECT_TRUE(u.data()["subject"].is_null());
  EXPECT_EQ(u.data()["id"], id);
  // Two refusals with different answers: a full edit with an empty body breaks a rule and gives
  // 422, while an object with no fields at all gives 400.
  json refused = edit;
  refused["body"] = "";
  EXPECT_EQ(maya_->patch(path, refused).status, 422);
  EXPECT_EQ(maya_->patch(path, json::object()).status, 400);

  EXPECT_EQ(
      priya_->post("/api/crm/templates/" + id + "/archive" + q(office_), std::string()).status,
      403);
  // Still listed, so the refused archive request changed nothing.
  EXPECT_TRUE(ids(list(*maya_, office_)).count(id));
  // Passing std::string() selects the overload of post() that sends text as it is, so the request
  // has an empty body. A json argument would be dumped into one.
  Reply a = maya_->post("/api/crm/templates/" + id + "/archive" + q(office_), std::string());
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string when = a.data()["archivedAt"];
  EXPECT_FALSE(ids(list(*maya_, office_)).count(id));
  // The word matches the template's name, so it is missing here because it is archived, not
  // because the search failed.
  EXPECT_FALSE(ids(list(*priya_, office_, "passport")).count(id));
  // Archiving again keeps the first moment; an archived template takes no edits.
  Reply again = maya_->post("/api/crm/templates/" + id + "/archive" + q(office_), std::string());
  EXPECT_EQ(again.status, 200);
  // Equal timestamps show that the second call succeeds without writing a new moment.
  EXPECT_EQ(again.data()["archivedAt"], when);
  EXPECT_EQ(maya_->patch(path, edit).status, 404);
  EXPECT_EQ(maya_->post("/api/crm/templates/tpl_nobody/archive" + q(office_), std::string()).status,
            404);
}

TEST_F(Templates, ListSearchesEveryWordAndHidesOthersPrivateTemplates) {
  // The escape ends at `t`, which is not a hexadecimal digit, so the bytes are exactly those of ô.
  json secret = draft("Private n\xC3\xB4te");
  secret["shared"] = false;
  Reply r = maya_->post("/api/crm/templates" + q(office_), secret);
  ASSERT_EQ(r.status, 201);
  const std::string id = r.data()["id"];
  EXPECT_TRUE(ids(list(*maya_, office_)).count(id)) << "the author sees it";
  EXPECT_FALSE(ids(list(*priya_, office_)).count(id)) << "nobody else does";

  // Words match name, category, subject, body or author, in any case, accents or not.
  for (const std::string& query :
       {std::string("private%20note"), std::string("NOTE%20immigration"),
        std::string("maya%20staffer_name"), url_encode("file {case_id}")}) {
    // The words of one query may match in different fields: "note" finds "nôte" in the name and
    // "immigration" the category, while "maya" is the author and "staffer_name" is in the body.
    // The last query goes through url_encode() because of its blank and braces, and matches the
    // subject.
    EXPECT_TRUE(ids(list(*maya_, office_, query)).count(id)) << query;
  }
  // "private" matches and the second word doesn't, so one matching word is not enough.
  EXPECT_FALSE(ids(list(*maya_, office_, "private%20zzqqxx")).count(id));

  json all = list(*maya_, office_);
  std::string previous;
  for (const auto& t : all) {
    EXPECT_TRUE(t["archivedAt"].is_null());
    EXPECT_TRUE(t["useCount"].is_number());
    EXPECT_FALSE(is_blank(t["body"].get<std::string>()));
  }
  // The SQL states the visibility rule again: live templates that are shared or written by Maya.
  // The office takes the one bound argument, so her id is spliced in. The cast avoids comparing a
  // signed with an unsigned number.
  EXPECT_EQ(static_cast<int64_t>(all.size()),
            server_->count("SELECT COUNT(*) FROM reply_templates WHERE organization_id = ? AND "
                           "archived_at IS NULL AND (shared = 1 OR author_user_id = '" +
                               server_->user("maya.chen@ombrel.test") + "')",
                           office_));
}

TEST_F(Templates, OfficesAreKeptApart) {
  Reply r = maya_->post("/api/crm/templates" + q(office_), draft("Northfield only"));
  ASSERT_EQ(r.status, 201);
  const std::string id = r.data()["id"];
  // Maya may read the other office too, so list() gets its 200 and only the absence of the id is
  // tested.
  EXPECT_FALSE(ids(list(*maya_, other_)).count(id));
  Client julien(*server_);  // admin of Val-des-Pins only
  ASSERT_EQ(julien.sign_in("julien.tremblay@ombrel.test"), 200);
  // Julien is an admin in the office he names, so his role is no obstacle. The answer is 404
  // because the template doesn't belong to that office.
  EXPECT_EQ(julien.patch("/api/crm/templates/" + id + q(other_), draft("Taken")).status, 404);
  EXPECT_EQ(julien.post("/api/crm/templates/" + id + "/archive" + q(other_), std::string()).status,
            404);
  // Naming an office he doesn't belong to is refused with 403 before any template matters, for
  // reading as well as writing.
  EXPECT_EQ(julien.get("/api/crm/templates" + q(office_)).status, 403);
  EXPECT_EQ(julien.post("/api/crm/templates" + q(office_), draft("X")).status, 403);
  // Maya is only staff in Val-des-Pins.
  EXPECT_EQ(maya_->post("/api/crm/templates" + q(other_), draft("X")).status, 403);
  Client anonymous(*server_);
  // A client that never signed in has no cookie to send and gets 401, not the 403 of a signed-in
  // user without access.
  EXPECT_EQ(anonymous.get("/api/crm/templates" + q(office_)).status, 401);
  // The edit and the archive tried from the other office left the template live in its own.
  EXPECT_TRUE(ids(list(*maya_, office_)).count(id));
}

}  // namespace
}  // namespace ombrel::testing
