/*
 * Reduces UTF-8 text to a plain form for comparison: each code point is decoded, matched to a
 * range, then replaced by a base letter, dropped, or copied as its original bytes. One loop serves
 * both public foldings, with a flag deciding whether capitals survive. The query splitter folds
 * each blank-separated piece and reduces pieces without letters to their digits. No state is kept
 * between calls, and a stray or cut-off byte passes through unchanged.
 */
#include "base/fold.hpp"

#include <algorithm>

namespace ombrel {

namespace {

// Base letters of U+00C0..U+00FF. '\1' = "ae", '\2' = keep, '\3' = "th", '\4' = "ss".
constexpr const char kLatin1[] =
    "aaaaaa\1ceeeeiiiidnooooo\2ouuuuy\3\4"
    "aaaaaa\1ceeeeiiiidnooooo\2ouuuuy\3y";

// Latin Extended-A (U+0100..U+017F) as runs of code points sharing a base.
struct Run {
  char32_t last;
  const char* base;
};
// Sorted by `last`, which is inclusive: the first run whose `last` is not below the code point
// wins, so a run out of order would hide others. U+0152 is past 0x0151 and within 0x0153, so it
// gives "oe".
constexpr Run kExtendedA[] = {
    {0x0105, "a"}, {0x010D, "c"},  {0x0111, "d"}, {0x011B, "e"}, {0x0123, "g"}, {0x0127, "h"},
    {0x0131, "i"}, {0x0133, "ij"}, {0x0135, "j"}, {0x0138, "k"}, {0x0142, "l"}, {0x014B, "n"},
    {0x0151, "o"}, {0x0153, "oe"}, {0x0159, "r"}, {0x0161, "s"}, {0x0167, "t"}, {0x0173, "u"},
    {0x0175, "w"}, {0x0178, "y"},  {0x017E, "z"}, {0x017F, "s"}};

// Whether a letter of U+00C0..U+017F is a capital (what keeps its case when folded).
bool is_capital(char32_t cp) {
  if (cp <= 0xFF) return cp <= 0xDE && cp != 0xD7;
  // Capitals and small letters alternate from here on, but whether the capital is even or odd
  // flips after U+0138, U+0149 and U+0178, hence the separate ranges.
  if (cp <= 0x0137) return cp % 2 == 0;
  if (cp <= 0x0148) return cp % 2 == 1;
  if (cp == 0x0149) return false;
  if (cp <= 0x0177) return cp % 2 == 0;
  if (cp == 0x0178) return true;
  if (cp <= 0x017E) return cp % 2 == 1;
  return false;
}

// Decodes one UTF-8 sequence at `i`; answers its length (1 for a stray byte, passed as is).
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  if (len == 1) {
    cp = b;
    return 1;
  }
  // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For C3 A9
  // that is 3, then 3 * 64 + 0x29 = 0xE9.
  cp = b & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

// Raises the first letter alone, so a capital U+00C6 becomes "Ae". A non-empty `base` must start
// with a to z.
void append_base(std::string& out, std::string_view base, bool capital) {
  if (!capital || base.empty()) {
    out += base;
    return;
  }
  out += static_cast<char>(base[0] - 'a' + 'A');
  out += base.substr(1);
}

std::string fold(std::string_view s, bool keep_case) {
  std::string out;
  // No branch of the loop appends more bytes than it consumes, so this one reservation is enough.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t len = decode(s, i, cp);
    if (cp < 0x80) {
      char c = static_cast<char>(cp);
      out += (!keep_case && c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (cp >= 0xC0 && cp <= 0xFF) {
      const bool capital = keep_case && is_capital(cp);
      char b = kLatin1[cp - 0xC0];
      if (b == '\1')
        append_base(out, "ae", capital);
      else if (b == '\2')
        out.append(s.substr(i, len));
      else if (b == '\3')
        append_base(out, "th", capital);
      else if (b == '\4')
        out += "ss";
      else
        append_base(out, std::string_view(&b, 1), capital);
    } else if (cp >= 0x0100 && cp <= 0x017F) {
      for (const Run& r : kExtendedA)
        if (cp <= r.last) {
          append_base(out, r.base, keep_case && is_capital(cp));
          break;
        }
    } else if (cp >= 0x0300 && cp <= 0x036F) {
      // Combining marks of decomposed text: the base letter came before.
    } else if (cp == 0x2019 || cp == 0x2018) {
      out += '\'';
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

bool is_blank_char(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string fold_text(std::string_view s) {
  return fold(s, false);
}

std::string fold_accents(std::string_view s) {
  return fold(s, true);
}

std::string digits_of(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::vector<std::string> search_words(std::string_view query, size_t max_words) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < query.size() && out.size() < max_words) {
    while (i < query.size() && is_blank_char(query[i])) ++i;
    size_t start = i;
    while (i < query.size() && !is_blank_char(query[i])) ++i;
    if (i == start) break;
    std::string word = fold_text(query.substr(start, i - start));
    bool letters = std::any_of(word.begin(), word.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
    });
    std::string digits = digits_of(word);
    // "(613)" becomes "613", "a-12" stays whole, and "--" stays because it has no digits to keep.
    if (!letters && !digits.empty()) word = digits;
    // A word of combining marks alone folds to nothing and does not count towards `max_words`.
    if (!word.empty()) out.push_back(std::move(word));
  }
  return out;
}

}  // namespace ombrel
