// The demo seed, the schema and the settings.
#include <gtest/gtest.h>

#include <set>

#include "base/util.hpp"
#include "base/vocabulary.hpp"
#include "seed/seed.hpp"
#include "store/schema.hpp"
#include "test_support.hpp"

namespace ombrel::testing {
namespace {

// Walks both demo offices and counts rows straight from the database, then reads the case list
// once over HTTP. The checks inside the loop are EXPECTs, so one shortfall doesn't hide the ones
// after it, and most of them print the slug to tell the two offices apart.
TEST(DemoSeed, EveryScreenHasRealContent) {
  TestServer server("demo");
  for (const std::string slug : {"northfield", "val-des-pins"}) {
    const std::string org = server.org(slug);
    // Binds the office id to the query's single placeholder. It captures `org` by reference, so it
    // is valid only within this pass of the loop.
    auto n = [&](const std::string& sql) { return server.count(sql, org); };
    EXPECT_GE(n("SELECT COUNT(*) FROM constituents WHERE organization_id = ?"), 300) << slug;
    EXPECT_GE(n("SELECT COUNT(*) FROM cases WHERE organization_id = ?"), 600) << slug;
    EXPECT_GE(n("SELECT COUNT(*) FROM external_contacts WHERE organization_id = ?"), 40) << slug;
    // An exact count: an office that lacks one kind fails, and so does one that gains an eighth.
    EXPECT_EQ(n("SELECT COUNT(DISTINCT kind) FROM external_contacts WHERE organization_id = ?"), 7)
        << slug;
    EXPECT_GE(n("SELECT COUNT(*) FROM reply_templates WHERE organization_id = ? AND "
                "archived_at IS NULL AND body LIKE '%{first_name}%'"),
              8)
        << slug;
    // Read with the check before it, this needs nine templates or more per office: eight live ones
    // with the first-name placeholder and exactly one archived.
    EXPECT_EQ(n("SELECT COUNT(*) FROM reply_templates WHERE organization_id = ? AND "
                "archived_at IS NOT NULL"),
              1)
        << slug;
    // The office id is spliced into the SQL because count() binds one argument at most, and here
    // the status takes that place.
    for (const auto& st : kStatuses)
      EXPECT_GT(server.count("SELECT COUNT(*) FROM cases WHERE organization_id = '" + org +
                                 "' AND status = ?",
                             st),
                0)
          << slug << " " << st;
    for (const std::string older : {"resolved", "in_progress"})
      EXPECT_GT(server.count("SELECT COUNT(*) FROM cases WHERE organization_id = '" + org +
                                 "' AND status = ?",
                             older),
                0)
          << slug << " " << older;
    for (const auto& m : kContactMethods)
      EXPECT_GT(server.count("SELECT COUNT(*) FROM cases WHERE organization_id = '" + org +
                                 "' AND contact_method = ?",
                             m),
                0);
    for (const auto& p : kPriorities)
      EXPECT_GT(server.count("SELECT COUNT(*) FROM cases WHERE organization_id = '" + org +
                                 "' AND priority = ?",
                             p),
                0);
    // Each query must find at least one row in each office, so NULL and non-NULL forms of a column
    // are both covered where both are listed. Notes, interactions, events, contacts, labels and
    // audit rows are joined to their case, whose organization_id limits them to the office. The
    // GLOB class `[^ -~]` matches a character outside the range from space to tilde, so a name
    // with é counts and a plain ASCII one doesn't.
    const char* present[] = {
        "SELECT COUNT(*) FROM cases WHERE organization_id = ? AND contact_method IS NULL",
        "SELECT COUNT(*) FROM cases WHERE organization_id = ? AND assigned_to_user_id IS NULL",
        "SELECT COUNT(*) FROM cases WHERE organization_id = ? AND assigned_to_user_id IS NOT NULL",
        "SELECT COUNT(*) FROM constituents WHERE organization_id = ? AND preferred_name IS NOT "
        "NULL",
        "SELECT COUNT(*) FROM constituents WHERE organization_id = ? AND email IS NULL",
        "SELECT COUNT(*) FROM constituents WHERE organization_id = ? AND phone IS NULL",
        "SELECT COUNT(*) FROM constituents WHERE organization_id = ? AND (first_name GLOB '*[^ "
        "-~]*' "
        "OR last_name GLOB '*[^ -~]*')",
        "SELECT COUNT(*) FROM case_notes n JOIN cases c ON c.id = n.case_id WHERE "
        "c.organization_id = ?",
        "SELECT COUNT(*) FROM interactions i JOIN cases c ON c.id = i.case_id WHERE "
        "c.organization_id = ? AND i.type = 'phone_call'",
        "SELECT COUNT(*) FROM interactions i JOIN cases c ON c.id = i.case_id WHERE "
        "c.organization_id = ? AND i.type = 'email'",
        "SELECT COUNT(*) FROM status_events e JOIN cases c ON c.id = e.case_id WHERE "
        "c.organization_id = ?",
        "SELECT COUNT(*) FROM documents WHERE organization_id = ?",
        "SELECT COUNT(*) FROM case_contacts x JOIN cases c ON c.id = x.case_id WHERE "
        "c.organization_id = ?",
        "SELECT COUNT(*) FROM case_labels x JOIN cases c ON c.id = x.case_id WHERE "
        "c.organization_id = ?",
        "SELECT COUNT(*) FROM appointments WHERE organization_id = ?",
        "SELECT COUNT(*) FROM reply_templates WHERE organization_id = ?",
        "SELECT COUNT(*) FROM case_audit a JOIN cases c ON c.id = a.case_id WHERE "
        "c.organization_id = ? AND a.field = 'contact_method'",
    };
    for (const char* sql : present) EXPECT_GT(n(sql), 0) << slug << ": " << sql;
    // Never two labels of one group on a record.
    EXPECT_EQ(
        n("SELECT COUNT(*) FROM (SELECT x.case_id FROM case_labels x JOIN labels l ON "
          "l.id = x.label_id JOIN cases c ON c.id = x.case_id WHERE c.organization_id = ? "
          "AND l.group_name IS NOT NULL GROUP BY x.case_id, l.group_name HAVING COUNT(*) > 1)"),
        0);
    // A case's history ends at its current status.
    EXPECT_EQ(
        n("SELECT COUNT(*) FROM cases c WHERE c.organization_id = ? AND (SELECT e.to_status "
          "FROM status_events e WHERE e.case_id = c.id ORDER BY e.created_at DESC, e.seq DESC "
          "LIMIT 1) <> c.status"),
        0);
    // Every seeded document has its file.
    auto db = server.app().pool.acquire();
    // The statement is declared after the connection it runs on, so it is destroyed first, before
    // the connection is released at the end of the pass.
    auto s =
        db->query("SELECT storage_key, size_bytes FROM documents WHERE organization_id = ?", org);
    // file_size() without an error_code throws when the file is missing, so a lost file fails the
    // test by exception and a truncated one by the size comparison. The loop can't pass on an
    // empty table, since the list above already asked for at least one document.
    while (s.step())
      EXPECT_EQ(std::filesystem::file_size(server.dir() / "documents" / s.text(0)),
                static_cast<uintmax_t>(s.int64(1)));
  }
  // Opening the newest case of the seeded office works through the API as well.
  Client c(server);
  ASSERT_EQ(c.sign_in("maya.chen@ombrel.test"), 200);
  // The SQL check accepts 600 cases or more, but the answer must hold exactly 600 rows. If the
  // seed grows past that, this passes only when the list itself stops at 600.
  EXPECT_EQ(c.get("/api/crm/cases" + q(server.org("northfield")) + "&status=all").data().size(),
            600u);
}

// Seeds two separate services in turn and compares the account lists they yield. The data folders
// differ between the passes, so nothing in the JSON may depend on the path.
TEST(DemoSeed, AccountsAreListedAndDeterministic) {
  std::vector<json> runs;
  for (int i = 0; i < 2; ++i) {
    TestServer server("small");
    // Points a second Settings at the folder the running server has just seeded. The list must be
    // taken inside this pass, because the server's destructor deletes the folder.
    Settings s;
    s.data_dir = server.dir().string();
    s.demo_password = kPassword;
    runs.push_back(demo_accounts_json(s));
  }
  EXPECT_EQ(runs[0], runs[1]) << "the same seed makes the same accounts and offices";
  const json& accounts = runs[0];
  // Each flag is ORed over the accounts, so it is enough that one account of each sort exists.
  bool two_roles = false, admin_only = false, platform = false;
  for (const auto& a : accounts) {
    EXPECT_EQ(a["password"], kPassword);
    std::set<std::string> roles;
    std::set<std::string> slugs;
    for (const auto& o : a["organizations"]) {
      roles.insert(o["role"]);
      slugs.insert(o["slug"]);
    }
    // Roles are collected in a set, so holding the same role in both offices gives size 1 and
    // doesn't count. Admin in one and staff in the other gives size 2 and does.
    two_roles |= slugs.count("northfield") && slugs.count("val-des-pins") && roles.size() > 1;
    // Here "admin" is an organization's slug, not a role. The whole set is compared, so an account
    // that also belongs to an office doesn't match.
    admin_only |= slugs == std::set<std::string>{"admin"};
    platform |= roles.count("platform_admin") > 0;
  }
  EXPECT_TRUE(two_roles);
  EXPECT_TRUE(admin_only);
  EXPECT_TRUE(platform);
}

TEST(Schema, MigrationIsIdempotentAndRefusesNewerDatabases) {
  auto dir =
      std::filesystem::temp_directory_path() / ("ombrel-schema-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the statement and the connection before remove_all() deletes the
    // database file under them.
    Connection c((dir / "db").string());
    migrate(c);
    // The second run meets an up-to-date database and must neither throw nor move the version.
    migrate(c);
    auto s = c.query("PRAGMA user_version");
    s.step();
    EXPECT_EQ(s.int64(0), kSchemaVersion);
    c.exec_script("PRAGMA user_version = " + std::to_string(kSchemaVersion + 1));
    EXPECT_THROW(migrate(c), DbError);
  }
  std::filesystem::remove_all(dir);
}

TEST(Settings, FlagsAndErrors) {
  Settings s = parse_settings({"--data-dir", "/d", "--listen", "0.0.0.0:9443", "--seed", "large",
                               "--document-storage", "off", "--session-idle-seconds=60"});
  EXPECT_EQ(s.host, "0.0.0.0");
  EXPECT_EQ(s.port, 9443);
  EXPECT_EQ(s.seed, "large");
  EXPECT_FALSE(s.document_storage);
  EXPECT_EQ(s.session_idle_seconds, 60);
  // These three values were not passed as flags. The certificate paths follow from the data
  // folder, and the origin takes the listening port but names localhost, not 0.0.0.0.
  EXPECT_EQ(s.tls_cert, "/d/tls/server.pem");
  EXPECT_EQ(s.tls_key, "/d/tls/server-key.pem");
  EXPECT_EQ(s.public_origin, "https://localhost:9443");
  // The rows between the first and the last give a data folder, so only the other flag can be what
  // is refused. 70000 is above 65535, the highest port, and the last row ends before the flag's
  // value.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--data-dir", "/d", "--listen", "nowhere"},
      {"--data-dir", "/d", "--listen", "h:70000"},
      {"--data-dir", "/d", "--seed", "huge"},
      {"--data-dir", "/d", "--threads", "many"},
      {"--data-dir", "/d", "--demo-password", "short"},
      {"--data-dir", "/d", "--bogus", "1"},
      {"--data-dir"},
  };
  for (const auto& args : bad) EXPECT_THROW(parse_settings(args), std::invalid_argument);
}

TEST(Settings, MissingTlsFilesStopTheStart) {
  auto dir =
      std::filesystem::temp_directory_path() / ("ombrel-notls-" + std::to_string(::getpid()));
  // The folder is only named here, not created, so there is no tls/server.pem in it. Parsing stays
  // outside the try block: the settings are valid and the failure has to come from the Service
  // constructor.
  Settings s = parse_settings({"--data-dir", dir.string(), "--listen", "127.0.0.1:0"});
  try {
    Service svc(s);
    FAIL() << "started without a certificate";
  } catch (const std::runtime_error& e) {
    // The message must name the missing file, so some other runtime_error doesn't pass for the
    // expected one.
    EXPECT_NE(std::string(e.what()).find("server.pem"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ombrel::testing
