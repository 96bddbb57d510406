#include "ombrel/core/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace ombrel::core {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit value, so three input bytes take two look-ups.
struct EncodeTable {
  std::array<std::uint16_t, 4096> pairs{};
  constexpr EncodeTable() {
    for (unsigned i = 0; i < 4096; ++i) {
      // Stored in memory order: first character in the low byte (little-endian store below).
      pairs[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(kAlphabet[i >> 6]) |
                                            (static_cast<unsigned char>(kAlphabet[i & 63]) << 8));
    }
  }
};
constexpr EncodeTable kEncode;

constexpr std::uint32_t kBad = 0x01000000;  // above any 24-bit value

// One table per position in a quartet; each yields the character's bits already shifted into
// place, or kBad, so a whole quartet decodes with four look-ups and ORs.
struct DecodeTables {
  std::array<std::uint32_t, 256> t0{}, t1{}, t2{}, t3{};
  constexpr DecodeTables() {
    for (unsigned i = 0; i < 256; ++i) t0[i] = t1[i] = t2[i] = t3[i] = kBad;
    for (unsigned v = 0; v < 64; ++v) {
      const auto c = static_cast<unsigned char>(kAlphabet[v]);
      t0[c] = v << 18;
      t1[c] = v << 12;
      t2[c] = v << 6;
      t3[c] = v;
    }
  }
};
constexpr DecodeTables kDecode;

inline void put_pair(char* out, unsigned v) {
  const std::uint16_t p = kEncode.pairs[v];
  out[0] = static_cast<char>(p & 0xFF);
  out[1] = static_cast<char>(p >> 8);
}

static_assert(std::endian::native == std::endian::little, "character pairs are stored low first");

// Encodes six bytes at `src` (eight readable) into eight characters at `dst`.
inline void encode_six(const unsigned char* src, char* dst) {
  std::uint64_t word;
  std::memcpy(&word, src, 8);
  word = __builtin_bswap64(word);                    // first byte in the top bits
  const auto a = static_cast<unsigned>(word >> 40);  // bytes 0-2 in the low 24 bits
  const auto b = static_cast<unsigned>(word >> 16);  // bytes 3-5
  const std::uint64_t out = std::uint64_t{kEncode.pairs[(a >> 12) & 0xFFF]} |
                            (std::uint64_t{kEncode.pairs[a & 0xFFF]} << 16) |
                            (std::uint64_t{kEncode.pairs[(b >> 12) & 0xFFF]} << 32) |
                            (std::uint64_t{kEncode.pairs[b & 0xFFF]} << 48);
  std::memcpy(dst, &out, 8);
}

inline std::uint32_t quartet(const unsigned char* s) {
  return kDecode.t0[s[0]] | kDecode.t1[s[1]] | kDecode.t2[s[2]] | kDecode.t3[s[3]];
}

}  // namespace

void base64_encode_append(std::string_view bytes, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + base64_encoded_size(bytes.size()));
  char* dst = out.data() + start;
  const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  while (n >= 8) {
    encode_six(src, dst);
    src += 6;
    dst += 8;
    n -= 6;
  }
  while (n >= 3) {
    const unsigned v = (unsigned{src[0]} << 16) | (unsigned{src[1]} << 8) | src[2];
    put_pair(dst, v >> 12);
    put_pair(dst + 2, v & 0xFFF);
    src += 3;
    dst += 4;
    n -= 3;
  }
  if (n == 1) {
    const unsigned v = unsigned{src[0]} << 16;
    dst[0] = kAlphabet[v >> 18];
    dst[1] = kAlphabet[(v >> 12) & 63];
    dst[2] = '=';
    dst[3] = '=';
  } else if (n == 2) {
    const unsigned v = (unsigned{src[0]} << 16) | (unsigned{src[1]} << 8);
    dst[0] = kAlphabet[v >> 18];
    dst[1] = kAlphabet[(v >> 12) & 63];
    dst[2] = kAlphabet[(v >> 6) & 63];
    dst[3] = '=';
  }
}

