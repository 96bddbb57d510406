// Outside contacts: the directory and its search, the form's create and update (empty texts
// kept empty, nothing written on refusal), the detail's counts and involved cases, and
// office isolation.
#include <gtest/gtest.h>

#include <set>

#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// Create and update tests loop over these names to compare what was sent with what came back, so a
// member added to form() is checked there once it is listed here as well.
const char* const kMembers[] = {"kind",  "name",     "organizationName", "title",
                                "email", "phone",    "website",          "addressLine1",
                                "city",  "province", "postalCode",       "notes"};

// A complete body that the service accepts. Tests change a member or two of it, so a refusal can
// be traced to the member that was changed.
json form(const std::string& name) {
  return {{"kind", "ministry"},
          {"name", name},
          {"organizationName", "Veterans Affairs Canada"},
          {"title", "Area Director"},
          {"email", "director@vac.example.ca"},
          {"phone", "(902) 555-0166"},
          {"website", "https://vac.example.ca"},
          {"addressLine1", "161 Grafton Street"},
          {"city", "Charlottetown"},
          {"province", "PE"},
          {"postalCode", "C1A 8M9"},
          {"notes", "Prefers e-mail.\nCopy the regional office."}};
}

class Contacts : public OfficeSuite<Contacts> {
 protected:
  // Returns the ids of the contacts that match. The search text goes into the URL as given, so
  // callers must percent-encode it. The status check is an EXPECT because an ASSERT can't be used
  // in a function that returns a value.
  std::set<std::string> found(const std::string& office, const std::string& search) {
    Reply r = client_->get("/api/crm/contacts" + q(office) + "&search=" + search);
    EXPECT_EQ(r.status, 200) << search;
    std::set<std::string> out;
    for (const auto& c : r.data()) out.insert(c["id"].get<std::string>());
    return out;
  }
  // Counts the rows of every office, so a contact written to the wrong office would show up too.
  int64_t contacts() { return server_->count("SELECT COUNT(*) FROM external_contacts"); }
};

TEST_F(Contacts, CreateStoresTheFormAndTheDirectoryFindsIt) {
  json body = form("Chlo\xC3\xA9 Desrosiers");
  body["website"] = "";  // an empty field stays empty
  Reply r = client_->post("/api/crm/contacts?organizationId=" + url_encode(office_), body);
  ASSERT_EQ(r.status, 201) << r.body;
  json saved = r.data();
  const std::string id = saved["id"];
  // The emptied website must come back as an empty text. A null would not compare equal to it.
  for (const char* k : kMembers) EXPECT_EQ(saved[k], body[k]) << k;

  // Reading the contact again shows what was stored, not just what the create call echoed.
  json detail = client_->get("/api/crm/contacts/" + id + q(office_)).data();
  for (const char* k : kMembers) EXPECT_EQ(detail["contact"][k], body[k]) << k;
  EXPECT_EQ(detail["caseCount"], 0);
  EXPECT_TRUE(detail["cases"].empty());

  // The box promises name, organization, e-mail or phone; any letter case, no accents needed.
  for (const std::string& search :
       {std::string("chloe"), std::string("DESROSIERS"), std::string("veterans%20affairs"),
        std::string("director%40vac"), std::string("9025550166"), url_encode("555-0166")}) {
    // The words are already percent-encoded. "9025550166" must find "(902) 555-0166", so brackets,
    // spaces and dashes in the stored number can't matter.
    EXPECT_TRUE(found(office_, search).count(id)) << search;
  }
  // The first word matches the name and the second matches nothing, so one matching word must not
  // be enough.
  EXPECT_FALSE(found(office_, "chloe%20zzqqxx").count(id));
  EXPECT_FALSE(found(other_, "chloe").count(id)) << "another office's directory";

  Reply list = client_->get("/api/crm/contacts" + q(office_));
  // Without this flag the loop would pass silently if the new contact were not in the list.
  bool listed = false;
  for (const auto& c : list.data())
    if (c["id"] == id) {
      listed = true;
      EXPECT_EQ(c["caseCount"], 0);
      EXPECT_EQ(c["openCaseCount"], 0);
      EXPECT_EQ(c["organizationName"], "Veterans Affairs Canada");
    }
  EXPECT_TRUE(listed);
}

