#include "scheme_registration.h"

#include <gtest/gtest.h>

#include "ombrel/shell/app.h"

namespace ombrel::shell {
namespace {

std::string exec_line(const std::string& entry) {
  auto start = entry.find("\nExec=");
  auto end = entry.find('\n', start + 1);
  return entry.substr(start + 6, end - start - 6);
}

TEST(DesktopEntry, QuotesTheExecutableForTheExecKey) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/opt/ombrel/ombrel", R"("/opt/ombrel/ombrel" %u)"},
      {"/home/a b/ombrel", R"("/home/a b/ombrel" %u)"},
      {"/tmp/100%/ombrel", R"("/tmp/100%%/ombrel" %u)"},
      {"/tmp/$HOME/`x`/ombrel", R"("/tmp/\\$HOME/\\`x\\`/ombrel" %u)"},
      {"/tmp/q\"/ombrel", R"("/tmp/q\\"/ombrel" %u)"},
      {"/tmp/back\\slash/ombrel", R"("/tmp/back\\\\slash/ombrel" %u)"},
  };
  for (const auto& [path, want] : cases) {
    SCOPED_TRACE(path);
    auto entry = desktop_entry("Ombrel", path, {"ombrel"});
    ASSERT_TRUE(entry);
    EXPECT_EQ(exec_line(*entry), want);
  }
}

TEST(DesktopEntry, DeclaresEverySchemeAndRefusesLineBreaks) {
  auto entry = desktop_entry("Ombrel", "/opt/ombrel", {"ombrel", "other"});
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find("\nMimeType=x-scheme-handler/ombrel;x-scheme-handler/other;\n"),
            std::string::npos);
  EXPECT_NE(entry->find("\nNoDisplay=true\n"), std::string::npos);
  EXPECT_FALSE(desktop_entry("Ombrel", "/opt/x\nExec=evil", {"ombrel"}));
}

TEST(Permissions, AllowNeedsTheGrantAndNoDeny) {
  PermissionTable table;
  table.defined = {"allow-api-request", "deny-api-request", "allow-clear-api-cache",
                   "deny-clear-api-cache"};
  table.granted["main"] = {"allow-api-request", "allow-clear-api-cache"};
  table.granted["other"] = {"allow-api-request", "deny-api-request"};
  EXPECT_TRUE(table.allows("main", "api_request"));
  EXPECT_TRUE(table.allows("main", "clear_api_cache"));
  EXPECT_FALSE(table.allows("main", "drop_tables"));
  EXPECT_FALSE(table.allows("other", "api_request"));
  EXPECT_FALSE(table.allows("other", "clear_api_cache"));
  EXPECT_FALSE(table.allows("nobody", "api_request"));
  EXPECT_FALSE(table.check());
  table.granted["main"].insert("allow-everything");
  EXPECT_TRUE(table.check());
}

TEST(StateRegistry, HandsOutManagedStateByType) {
  StateRegistry registry;
  registry.manage(std::make_shared<int>(7));
  registry.manage(std::make_shared<std::string>("x"));
  EXPECT_EQ(registry.get<int>(), 7);
  EXPECT_EQ(registry.get<std::string>(), "x");
  EXPECT_EXIT(registry.manage(std::make_shared<int>(8)), testing::ExitedWithCode(101),
              "state managed twice");
}

}  // namespace
}  // namespace ombrel::shell
