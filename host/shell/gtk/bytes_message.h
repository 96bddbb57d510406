// What the window shell and its web process extension share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ombrel/shell/origin.h"

namespace ombrel::shell {

// The user message that carries the bytes of an answer member into the page: parameters (st) =
// (id, size), one file descriptor of a sealed memory file holding the bytes. Answered with a
// boolean: whether the page took them.
inline constexpr const char* kBytesMessage = "ombrel-bytes";
// The same for the next part of a member the page takes in parts as the host reads it: the page
// keeps the parts under the id until the answer names it.
inline constexpr const char* kBytesPartMessage = "ombrel-bytes-part";
// Parameters (s) = (id): the page forgets the parts it took under the id (the command failed, or
// a part was refused and the member goes as text). Answered with a boolean.
inline constexpr const char* kBytesDropMessage = "ombrel-bytes-drop";

// The page's script heap is collected in full now, unless the page had input within the last half
// second; a boolean parameter, when true, asks for the engine's memory release with it (none: no
// release). Answered with a boolean: whether it was busy so and did not collect.
inline constexpr const char* kCollectMessage = "ombrel-collect";

// A memory file holding a copy of `bytes`, sealed against any change. -1 for no bytes at all,
// and when the file cannot be made.
int bytes_file(std::string_view bytes);
// Seals a memory file against any change of its size or bytes; false when it cannot be sealed.
bool seal_bytes_file(int fd);

}  // namespace ombrel::shell