TEST_F(Contacts, RefusedFormsWriteNothing) {
  // The body is raw text and not json, so that the table can also hold bodies that do not parse.
  struct Bad {
    std::string what;
    std::string body;
    int status;
  };
  // Starts from the valid form and replaces one member, which leaves that member as the reason for
  // the refusal.
  auto with = [](const char* key, const json& value) {
    json b = form("Someone");
    b[key] = value;
    return b.dump();
  };
  // A body that can't be read, or a member of the wrong JSON type, gives 400. A value of the right
  // type that breaks a rule gives 422, such as a name of 201 letters.
  const std::vector<Bad> table = {
      {"blank name", with("name", "   "), 422},
      {"unknown kind", with("kind", "alien"), 422},
      {"name of the wrong type", with("name", 42), 400},
      {"notes of the wrong type", with("notes", json::array()), 400},
      {"name too long", with("name", std::string(201, 'x')), 422},
      {"not JSON", "{\"name\": ", 400},
      {"not an object", "[1, 2]", 400},
      {"no body", "", 400},
  };
  const int64_t before = contacts();
  for (const auto& tc : table) {
    Reply r = client_->post("/api/crm/contacts" + q(office_), tc.body);
    EXPECT_EQ(r.status, tc.status) << tc.what << ": " << r.body;
    EXPECT_TRUE(r.data().contains("error")) << tc.what;
  }
  // Compared with the earlier count and not with zero, since the table may already hold contacts.
  EXPECT_EQ(contacts(), before);
}

TEST_F(Contacts, UpdateReplacesEveryMemberAndKeepsEmptyTextsEmpty) {
  Reply r = client_->post("/api/crm/contacts" + q(office_), form("Rachel Brown"));
  ASSERT_EQ(r.status, 201);
  const std::string id = r.data()["id"];

  json edit = form("Rachel Brown-Okafor");
  edit["kind"] = "nonprofit";
  for (const char* k : {"title", "email", "website", "notes"}) edit[k] = "";
  // Padded on purpose: the service is expected to trim the text before storing it.
  edit["city"] = "  Summerside  ";
  Reply u = client_->patch("/api/crm/contacts/" + id + q(office_), edit);
  ASSERT_EQ(u.status, 200) << u.body;
  json after = client_->get("/api/crm/contacts/" + id + q(office_)).data()["contact"];
  // The same object is first the request and then the expected result, so this change must come
  // after the patch has been sent.
  edit["city"] = "Summerside";  // stored trimmed
  for (const char* k : kMembers) EXPECT_EQ(after[k], edit[k]) << k;

  // Refusals change nothing.
  json bad = edit;
  bad["name"] = "";
  EXPECT_EQ(client_->patch("/api/crm/contacts/" + id + q(office_), bad).status, 422);
  // Starts again from the accepted form, so the second refusal is due to the kind and not to the
  // blank name left from the first.
  bad = edit;
  bad["kind"] = "spy";
  EXPECT_EQ(client_->patch("/api/crm/contacts/" + id + q(office_), bad).status, 422);
  EXPECT_EQ(client_->get("/api/crm/contacts/" + id + q(office_)).data()["contact"]["name"],
            "Rachel Brown-Okafor");

  // Not through another office: Maya is also a member of Val-des-Pins.
  EXPECT_EQ(client_->patch("/api/crm/contacts/" + id + q(other_), form("Hijacked")).status, 404);
  // The account may use the other office, so the answer is 404 and not 403: the contact does not
  // exist there.
  EXPECT_EQ(client_->get("/api/crm/contacts/" + id + q(other_)).status, 404);
  // An unknown id gets the same 404 as a contact of another office, so the status does not tell
  // the two apart.
  EXPECT_EQ(client_->patch("/api/crm/contacts/ctc_nobody" + q(office_), form("X")).status, 404);
  EXPECT_EQ(client_->get("/api/crm/contacts/" + id + q(office_)).data()["contact"]["name"],
            "Rachel Brown-Okafor");
}

