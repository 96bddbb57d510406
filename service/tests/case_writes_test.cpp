// Writing cases: creation, changes with their history, notes, interactions, labels, and
// many writers at once.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// An open case without any history yet.
const char* const kFresh =
    "status = 'need_more_info' AND NOT EXISTS (SELECT 1 FROM case_audit a WHERE a.case_id = "
    "cases.id)";

// GoogleTest builds a new fixture object for each test, so every test starts its own TestServer
// and signs in again. Tests go through HTTP with client_ and reach into the database only to pick
// starting rows or count the result. office_ is the office the requests act in; other_office_
// supplies ids that belong to somebody else.
class CaseWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<TestServer>("small");
    office_ = server_->org("northfield");
    other_office_ = server_->org("val-des-pins");
    client_ = std::make_unique<Client>(*server_);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a client
    // that is not signed in.
    ASSERT_EQ(client_->sign_in("maya.chen@ombrel.test"), 200);
  }
  // The where text is pasted into the SQL, so pass only literals written in this file; the office
  // id is bound. The default "1" is true for every row. Ordering by seq makes repeated calls pick
  // the same case while the data is unchanged, and no match gives an empty string.
  std::string any_case(const std::string& office, const std::string& where = "1") {
    auto db = server_->app().pool.acquire();
    auto s = db->query(
        "SELECT id FROM cases WHERE organization_id = ? AND " + where + " ORDER BY seq LIMIT 1",
        office);
    return s.step() ? s.text(0) : "";
  }
  // A table name cannot be a bound parameter, hence the concatenation. The row with the lowest
  // rowid wins, and an office without rows gives an empty string.
  std::string any_row(const std::string& table, const std::string& office) {
    auto db = server_->app().pool.acquire();
    auto s = db->query(
        "SELECT id FROM " + table + " WHERE organization_id = ? ORDER BY rowid LIMIT 1", office);
    return s.step() ? s.text(0) : "";
  }
  // ASSERT_ macros need a function returning void, so the helpers that return JSON use EXPECT_: a
  // bad status is recorded and the test carries on with whatever data came back.
  json detail(const std::string& id) {
    Reply r = client_->get("/api/crm/cases/" + id + q(office_));
    EXPECT_EQ(r.status, 200);
    return r.data();
  }
  json audit(const std::string& id) {
    Reply r = client_->get("/api/crm/cases/" + id + "/audit" + q(office_));
    EXPECT_EQ(r.status, 200);
    return r.data();
  }
  // Members are destroyed in reverse order, so client_ goes before the server it was built on.
  // Keep server_ declared first.
  std::unique_ptr<TestServer> server_;
  std::string office_, other_office_;
  std::unique_ptr<Client> client_;
};

TEST_F(CaseWrites, CreatedCaseIsReadableAtOnce) {
  json body = {{"title", "Passport renewal for urgent travel"},
               {"summary", "Needs it in ten days."},
               {"category", "Passport"},
               {"priority", "high"},
               {"status", "need_more_info"},
               {"contactMethod", "walk_in"},
               {"constituent",
                {{"firstName", "Zoé"},
                 {"lastName", "Thériault"},
                 {"email", "zoe@example.ca"},
                 {"city", "Saint-Rémi"}}},
               {"assignedToUserId", server_->user("priya.singh@ombrel.test")}};
  Reply r = client_->post("/api/crm/cases" + q(office_), body);
  ASSERT_EQ(r.status, 201) << r.body;
  const std::string id = r.data()["id"];
  json c = detail(id)["case"];
  EXPECT_EQ(c["title"], body["title"]);
  EXPECT_EQ(c["constituentFirstName"], "Zoé");
  EXPECT_EQ(c["assignedToName"], "Priya Singh");
  EXPECT_EQ(c["contactMethod"], "walk_in");
  bool listed = false;
  // The status parameter is appended with an ampersand, so q() has to have opened the query string
  // already.
  for (const auto& x : client_->get("/api/crm/cases" + q(office_) + "&status=all").data())
    listed |= x["id"] == id;
  EXPECT_TRUE(listed);
  // The new constituent belongs to the office, with a "created" audit entry.
  const std::string person = c["constituentId"];
  EXPECT_EQ(
      server_->count(
          "SELECT COUNT(*) FROM constituents WHERE id = ? AND organization_id = '" + office_ + "'",
          person),
      1);
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM constituent_audit WHERE constituent_id = ? AND "
                           "action = 'created'",
                           person),
            1);
  // An existing constituent of the office.
  Reply again = client_->post(
      "/api/crm/cases" + q(office_),
      json{{"title", "Second file"}, {"contactMethod", "email"}, {"constituentId", person}});
  ASSERT_EQ(again.status, 201);
  // Both cases now share one constituent. The second lists the first and leaves itself out, which
  // makes exactly one related case.
  EXPECT_EQ(detail(again.data()["id"])["relatedCases"].size(), 1u);
}

