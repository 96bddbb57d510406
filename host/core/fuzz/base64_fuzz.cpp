// Strict Base64: whatever decodes re-encodes to the very same text, and any bytes round-trip.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ombrel/core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = ombrel::core::base64_decode(input)) {
    if (ombrel::core::base64_encode(*decoded) != input) __builtin_trap();
  }
  const auto round = ombrel::core::base64_decode(ombrel::core::base64_encode(input));
  if (!round || *round != input) __builtin_trap();
  return 0;
}
