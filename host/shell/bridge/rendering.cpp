/*
 * Chooses the WebKit environment variables for a machine without a render node, where painting and
 * compositing are moved off the GPU. The caller supplies the device directory's result and a
 * lookup, and a variable that already exists is left as the user set it.
 */
#include "ombrel/shell/rendering.h"

#include <string>
#include <string_view>
#include <system_error>

namespace ombrel::shell {

bool has_render_node(const std::filesystem::path& devices) {
  std::error_code error;
  std::filesystem::directory_iterator it(devices, error);
  // A directory that cannot be opened counts as having no render node.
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

std::vector<std::pair<std::string, std::string>> rendering_environment(
    bool render_node, const std::function<const char*(const char*)>& lookup) {
  constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
  constexpr const char* kCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";
  constexpr const char* kDmaBuf = "WEBKIT_DISABLE_DMABUF_RENDERER";
  std::vector<std::pair<std::string, std::string>> set;
  if (wants_cpu_painting(render_node, lookup(kCpuPainting) != nullptr)) {
    set.emplace_back(kCpuPainting, "1");
  }
  if (wants_compositing_off(render_node, lookup(kCompositing) != nullptr)) {
    set.emplace_back(kCompositing, "1");
    // Reached only when compositing is being turned off here, so a user's own compositing value
    // also leaves this variable alone.
    if (lookup(kDmaBuf) == nullptr) set.emplace_back(kDmaBuf, "1");
  }
  return set;
}

bool compositing_off_by(const char* variable_value) {
  return variable_value != nullptr && std::string_view(variable_value) != "0";
}

}  // namespace ombrel::shell
