// The service's layers point one way: base <- store <- http <- api, and the seed writes
// through the store. Only the composition (service.cpp, main.cpp) sees every layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

TEST(Layers, IncludesPointOneWay) {
  const std::map<std::string, std::set<std::string>> allowed = {
      {"base", {"base"}},
      {"store", {"base", "store"}},
      {"http", {"base", "store", "http"}},
      {"api", {"base", "store", "http", "api"}},
      {"seed", {"base", "store", "seed"}},
  };
  const std::regex include(R"re(^#include "([a-z_]+)/)re");
  int files = 0;
  for (const auto& [layer, may] : allowed) {
    for (const auto& entry : fs::directory_iterator(fs::path(OMBREL_SERVICE_SRC_DIR) / layer)) {
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, include))
          EXPECT_TRUE(may.count(m[1].str()))
              << entry.path().filename() << " (" << layer << ") includes " << m[1];
        else if (line.starts_with("#include \""))
          ADD_FAILURE() << entry.path() << ": name the layer of " << line;
      }
    }
  }
  EXPECT_GT(files, 20);
}

}  // namespace
}  // namespace ombrel::testing
