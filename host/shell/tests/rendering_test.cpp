/*
 * Checks how the shell falls back to painting on the CPU when the machine has no GPU. A render
 * node is looked for in a device folder, and its absence, together with what the user has already
 * set, determines the engine variables to add. The folder, the flags and the variable lookup are
 * all supplied by the tests, so the machine's own devices and environment have no influence.
 */
#include "ombrel/shell/rendering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ombrel::shell {
namespace {

class DeviceFolder : public ::testing::Test {
 protected:
  // The folder's name can repeat between runs, so leftovers of an interrupted run are removed
  // before it is created afresh.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("ombrel-dri-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Creates an ordinary one-byte file, which is enough because detection goes by the entry's name;
  // the temporary stream closes it at the end of the statement.
  void add(const std::string& name) { std::ofstream(dir_ / name).put('\0'); }
  std::filesystem::path dir_;
};

TEST_F(DeviceFolder, ARenderNodeIsFoundAmongOtherDevices) {
  add("card0");
  add("by-path");
  EXPECT_FALSE(has_render_node(dir_));
  add("renderD128");
  EXPECT_TRUE(has_render_node(dir_));
}

TEST_F(DeviceFolder, AMissingFolderHasNoRenderNode) {
  EXPECT_FALSE(has_render_node(dir_ / "absent"));
}

TEST(WithoutAGpu, CpuPaintingAndNoCompositingOnlyWithoutAGpuAndWithoutTheUsersOwnChoice) {
  struct Case {
    bool render_node;
    bool user_chose;
    bool expected;
  };
  // A GPU or a choice by the user is each enough to leave both settings alone.
  for (const auto& c : {Case{false, false, true}, Case{true, false, false},
                        Case{false, true, false}, Case{true, true, false}}) {
    SCOPED_TRACE(testing::Message()
                 << "render node " << c.render_node << ", user chose " << c.user_chose);
    EXPECT_EQ(wants_cpu_painting(c.render_node, c.user_chose), c.expected);
    EXPECT_EQ(wants_compositing_off(c.render_node, c.user_chose), c.expected);
  }
}

TEST(WithoutAGpu, TheEnginesVariablesAreSetOnlyWhereTheUserLeftThemUnset) {
  using Vars = std::vector<std::pair<std::string, std::string>>;
  const std::string cpu = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  const std::string comp = "WEBKIT_DISABLE_COMPOSITING_MODE";
  const std::string dmabuf = "WEBKIT_DISABLE_DMABUF_RENDERER";
  struct Case {
    const char* what;
    bool render_node;
    std::map<std::string, std::string> present;
    Vars expected;
  };
  // The DMABUF variable accompanies the compositing one: where the user has set compositing, to
  // either value, neither of the two is added. A choice about the painting or the renderer affects
  // just its own variable.
  const std::vector<Case> cases{
      {"no GPU, nothing set", false, {}, {{cpu, "1"}, {comp, "1"}, {dmabuf, "1"}}},
      {"a GPU", true, {}, {}},
      {"a GPU, the user's own choices", true, {{comp, "1"}, {cpu, "0"}}, {}},
      {"no GPU, the user wants compositing", false, {{comp, "0"}}, {{cpu, "1"}}},
      {"no GPU, the user turned compositing off", false, {{comp, "1"}}, {{cpu, "1"}}},
      {"no GPU, the user chose the painting", false, {{cpu, "0"}}, {{comp, "1"}, {dmabuf, "1"}}},
      {"no GPU, the user chose the renderer", false, {{dmabuf, "0"}}, {{cpu, "1"}, {comp, "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Behaves like getenv, with null for an unset name; the returned pointer belongs to the case's
    // map, which outlives the call.
    const auto lookup = [&c](const char* name) -> const char* {
      auto it = c.present.find(name);
      return it == c.present.end() ? nullptr : it->second.c_str();
    };
    // The expected values are vectors, so the order of the variables is compared too.
    EXPECT_EQ(rendering_environment(c.render_node, lookup), c.expected);
  }
}

TEST(WithoutAGpu, CompositingIsOffByTheVariableUnlessItIsUnsetOrZero) {
  EXPECT_FALSE(compositing_off_by(nullptr));
  EXPECT_FALSE(compositing_off_by("0"));
  EXPECT_TRUE(compositing_off_by("1"));
  EXPECT_TRUE(compositing_off_by(""));
  EXPECT_TRUE(compositing_off_by("yes"));
}

}  // namespace
}  // namespace ombrel::shell
