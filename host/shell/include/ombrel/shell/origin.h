#pragma once
// The origin of a URL, as the bridge, the app scheme and the web process extension compare it.

#include <string>
#include <string_view>

namespace ombrel::shell {

// "scheme://host[:port]" of a URL, or "" when it has none.
inline std::string origin_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto host_end = uri.find_first_of("/?#", scheme_end + 3);
  return std::string(uri.substr(0, host_end));
}

}  // namespace ombrel::shell