// Each row is posted in turn, and the table counts are compared only after the last one. A row
// that is refused but still stores something therefore shows up in the final counts, not under its
// own name.
TEST_F(CaseWrites, RefusedCreationsWriteNothing) {
  const std::string foreign_person = any_row("constituents", other_office_);
  const json person = {{"firstName", "Ann"}};
  struct Case {
    const char* name;
    json body;
    int status;
    // Checked in both directions: the answer must contain "contact", in any letter case, when this
    // is true and must not when it is false. A new error text for a title or priority that happens
    // to say "contact" would fail its row.
    bool mentions_contact;
  };
  const std::vector<Case> table = {
      {"no contact method", {{"title", "T"}, {"constituent", person}}, 422, true},
      {"unknown contact method",
       {{"title", "T"}, {"contactMethod", "fax"}, {"constituent", person}},
       422,
       true},
      {"blank title",
       {{"title", "  "}, {"contactMethod", "phone"}, {"constituent", person}},
       422,
       false},
      {"bad priority",
       {{"title", "T"}, {"priority", "asap"}, {"contactMethod", "phone"}, {"constituent", person}},
       422,
       false},
      {"no constituent", {{"title", "T"}, {"contactMethod", "phone"}}, 422, false},
      {"both constituents",
       {{"title", "T"},
        {"contactMethod", "phone"},
        {"constituent", person},
        {"constituentId", foreign_person}},
       422,
       false},
      {"other office's constituent",
       {{"title", "T"}, {"contactMethod", "phone"}, {"constituentId", foreign_person}},
       422,
       false},
      {"nameless new constituent",
       {{"title", "T"}, {"contactMethod", "phone"}, {"constituent", {{"city", "X"}}}},
       422,
       false},
      {"assignee outside the office",
       {{"title", "T"},
        {"contactMethod", "phone"},
        {"constituent", person},
        {"assignedToUserId", server_->user("julien.tremblay@ombrel.test")}},
       422,
       false},
      {"title of the wrong type",
       {{"title", 5}, {"contactMethod", "phone"}, {"constituent", person}},
       400,
       false},
      {"constituent of the wrong type",
       {{"title", "T"}, {"contactMethod", "phone"}, {"constituent", "Ann"}},
       400,
       false},
  };
  // The counts cover all offices, so a row written to the wrong one is noticed too. Counting
  // constituents matters for bodies such as the one with a bad assignee, where the new person is
  // valid and could be inserted before the refusal.
  const int64_t cases = server_->count("SELECT COUNT(*) FROM cases");
  const int64_t people = server_->count("SELECT COUNT(*) FROM constituents");
  for (const auto& tc : table) {
    Reply r = client_->post("/api/crm/cases" + q(office_), tc.body);
    EXPECT_EQ(r.status, tc.status) << tc.name << ": " << r.body;
    EXPECT_EQ(ascii_lower(r.body).find("contact") != std::string::npos, tc.mentions_contact)
        << tc.name << ": " << r.body;
  }
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM cases"), cases);
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM constituents"), people);
}

