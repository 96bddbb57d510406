/*
 * Converts between clock time and ISO 8601 text, makes random identifiers and secrets, and
 * measures, splits and cleans UTF-8 text. Timestamps are 64-bit milliseconds in UTC, so an offset
 * in parsed text is removed during parsing. The counting and splitting functions step by the
 * length a lead byte announces and do not check the bytes after it; the separate validity check
 * does that. The functions share no mutable state, but those using libsodium need the library
 * initialised first.
 */
#include "base/util.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace ombrel {

// Reads the wall clock, which can jump when the system time is set, so a difference of two
// readings is not a reliable duration.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso_from_ms(int64_t ms) {
  // Rounds down for times before 1970 too, so the milliseconds stay within 0 to 999: -1 gives
  // second -1 and 999 ms, printed as 1969-12-31T23:59:59.999Z.
  std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  int millis = static_cast<int>(ms - static_cast<int64_t>(secs) * 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  // Fixed widths with leading zeros make the strings sort in time order for years 0000 to 9999.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

std::string now_iso() {
  return iso_from_ms(now_ms());
}

namespace {
// Reads exactly `count` digits. `pos` and `out` change on success alone.
bool read_digits(std::string_view s, size_t& pos, size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += count;
  out = v;
  return true;
}
}  // namespace

// Walks the text with one cursor, `p`, each part moving it on. A time without an offset is read as
// UTC, and a bare date as its midnight in UTC.
std::optional<int64_t> ms_from_iso(std::string_view s) {
  size_t p = 0;
  int year, month, day, hour = 0, minute = 0, second = 0, millis = 0;
  // The order within the condition matters: `p` is compared with the size before `s[p++]` reads
  // and steps over the separator.
  if (!read_digits(s, p, 4, year) || p >= s.size() || s[p++] != '-' ||
      !read_digits(s, p, 2, month) || p >= s.size() || s[p++] != '-' || !read_digits(s, p, 2, day))
    return std::nullopt;
  int offset_minutes = 0;
  if (p < s.size()) {
    if (s[p] != 'T' && s[p] != 't' && s[p] != ' ') return std::nullopt;
    ++p;
    if (!read_digits(s, p, 2, hour) || p >= s.size() || s[p++] != ':' ||
        !read_digits(s, p, 2, minute))
      return std::nullopt;
    if (p < s.size() && s[p] == ':') {
      ++p;
      if (!read_digits(s, p, 2, second)) return std::nullopt;
      if (p < s.size() && s[p] == '.') {
        ++p;
        size_t start = p;
        // Weights run 100, 10, 1, then 0, so ".5" gives 500 ms and digits past the third are
        // accepted but add nothing: ".1239" gives 123.
        int scale = 100;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
          millis += (s[p] - '0') * scale;
          scale /= 10;
          ++p;
        }
        if (p == start) return std::nullopt;
      }
    }
    if (p < s.size()) {
      if (s[p] == 'Z' || s[p] == 'z') {
        ++p;
      } else if (s[p] == '+' || s[p] == '-') {
        int sign = s[p] == '-' ? -1 : 1;
        ++p;
        int oh, om;
        if (!read_digits(s, p, 2, oh)) return std::nullopt;
        if (p < s.size() && s[p] == ':') ++p;
        if (!read_digits(s, p, 2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        // The offset is subtracted later: "+02:00" is 120 minutes, so 12:00 there becomes 10:00
        // UTC.
        offset_minutes = sign * (oh * 60 + om);
      } else {
        return std::nullopt;
      }
    }
    if (p != s.size()) return std::nullopt;
  }
  static const int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes `mdays`, which gives February 29 days until the
  // leap-year test below. Second 60 is let through for leap seconds and counts as the first second
  // of the next minute.
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > mdays[month - 1] ||
      hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  // Days from civil (Howard Hinnant's algorithm).
  int y = year - (month <= 2 ? 1 : 0);
  // Years are counted from March so that a leap day falls at the end of one. For 1970-01-01, `y`
  // is 1969, `era` 4, `yoe` 369, `mp` 10, `doy` 306 and `doe` 135080, and 4 * 146097 + 135080 -
  // 719468 = 0 days.
  int era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned mp = static_cast<unsigned>(month + (month > 2 ? -3 : 9));
  // (153 * mp + 2) / 5 is the number of days before the month, counted from March 1: 0 for March,
  // 31 for April, 61 for May.
  unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(day) - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
  int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second - offset_minutes * 60;
  return secs * 1000 + millis;
}

std::string new_id(std::string_view prefix) {
  static const char* alphabet = "abcdefghijklmnopqrstuvwxyz234567";
  std::array<unsigned char, 10> raw{};
  randombytes_buf(raw.data(), raw.size());
  std::string out(prefix);
  out += '_';
  // 80 bits as 16 base-32 characters.
  uint64_t acc = 0;
  int bits = 0;
  for (unsigned char b : raw) {
    // Bits already written stay in `acc` and drift out at the top; the mask with 31 below ignores
    // them. At most 4 unwritten bits carry over, so `bits` peaks at 12.
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 5) {
      out += alphabet[(acc >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  return out;
}

std::string new_token() {
  std::array<unsigned char, 32> raw{};
  randombytes_buf(raw.data(), raw.size());
  // 32 bytes become 43 characters and a terminating zero, which fits.
  char buf[64];
  sodium_bin2base64(buf, sizeof buf, raw.data(), raw.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return buf;
}

// No key or salt is used, so the same token gives the same digest and can be looked up by it. The
// buffer holds 64 hex digits and a terminating zero.
std::string token_digest(std::string_view token) {
  unsigned char out[32];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (b < e && space(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && space(static_cast<unsigned char>(s[e - 1]))) --e;
  // Non-breaking spaces (U+00A0) at either end count as blanks too.
  while (e - b >= 2 && static_cast<unsigned char>(s[b]) == 0xC2 &&
         static_cast<unsigned char>(s[b + 1]) == 0xA0)
    b += 2;
  // Both bytes must match, since 0xA0 alone also ends other characters, such as "à" (C3 A0).
  while (e - b >= 2 && static_cast<unsigned char>(s[e - 2]) == 0xC2 &&
         static_cast<unsigned char>(s[e - 1]) == 0xA0)
    e -= 2;
  return std::string(s.substr(b, e - b));
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_blank(std::string_view s) {
  return trim(s).empty();
}

// Reads each sequence by its lead byte, rebuilds the code point and then checks that it was
// allowed in that length. Empty text is valid.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses code points written longer than needed (C0 AF would decode to "/"), values above
    // U+10FFFF and UTF-16 surrogates.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

namespace {
// Answers at least 1, even for a stray continuation byte, so the loops that step by it come to an
// end.
size_t sequence_length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}
}  // namespace

size_t code_points(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += sequence_length(static_cast<unsigned char>(s[i]))) ++n;
  return n;
}

size_t utf16_units(std::string_view s, size_t bytes) {
  size_t units = 0;
  size_t i = 0;
  bytes = std::min(bytes, s.size());
  while (i < bytes) {
    size_t len = sequence_length(static_cast<unsigned char>(s[i]));
    // Four-byte sequences lie above U+FFFF and take a surrogate pair in UTF-16. A character that
    // starts before `bytes` counts in full.
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

size_t byte_offset_of_code_point(std::string_view s, size_t cp) {
  size_t i = 0;
  while (i < s.size() && cp > 0) {
    i += sequence_length(static_cast<unsigned char>(s[i]));
    --cp;
  }
  // A sequence cut off at the end can carry `i` past the text, hence the clamp.
  return std::min(i, s.size());
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = sequence_length(c);
    // Bytes from 0x80 up count as letters, so non-ASCII punctuation also joins a word, while
    // "it's" splits into "it" and "s".
    bool word_char =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
    if (word_char) {
      // Non-ASCII characters (accented letters) are kept as they are.
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
      if (len == 1)
        cur += static_cast<char>(c);
      else
        cur.append(s.substr(i, len));
    } else if (!cur.empty()) {
      out.push_back(std::move(cur));
      // A moved-from string has unspecified content, so it is emptied before the next word.
      cur.clear();
    }
    i += len;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// Walks the id from its end, skipping other characters: "case_ab3xyz" gives "O-AB3XYZ". A short id
// gives fewer than six characters.
std::string case_reference(std::string_view id) {
  std::string tail;
  for (auto it = id.rbegin(); it != id.rend() && tail.size() < 6; ++it) {
    char c = *it;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      tail.insert(tail.begin(), c);
    }
  }
  return "O-" + tail;
}

std::optional<std::string> clean_text(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string out;
  out.reserve(value->size());
  for (char ch : *value) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) continue;
    out += ch;
  }
  // Trimming follows the removal because a dropped control character may have hidden a blank at
  // either end.
  out = trim(out);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace ombrel
