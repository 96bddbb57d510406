/*
 * Looks for a GPU render node in a device directory, where a directory that cannot be opened
 * counts as having none, and from that decides on CPU painting and on switching compositing off,
 * unless the user has chosen.
 */
#include "ombrel/shell/rendering.h"

#include <string>
#include <system_error>

namespace ombrel::shell {

bool has_render_node(const std::filesystem::path& devices) {
  std::error_code error;
  std::filesystem::directory_iterator it(devices, error);
  if (error) return false;
  for (const auto& entry : it) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

bool wants_cpu_painting(bool render_node, bool user_chose) {
  return !render_node && !user_chose;
}

bool wants_compositing_off(bool render_node, bool user_chose) {
  return !render_node && !user_chose;
}

}  // namespace ombrel::shell
