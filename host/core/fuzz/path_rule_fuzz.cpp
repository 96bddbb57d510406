// The path rule and the resolution against the origin: an allowed path never leaves the origin.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ombrel/core/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const bool allowed = ombrel::core::path_allowed(path);
  if (allowed) {
    if (path.empty() || path.front() != '/' || path.find("..") != std::string_view::npos ||
        path.find('@') != std::string_view::npos) {
      __builtin_trap();
    }
  }
  if (!allowed) return 0;
  constexpr std::string_view kOrigin = "https://casework.example:8443";
  const auto url = ombrel::core::resolve_target(kOrigin, path);
  if (url && url->rfind(std::string(kOrigin) + "/", 0) != 0) __builtin_trap();
  return 0;
}
