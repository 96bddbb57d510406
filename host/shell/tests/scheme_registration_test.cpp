/*
 * Checks the text of the desktop entry that registers the program for its URL schemes. One test
 * compares the quoted Exec value, picked out by a small helper, for paths with awkward characters;
 * the other looks at the scheme list and at refused input.
 */
#include "scheme_registration.h"

#include <gtest/gtest.h>

namespace ombrel::shell {
namespace {

// The 6 skips the line break and "Exec=": in "[D]\nExec=a\n" start is 3 and end is 10, so one
// character is taken from index 9.
std::string exec_line(const std::string& entry) {
  auto start = entry.find("\nExec=");
  auto end = entry.find('\n', start + 1);
  return entry.substr(start + 6, end - start - 6);
}

TEST(DesktopEntry, QuotesTheExecutableForTheExecKey) {
  // Quoting adds one backslash and the entry's own string escaping doubles it, so `$` gets two and
  // a backslash becomes four. A percent sign is doubled because % starts a field code such as %u.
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

}  // namespace
}  // namespace ombrel::shell
