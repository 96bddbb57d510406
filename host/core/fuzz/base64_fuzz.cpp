// Strict Base64: whatever decodes re-encodes to the very same text, and any bytes round-trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ombrel/core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto decoded = ombrel::core::base64_decode(input)) {
    // Depends on the decoder refusing non-zero unused bits: if "QR==" were accepted as "A",
    // encoding would give back "QQ==" and trap.
    if (ombrel::core::base64_encode(*decoded) != input) __builtin_trap();
  }
  const std::string encoded = ombrel::core::base64_encode(input);
  const auto round = ombrel::core::base64_decode(encoded);
  if (!round || *round != input) __builtin_trap();
  // The in-place encoder overwrites its argument, so it works on a copy, and must agree with the
  // encoding already shown to round-trip.
  std::string in_place(input);
  ombrel::core::base64_encode_in_place(in_place);
  if (in_place != encoded) __builtin_trap();
  return 0;
}
