// What the window shell and its web process extension share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrel::shell {

// The user message that carries the bytes of an answer member into the page: parameters (st) =
// (id, size), one file descriptor of a sealed memory file holding the bytes. Answered with a
// boolean: whether the page took them.
inline constexpr const char* kBytesMessage = "ombrel-bytes";

// "scheme://host[:port]" of a URL, or "" when it has none.
inline std::string origin_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto host_end = uri.find_first_of("/?#", scheme_end + 3);
  return std::string(uri.substr(0, host_end));
}

// A memory file holding the bytes that `base64` (standard Base64) encodes, sealed against any
// change, and its size in `size`. -1 for text that is no valid Base64, for no bytes at all, and
// when the file cannot be made.
int bytes_file(std::string_view base64, std::uint64_t& size);

}  // namespace ombrel::shell