TEST_F(CaseWrites, StatusChangesKeepHistory) {
  // A fresh case has a known status and an empty audit log, which is what allows the exact counts
  // of three below and the fixed starting value of from.
  const std::string id = any_case(office_, kFresh);
  ASSERT_FALSE(id.empty());
  const std::string path = "/api/crm/cases/" + id + q(office_);
  // The path runs through closed on purpose: leaving it again for review is what shows that
  // resolvedAt gets cleared.
  const std::vector<std::string> steps = {"call", "closed", "review"};
  for (const auto& st : steps) ASSERT_EQ(client_->patch(path, json{{"status", st}}).status, 200);
  // Same status again: no new history.
  ASSERT_EQ(client_->patch(path, json{{"status", "review"}}).status, 200);

  json d = detail(id);
  EXPECT_EQ(d["case"]["status"], "review");
  // The key has to be absent here; a resolvedAt that is present with a null value would fail.
  EXPECT_FALSE(d["case"].contains("resolvedAt")) << "reopening clears resolvedAt";
  ASSERT_EQ(d["statusEvents"].size(), 3u);
  // Events come oldest first, and from carries the status each one must start at: need_more_info
  // to call, call to closed, closed to review.
  std::string from = "need_more_info";
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(d["statusEvents"][i]["fromStatus"], from);
    EXPECT_EQ(d["statusEvents"][i]["toStatus"], steps[i]);
    EXPECT_EQ(d["statusEvents"][i]["actorName"], "Maya Chen");
    from = steps[i];
  }
  json entries = audit(id);
  ASSERT_EQ(entries.size(), 3u);
  // The audit log runs the other way, newest first, so entry 0 is the last real change, closed to
  // review. The repeated review patch would otherwise stand here with review as its old value.
  EXPECT_EQ(entries[0]["field"], "status");
  EXPECT_EQ(entries[0]["oldValue"], "closed");
  EXPECT_EQ(entries[0]["newValue"], "review");

  ASSERT_EQ(client_->patch(path, json{{"status", "closed"}}).status, 200);
  EXPECT_TRUE(detail(id)["case"]["resolvedAt"].is_string()) << "closing sets resolvedAt";
}

TEST_F(CaseWrites, ContactMethodChangeAnswersItsAuditEntry) {
  // Choosing a case that is on phone fixes the old value and makes mail a real change, since
  // patching a field to its present value need not log anything.
  const std::string id = any_case(office_, "contact_method = 'phone'");
  Reply r = client_->patch("/api/crm/cases/" + id + q(office_), json{{"contactMethod", "mail"}});
  ASSERT_EQ(r.status, 200);
  json entries = r.data()["entries"];
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["field"], "contact_method");
  EXPECT_EQ(entries[0]["oldValue"], "phone");
  EXPECT_EQ(entries[0]["newValue"], "mail");
  EXPECT_EQ(entries[0]["actorName"], "Maya Chen");
  json logged = audit(id);
  ASSERT_FALSE(logged.empty());
  // The case may have earlier history, so the test compares ids at the newest position instead of
  // counting entries. The entry in the patch answer must be the stored one.
  EXPECT_EQ(logged[0]["id"], entries[0]["id"]);
}

TEST_F(CaseWrites, AssignmentSetsAndClearsBothMembers) {
  const std::string id = any_case(office_);
  const std::string path = "/api/crm/cases/" + id + q(office_);
  const std::string marc = server_->user("marc.gagnon@ombrel.test");
  // Somebody is assigned first so that the null patch has something to clear. An explicit JSON
  // null means unassign.
  ASSERT_EQ(client_->patch(path, json{{"assignedToUserId", marc}}).status, 200);
  EXPECT_EQ(detail(id)["case"]["assignedToName"], "Marc Gagnon");
  ASSERT_EQ(client_->patch(path, json{{"assignedToUserId", nullptr}}).status, 200);
  json c = detail(id)["case"];
  // Indexing a non-const json object with a missing key yields null, so this accepts both an
  // absent member and one that is null.
  EXPECT_TRUE(c["assignedToUserId"].is_null());
  EXPECT_TRUE(c["assignedToName"].is_null());
}

