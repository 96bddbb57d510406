/*
 * Checks how a suggested download name becomes a usable file name, and how that name is then made
 * unique in a folder. The existence test is passed in as a function, so no case touches the disk.
 */
#include "ombrel/shell/download_names.h"

#include <gtest/gtest.h>

#include <set>

namespace ombrel::shell {
namespace {

TEST(DownloadNames, KeepsPlainNamesAndStripsPathsAndControls) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ombrel-dashboard.csv", "ombrel-dashboard.csv"},
      {"Letter to Ministry (draft).pdf", "Letter to Ministry (draft).pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\x\\report.docx", "report.docx"},
      {"a\nb\tc.txt", "abc.txt"},
      {"  .hidden. ", "hidden"},
      {"..", "download"},
      {"", "download"},
      {"r\xc3\xa9sum\xc3\xa9.pdf", "r\xc3\xa9sum\xc3\xa9.pdf"},
  };
  for (const auto& [suggested, want] : cases) {
    SCOPED_TRACE(suggested);
    EXPECT_EQ(safe_download_name(suggested), want);
  }
}

TEST(DownloadNames, CutsLongNamesAtACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 150; ++i) name += "\xc3\xa9";  // 300 bytes of two-byte characters
  std::string safe = safe_download_name(name);
  EXPECT_LE(safe.size(), 200u);
  // Every character here takes two bytes, so an odd size would mean the cut had split one.
  EXPECT_EQ(safe.size() % 2, 0u);
}

TEST(DownloadNames, NumbersNamesThatExistAlready) {
  std::set<std::filesystem::path> taken = {"/d/a.csv", "/d/a (1).csv", "/d/notes", "/d/.env"};
  auto exists = [&](const std::filesystem::path& p) { return taken.count(p) > 0; };
  EXPECT_EQ(unique_download_path("/d", "b.csv", exists), "/d/b.csv");
  EXPECT_EQ(unique_download_path("/d", "a.csv", exists), "/d/a (2).csv");
  EXPECT_EQ(unique_download_path("/d", "notes", exists), "/d/notes (1)");
  // A leading dot does not start an extension, so the number goes at the end instead of before
  // ".env".
  EXPECT_EQ(unique_download_path("/d", ".env", exists), "/d/.env (1)");
  // When every candidate is taken the search gives up with an empty path, which callers must check
  // for.
  EXPECT_EQ(unique_download_path("/d", "x.tar.gz", [](const auto&) { return true; }), "");
}

}  // namespace
}  // namespace ombrel::shell
