/*
 * Checks the choice between GPU and CPU rendering in two steps. The folder tests put empty files
 * with device names into a scratch folder and ask has_render_node about it. The last test needs no
 * folder: it passes plain flags to the two decision functions, which must agree in all four
 * combinations.
 */
#include "ombrel/shell/rendering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ombrel::shell {
namespace {

class DeviceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed and the test name keep tests that run side by side out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("ombrel-dri-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void add(const std::string& name) { std::ofstream(dir_ / name).put('\0'); }
  std::filesystem::path dir_;
};

TEST_F(DeviceFolder, ARenderNodeIsFoundAmongOtherDevices) {
  add("card0");
  add("by-path");
  // Neither a card node nor a by-path entry counts; the answer turns true once renderD128 appears.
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
  for (const auto& c : {Case{false, false, true}, Case{true, false, false},
                        Case{false, true, false}, Case{true, true, false}}) {
    SCOPED_TRACE(testing::Message()
                 << "render node " << c.render_node << ", user chose " << c.user_chose);
    EXPECT_EQ(wants_cpu_painting(c.render_node, c.user_chose), c.expected);
    EXPECT_EQ(wants_compositing_off(c.render_node, c.user_chose), c.expected);
  }
}

}  // namespace
}  // namespace ombrel::shell