void base64_encode_in_place(std::string& data) {
  const std::size_t n = data.size();
  const std::size_t groups = n / 3;
  const std::size_t rest = n % 3;
  data.resize(base64_encoded_size(n));
  auto* bytes = reinterpret_cast<unsigned char*>(data.data());
  char* text = data.data();
  // Back to front: group i is read from [3i, 3i+3) before [4i, 4i+4) is written, and no group
  // still to be read lies at or after 4i, so nothing is overwritten before it is read.
  if (rest == 1) {
    const unsigned v = unsigned{bytes[3 * groups]} << 16;
    char* dst = text + 4 * groups;
    dst[0] = kAlphabet[v >> 18];
    dst[1] = kAlphabet[(v >> 12) & 63];
    dst[2] = '=';
    dst[3] = '=';
  } else if (rest == 2) {
    const unsigned v = (unsigned{bytes[3 * groups]} << 16) | (unsigned{bytes[3 * groups + 1]} << 8);
    char* dst = text + 4 * groups;
    dst[0] = kAlphabet[v >> 18];
    dst[1] = kAlphabet[(v >> 12) & 63];
    dst[2] = kAlphabet[(v >> 6) & 63];
    dst[3] = '=';
  }
  std::size_t i = groups;
  // Two groups at a time while the eight-byte read stays inside the string; the two bytes read
  // beyond the pair belong to groups already encoded, whose output starts at or after them.
  while (i >= 2 && 3 * (i - 2) + 8 <= data.size()) {
    i -= 2;
    encode_six(bytes + 3 * i, text + 4 * i);
  }
  while (i-- > 0) {
    const unsigned char* src = bytes + 3 * i;
    const unsigned v = (unsigned{src[0]} << 16) | (unsigned{src[1]} << 8) | src[2];
    put_pair(text + 4 * i, v >> 12);
    put_pair(text + 4 * i + 2, v & 0xFFF);
  }
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_encode_append(bytes, out);
  return out;
}

std::size_t base64_decoded_size(std::string_view text) {
  const std::size_t n = text.size();
  if (n == 0 || n % 4 != 0) return 0;
  std::size_t pad = 0;
  if (text[n - 1] == '=') pad = text[n - 2] == '=' ? 2 : 1;
  return n / 4 * 3 - pad;
}

bool base64_decode_to(std::string_view text, char* out) {
  const std::size_t n = text.size();
  if (n % 4 != 0) return false;
  if (n == 0) return true;
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());

  // The last quartet may carry one or two "=".
  std::size_t pad = 0;
  if (src[n - 1] == '=') pad = src[n - 2] == '=' ? 2 : 1;
  const std::size_t full = n / 4 - 1;  // quartets before the last one
  auto* dst = reinterpret_cast<unsigned char*>(out);

  std::uint32_t error = 0;
  for (std::size_t i = 0; i < full; ++i) {
    const std::uint32_t v = quartet(src);
    error |= v;
    dst[0] = static_cast<unsigned char>(v >> 16);
    dst[1] = static_cast<unsigned char>(v >> 8);
    dst[2] = static_cast<unsigned char>(v);
    src += 4;
    dst += 3;
  }
  if ((error & kBad) != 0) return false;
  if (pad == 0) {
    const std::uint32_t v = quartet(src);
    dst[0] = static_cast<unsigned char>(v >> 16);
    dst[1] = static_cast<unsigned char>(v >> 8);
    dst[2] = static_cast<unsigned char>(v);
    return (v & kBad) == 0;
  }
  if (pad == 1) {
    const std::uint32_t v = kDecode.t0[src[0]] | kDecode.t1[src[1]] | kDecode.t2[src[2]];
    dst[0] = static_cast<unsigned char>(v >> 16);
    dst[1] = static_cast<unsigned char>(v >> 8);
    return (v & kBad) == 0 && (v & 0xFF) == 0;
  }
  const std::uint32_t v = kDecode.t0[src[0]] | kDecode.t1[src[1]];
  dst[0] = static_cast<unsigned char>(v >> 16);
  return (v & kBad) == 0 && (v & 0xFFFF) == 0;
}

bool base64_decode_append(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  const std::size_t start = out.size();
  out.resize(start + base64_decoded_size(text));
  if (base64_decode_to(text, out.data() + start)) return true;
  out.resize(start);
  return false;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  if (!base64_decode_append(text, out)) return std::nullopt;
  return out;
}

}  // namespace ombrel::core