TEST_F(CaseWrites, RefusedChangesLeaveTheCaseAlone) {
  const std::string id = any_case(office_, kFresh);
  const std::string path = "/api/crm/cases/" + id + q(office_);
  // The whole object is kept, so a change to any returned field is caught by the comparison after
  // all the refusals.
  json before = detail(id)["case"];
  struct Case {
    json body;
    int status;
  };
  // 422 answers a known field with an unacceptable value; 400 answers a wrong JSON type, an empty
  // object or title, a field this patch does not take. The second row pairs a valid status with a
  // bad contact method: a change must be applied whole or not at all, so closed may not be saved.
  const Case table[] = {
      {{{"status", "resolved"}}, 422},  // older values are read, never written
      {{{"status", "closed"}, {"contactMethod", "pigeon"}}, 422},
      {{{"status", 3}}, 400},
      {{{"assignedToUserId", server_->user("julien.tremblay@ombrel.test")}}, 422},
      {{{"priority", "whenever"}}, 422},
      {{{"dueAt", "next tuesday"}}, 422},
      {json::object(), 400},
      {{{"title", "renamed"}}, 400},
  };
  for (const auto& tc : table)
    EXPECT_EQ(client_->patch(path, tc.body).status, tc.status) << tc.body.dump();
  EXPECT_EQ(detail(id)["case"], before);
  EXPECT_TRUE(audit(id).empty());
}

TEST_F(CaseWrites, NotesAndInteractionsMayChangeTheStatus) {
  const std::string id = any_case(office_, kFresh);
  const std::string base = "/api/crm/cases/" + id;
  Reply note =
      client_->post(base + "/notes" + q(office_), json{{"body", "  Called the office.  "},
                                                       {"isPrivate", true},
                                                       {"status", "waiting_on_department"}});
  ASSERT_EQ(note.status, 201);
  EXPECT_EQ(note.data()["body"], "Called the office.");
  EXPECT_EQ(note.data()["createdByName"], "Maya Chen");
  Reply call =
      client_->post(base + "/interactions" + q(office_), json{{"type", "phone_call"},
                                                              {"body", "Left a message."},
                                                              {"externalContactName", "Nadia"},
                                                              {"status", "call"}});
  ASSERT_EQ(call.status, 201);
  EXPECT_EQ(call.data()["staffName"], "Maya Chen");
  EXPECT_EQ(call.data()["externalContactName"], "Nadia");

  json d = detail(id);
  EXPECT_EQ(d["case"]["status"], "call");
  // Two events are expected, need_more_info to waiting_on_department from the note and then on to
  // call from the interaction. The audit log must also hold two entries in total, so neither post
  // may log anything beyond one entry.
  ASSERT_EQ(d["statusEvents"].size(), 2u);
  EXPECT_EQ(d["notes"].back()["id"], note.data()["id"]);
  EXPECT_EQ(d["interactions"].back()["type"], "phone_call");
  EXPECT_EQ(audit(id).size(), 2u);

  // The second body below has valid text and a bad status, so the count proves that the note is
  // not stored when its status is refused.
  const int64_t notes = server_->count("SELECT COUNT(*) FROM case_notes");
  EXPECT_EQ(client_->post(base + "/notes" + q(office_), json{{"body", "   "}}).status, 422);
  EXPECT_EQ(
      client_->post(base + "/notes" + q(office_), json{{"body", "x"}, {"status", "gone"}}).status,
      422);
  EXPECT_EQ(
      client_->post(base + "/notes" + q(office_), json{{"body", "x"}, {"isPrivate", "yes"}}).status,
      400);
  EXPECT_EQ(
      client_->post("/api/crm/cases/case_nope/notes" + q(office_), json{{"body", "x"}}).status,
      404);
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM case_notes"), notes);
}

