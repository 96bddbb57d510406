#pragma once
// How the web view paints: on the GPU only when one can be reached.

#include <filesystem>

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

}  // namespace ombrel::shell
