// Standard Base64 with "=" padding. Decoding is strict: the length must be a multiple of four,
// padding must be exact, no character outside the alphabet, and unused trailing bits zero.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel::core {

constexpr std::size_t base64_encoded_size(std::size_t n) {
  return (n + 2) / 3 * 4;
}

std::string base64_encode(std::string_view bytes);
// Appends the encoding of `bytes` to `out`.
void base64_encode_append(std::string_view bytes, std::string& out);

// Replaces the bytes of `data` with their encoding, in place: no second buffer when the string's
// capacity already holds the encoded size.
void base64_encode_in_place(std::string& data);

// The number of bytes `text` decodes to when it is valid; 0 for a length that is no multiple of
// four.
std::size_t base64_decoded_size(std::string_view text);
// Decodes `text` into `out`, which holds base64_decoded_size(text) bytes. On failure returns
// false; `out` then holds some of the bytes.
bool base64_decode_to(std::string_view text, char* out);

std::optional<std::string> base64_decode(std::string_view text);
// Appends the decoded bytes to `out`; on failure returns false and leaves `out` as it was.
bool base64_decode_append(std::string_view text, std::string& out);

}  // namespace ombrel::core