TEST_F(CaseWrites, RepliesNameTheirRecipient) {
  const std::string id = any_case(office_);
  const std::string path = "/api/crm/cases/" + id + "/interactions" + q(office_);
  const std::string contact = any_row("external_contacts", office_);
  std::string contact_name;
  {
    auto db = server_->app().pool.acquire();
    auto s = db->query("SELECT name FROM external_contacts WHERE id = ?", contact);
    s.step();
    contact_name = s.text(0);
  }
  Reply to_known = client_->post(
      path, json{{"type", "email"}, {"body", "Subject\n\nBody"}, {"externalContactId", contact}});
  ASSERT_EQ(to_known.status, 201);
  EXPECT_EQ(to_known.data()["externalContactName"], contact_name);

  const int64_t contacts = server_->count("SELECT COUNT(*) FROM external_contacts");
  Reply to_new = client_->post(
      path, json{{"type", "email"},
                 {"body", "Hello"},
                 {"newContact", {{"name", "Jo Bloggs"}, {"organizationName", "City Hall"}}}});
  ASSERT_EQ(to_new.status, 201);
  EXPECT_EQ(to_new.data()["externalContactName"], "Jo Bloggs");
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM external_contacts"), contacts + 1);

  // The case may already have linked contacts, so the test looks for both recipients in a set and
  // relies on neither order nor size. Replying to a contact links it to the case, whether it
  // existed before or was created by the reply.
  std::set<std::string> linked;
  json d = detail(id);
  for (const auto& c : d["contacts"]) linked.insert(c["id"]);
  EXPECT_TRUE(linked.count(contact));
  EXPECT_TRUE(linked.count(to_new.data()["externalContactId"].get<std::string>()));

  const int64_t interactions = server_->count("SELECT COUNT(*) FROM interactions");
  // In order: two recipients at once, a contact of another office, a new contact with a blank
  // name, and a malformed type. The contact count after the loop also shows that no refused
  // newContact was left behind.
  const json refused[] = {
      {{"type", "email"},
       {"body", "x"},
       {"externalContactId", contact},
       {"newContact", {{"name", "A"}}}},
      {{"type", "email"},
       {"body", "x"},
       {"externalContactId", any_row("external_contacts", other_office_)}},
      {{"type", "email"}, {"body", "x"}, {"newContact", {{"name", " "}}}},
      {{"type", "Phone Call!"}, {"body", "x"}},
  };
  for (const auto& body : refused) EXPECT_EQ(client_->post(path, body).status, 422) << body.dump();
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM interactions"), interactions);
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM external_contacts"), contacts + 1);
}

TEST_F(CaseWrites, LabelsKeepOnePerGroup) {
  const std::string id = any_case(office_);
  const std::string base = "/api/crm/cases/" + id + "/labels";
  // Looks a label up by its exact stored name within the office, and gives an empty string when
  // there is none.
  auto label = [&](const std::string& name) {
    auto db = server_->app().pool.acquire();
    auto s =
        db->query("SELECT id FROM labels WHERE organization_id = ? AND name = ?", office_, name);
    return s.step() ? s.text(0) : "";
  };
  auto names = [&] {
    std::set<std::string> out;
    json d = detail(id);
    for (const auto& l : d["labels"]) out.insert(l["name"]);
    return out;
  };
  {
    // Existing labels are removed so that names() can be compared with exact sets. The braces end
    // the statement and the connection handle before the next request.
    auto db = server_->app().pool.acquire();
    db->exec("DELETE FROM case_labels WHERE case_id = ?", id);
  }
  // The part before the slash is the group. Program/IRCC therefore pushes out Program/CRA, while
  // VIP has no group and stays.
  ASSERT_EQ(client_->post(base + q(office_), json{{"labelId", label("Program/CRA")}}).status, 200);
  ASSERT_EQ(client_->post(base + q(office_), json{{"labelId", label("VIP")}}).status, 200);
  ASSERT_EQ(client_->post(base + q(office_), json{{"labelId", label("Program/IRCC")}}).status, 200);
  EXPECT_EQ(names(), (std::set<std::string>{"Program/IRCC", "VIP"}))
      << "the group's label is replaced";

  // Create-and-attach by name; a name that exists (in any case) attaches the existing label.
  Reply made = client_->post(base + q(office_), json{{"name", " Follow-up / Call back "}});
  ASSERT_EQ(made.status, 201);
  EXPECT_EQ(client_->post(base + q(office_), json{{"name", "program/cra"}}).status, 200);
  EXPECT_EQ(names(), (std::set<std::string>{"Program/CRA", "VIP", "Follow-up/Call back"}));
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM labels WHERE name = 'Follow-up/Call back'"), 1);

  const int64_t labels = server_->count("SELECT COUNT(*) FROM labels");
  // Refused are a second slash, an empty group, a name of 81 characters, a body with neither name
  // nor labelId, and one with both.
  for (const auto& bad :
       {json{{"name", "a/b/c"}}, json{{"name", " / x"}}, json{{"name", std::string(81, 'x')}},
        json::object(), json{{"name", "x"}, {"labelId", label("VIP")}}})
    EXPECT_EQ(client_->post(base + q(office_), bad).status, 400) << bad.dump();
  std::string foreign_label;
  {
    auto db = server_->app().pool.acquire();
    auto s = db->query("SELECT id FROM labels WHERE organization_id = ? LIMIT 1", other_office_);
    s.step();
    foreign_label = s.text(0);
  }
  // A label of another office is answered as not found, both here and when detaching it below.
  EXPECT_EQ(client_->post(base + q(office_), json{{"labelId", foreign_label}}).status, 404);
  EXPECT_EQ(server_->count("SELECT COUNT(*) FROM labels"), labels);

  EXPECT_EQ(client_->del(base + "/" + label("VIP") + q(office_)).status, 200);
  EXPECT_EQ(names(), (std::set<std::string>{"Program/CRA", "Follow-up/Call back"}));
  EXPECT_EQ(client_->del(base + "/" + foreign_label + q(office_)).status, 404);
}

