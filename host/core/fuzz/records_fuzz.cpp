// The bridge record parser, and writing a response back, on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ombrel/core/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = ombrel::core::parse_api_request(text);
  if (const auto* request = std::get_if<ombrel::core::ApiRequest>(&parsed)) {
    // Whatever was accepted must survive being echoed as a response.
    ombrel::core::ApiResponse response{200, "OK", request->headers, request->path};
    const std::string json = ombrel::core::write_api_response(response);
    if (json.empty() || json.front() != '{' || json.back() != '}') __builtin_trap();
  }
  return 0;
}
