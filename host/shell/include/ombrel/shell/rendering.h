#pragma once
// How the web view paints: on the GPU only when one can be reached.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ombrel::shell {

// Whether a folder of DRM devices (/dev/dri on Linux) holds a GPU render node ("renderD…").
bool has_render_node(const std::filesystem::path& devices);

// Whether the engine should paint with the CPU: when no GPU render node can be reached its GL is a
// software one, and painting "on the GPU" there is the CPU again with every layer and snapshot
// kept as a texture in the web process (hundreds of MiB more). A choice the user made in the
// environment stands.
bool wants_cpu_painting(bool render_node, bool user_chose);

// Whether the web view should draw without compositing, on the same machines: there every frame
// that changes anything is composited by the software GL, 80–150 ms at 1600 × 1000, where drawing
// without compositing takes one display frame (16 ms). A choice the user made in the environment
// (WEBKIT_DISABLE_COMPOSITING_MODE, any value) stands.
bool wants_compositing_off(bool render_node, bool user_chose);

// The engine's variables to set before it starts, name and value, for a machine with or without a
// render node; `lookup` gives a variable's present value (null when unset). Each choice goes into
// the engine's own variable, so that it holds from the engine's first step: set per view only, the
// engine still brings up its software GL in both processes for the compositing it will not use,
// some 30 ms of every start. Without compositing the DMA-BUF renderer has nothing to draw, so it
// is not brought up either. A variable the user set is never changed.
std::vector<std::pair<std::string, std::string>> rendering_environment(
    bool render_node, const std::function<const char*(const char*)>& lookup);

// Whether the engine draws without compositing by its variable (any value but "0").
bool compositing_off_by(const char* variable_value);

}  // namespace ombrel::shell