// Eight staff write notes and status changes on the same cases at once: nothing is lost and
// every status event has its audit entry, chained from one status to the next.
TEST_F(CaseWrites, ConcurrentWritersLoseNothing) {
  // The two conditions ask for different statuses, so these are two distinct cases. The closed one
  // may bring notes and history of its own, which the checks at the end have to allow for.
  const std::vector<std::string> cases = {any_case(office_, kFresh),
                                          any_case(office_, "status = 'closed'")};
  constexpr int kClients = 8, kRounds = 12;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t) {
    // t is captured by value because the loop goes on changing it. Everything else is captured by
    // reference, which holds only because the threads are joined before those locals go out of
    // scope.
    threads.emplace_back([&, t] {
      Client c(*server_);
      if (c.sign_in(t % 2 ? "maya.chen@ombrel.test" : "priya.singh@ombrel.test") != 200) {
        // A failed sign-in counts as a full set of failed rounds, and the thread ends without
        // writing.
        failures += kRounds;
        return;
      }
      for (int i = 0; i < kRounds; ++i) {
        // With two cases, t + i alternates between them, and for any given i four of the eight
        // threads aim at the same case. The status index starts three further along for each
        // thread, so competing writers mostly ask for different statuses.
        const std::string& id = cases[(t + i) % cases.size()];
        const std::string& st = kStatuses[(t * 3 + i) % kStatuses.size()];
        Reply n = c.post("/api/crm/cases/" + id + "/notes" + q(office_),
                         json{{"body", "note " + std::to_string(t) + "/" + std::to_string(i)}});
        Reply p = c.patch("/api/crm/cases/" + id + q(office_), json{{"status", st}});
        if (n.status != 201 || p.status != 200) failures++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  int64_t notes = 0;
  for (const auto& id : cases) {
    json d = detail(id);
    int64_t mine = 0;
    // Only bodies that begin with "note " are counted, which sets aside other notes already on the
    // case.
    for (const auto& n : d["notes"]) mine += n["body"].get<std::string>().rfind("note ", 0) == 0;
    notes += mine;
    // Events chain: each event starts where the previous ended and ends at the case's status.
    json events = d["statusEvents"];
    json entries = audit(id);
    // A patch to the status the case already has adds no event, so the number of events depends on
    // how the threads interleave. The test therefore compares events with status entries and
    // checks the chain instead of expecting a fixed number.
    size_t status_entries = 0;
    for (const auto& e : entries) status_entries += e["field"] == "status";
    EXPECT_EQ(status_entries, events.size()) << id;
    for (size_t i = 1; i < events.size(); ++i)
      EXPECT_EQ(events[i]["fromStatus"], events[i - 1]["toStatus"]) << id << " event " << i;
    if (!events.empty()) {
      EXPECT_EQ(events.back()["toStatus"], d["case"]["status"]);
    }
  }
  // 8 clients times 12 rounds makes 96 notes over both cases.
  EXPECT_EQ(notes, kClients * kRounds);
}

}  // namespace
}  // namespace ombrel::testing