TEST_F(Contacts, DetailCountsTheInvolvedCasesByCatalogueStatus) {
  std::string id;
  {
    // The inner scope ends the statement and gives up the database handle before the requests
    // start.
    auto db = server_->app().pool.acquire();
    // Picks the contact with the most cases in this office, which gives the status counts the most
    // to add up.
    auto s = db->query(
        "SELECT cc.contact_id FROM case_contacts cc JOIN cases c ON c.id = cc.case_id "
        "WHERE c.organization_id = ? GROUP BY cc.contact_id ORDER BY COUNT(*) DESC LIMIT 1",
        office_);
    ASSERT_TRUE(s.step());
    id = s.text(0);
  }
  json d = client_->get("/api/crm/contacts/" + id + q(office_)).data();
  // Counts the links without looking at the office. The figures agree as long as the contact's
  // cases are all in this office.
  const int64_t involved =
      server_->count("SELECT COUNT(*) FROM case_contacts WHERE contact_id = ?", id);
  ASSERT_GT(involved, 0);
  EXPECT_EQ(d["caseCount"], involved);
  EXPECT_EQ(static_cast<int64_t>(d["cases"].size()), involved);

  std::map<std::string, int64_t> expected;
  for (const auto& c : d["cases"]) {
    // Each case carries its raw status. mapped_status turns it into the catalogue status under
    // which the service should have counted it.
    expected[mapped_status(c["status"].get<std::string>())]++;
    EXPECT_FALSE(is_blank(c["title"].get<std::string>()));
    EXPECT_TRUE(c["role"].is_string());
    // One of the two names is enough, so a constituent with a single name passes.
    EXPECT_TRUE(c["constituentFirstName"].is_string() || c["constituentLastName"].is_string());
    EXPECT_EQ(client_->get("/api/crm/cases/" + c["id"].get<std::string>() + q(office_)).status,
              200);
  }
  int64_t sum = 0;
  for (const auto& [status, n] : d["statusCounts"].items()) {
    EXPECT_TRUE(is_catalogue_status(status)) << status << " is no catalogue status";
    // A status reported with 0 also matches, because operator[] creates a missing entry as 0.
    EXPECT_EQ(n.get<int64_t>(), expected[status]) << status;
    sum += n.get<int64_t>();
  }
  // Catches a status left out of the answer: with two cases in one status and one in another,
  // reporting just the first gives 2 and not 3.
  EXPECT_EQ(sum, involved);

  // The directory row agrees with the detail.
  int64_t open = involved - expected["closed"];
  for (const auto& c : client_->get("/api/crm/contacts" + q(office_)).data())
    if (c["id"] == id) {
      EXPECT_EQ(c["caseCount"], involved);
      EXPECT_EQ(c["openCaseCount"], open);
    }
}

TEST_F(Contacts, AccessNeedsASessionAndMembership) {
  Client anonymous(*server_);
  Client julien(*server_);  // admin of Val-des-Pins only
  ASSERT_EQ(julien.sign_in("julien.tremblay@ombrel.test"), 200);
  const int64_t before = contacts();
  // Without a session the answer is 401. A signed-in account that is not a member of the office
  // gets 403.
  EXPECT_EQ(anonymous.get("/api/crm/contacts" + q(office_)).status, 401);
  EXPECT_EQ(anonymous.post("/api/crm/contacts" + q(office_), form("A")).status, 401);
  EXPECT_EQ(julien.get("/api/crm/contacts" + q(office_)).status, 403);
  EXPECT_EQ(julien.post("/api/crm/contacts" + q(office_), form("A")).status, 403);
  EXPECT_EQ(contacts(), before);
  // The same session works in its own office, so the 403 above came from membership and not from a
  // failed sign-in.
  EXPECT_EQ(julien.get("/api/crm/contacts" + q(other_)).status, 200);
}

}  // namespace
}  // namespace ombrel::testing
