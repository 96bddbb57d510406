// Small helpers shared by every module of the service: clock, identifiers and UTF-8 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

// Milliseconds since the Unix epoch (UTC).
int64_t now_ms();
// ISO 8601 UTC with milliseconds, e.g. "2024-05-14T15:04:05.123Z".
std::string iso_from_ms(int64_t ms);
std::string now_iso();
// Parses the ISO 8601 forms the service stores and accepts ("YYYY-MM-DD", with an optional
// "THH:MM[:SS[.fff]]" and "Z" or an offset). Answers nothing for anything else.
std::optional<int64_t> ms_from_iso(std::string_view text);

// A new random, URL-safe identifier: prefix, "_" and 16 lower-case base-32 characters.
std::string new_id(std::string_view prefix);
// A random secret of 32 bytes, URL-safe Base64 without padding.
std::string new_token();
// Hex of the BLAKE2b-256 digest: secrets are stored only as this.
std::string token_digest(std::string_view token);

std::string trim(std::string_view s);
std::string ascii_lower(std::string_view s);
bool is_blank(std::string_view s);
// True when the text is well-formed UTF-8.
bool valid_utf8(std::string_view s);
// Number of Unicode code points (the text must be valid UTF-8).
size_t code_points(std::string_view s);
// UTF-16 code units of the first `bytes` bytes of a UTF-8 text.
size_t utf16_units(std::string_view s, size_t bytes);
// Byte offset of code point number `cp` (clamped to the text).
size_t byte_offset_of_code_point(std::string_view s, size_t cp);
// Letters and digits runs of a text, lower-cased (ASCII folding only), for matching.
std::vector<std::string> words(std::string_view s);

// Drops control characters other than tab and line breaks, trims, and answers nothing for
// blanks.
std::optional<std::string> clean_text(const std::optional<std::string>& value);

// The short human reference of a case: "O-" and the last six ASCII letters and digits of
// its id, upper-cased.
std::string case_reference(std::string_view id);

}  // namespace ombrel
