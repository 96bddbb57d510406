/*
 * Answers requests for the page's files out of a table of Brotli-compressed entries. serve_asset
 * drives the work: the request path becomes a table key, the key is tried under several spellings,
 * and the entry found is unpacked whole into the answer. Content type and, for HTML, the security
 * policy are taken from that entry and not from the path asked for. Unknown paths end at
 * index.html, so a 404 remains for a table without that entry or for data that does not unpack.
 */
#include "ombrel/core/assets.h"

#include <brotli/decode.h>

#include <array>

namespace ombrel::core {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it is copied as it stands, so "100%" and "%zz" come out
    // unchanged. Decoding runs once over the text: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Copies valid UTF-8 sequences and replaces each maximal invalid subpart with U+FFFD.
std::string to_valid_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    const unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t need = 0;
    // Bounds for the second byte, narrowed below for four lead bytes: E0 and F0 would otherwise
    // admit overlong forms, ED surrogates, and F4 values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k <= need && i + k < bytes.size(); ++k) {
      const unsigned char next = byte(i + k);
      const unsigned char min = k == 1 ? lo : 0x80;
      const unsigned char max = k == 1 ? hi : 0xBF;
      if (next < min || next > max) break;
    }
    if (k == need + 1) {
      out.append(bytes.substr(i, need + 1));
      i += need + 1;
    } else {
      out.append(kReplacement);
      // k counts the lead byte and the continuation bytes that fitted, so the byte that broke the
      // sequence is read again as a new start: E2 82 41 gives one U+FFFD and then "A".
      i += k;
    }
  }
  return out;
}

// Folds ASCII capitals in `text` only, so `suffix` must be given in lower case or it cannot match.
bool ends_with_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool is_html(std::string_view path) {
  return ends_with_ci(path, ".html") || ends_with_ci(path, ".htm");
}

}  // namespace

// The map holds pointers into the caller's array, which must stay alive and in place as long as
// the table is used.
AssetTable::AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {
  by_path_.reserve(entries.size());
  for (const AssetEntry& entry : entries) by_path_.emplace(entry.path, &entry);
}

const AssetEntry* AssetTable::find(std::string_view path) const {
  const auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : it->second;
}

// The trailing slash goes before decoding, so "/" becomes the empty key and thus "index.html",
// "/docs/" becomes "docs", and an encoded "%2F" at the end stays in the key. UTF-8 repair has to
// follow decoding, because the escapes can produce any byte.
std::string asset_key_for_request(std::string_view request_path) {
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string key = to_valid_utf8(percent_decode(request_path));
  if (key.empty()) return "index.html";
  if (key.front() == '/') key.erase(0, 1);
  return key;
}

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string policy = "default-src 'self'; script-src 'self'";
  // The hashes must be added while script-src is still the open directive, before the ";
  // style-src" below. The quotes are added here, so a hash comes without them.
  for (const std::string_view hash : script_hashes) {
    policy.append(" '").append(hash).append("'");
  }
  // The command bridge is a script-message handler of the web view, not a network request, so
  // the page needs no connection of its own: only its own scheme, where it hands the bytes of an
  // upload to the host.
  policy.append(
      "; style-src 'self'; img-src 'self' data:; font-src 'self' data:; connect-src 'self'; "
      "object-src 'none'; base-uri 'self'");
  return policy;
}

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension, type;
  };
  // The array size must equal the number of rows: a spare slot would hold an empty extension,
  // which matches any path. The order is free, since each extension starts with its only dot and
  // none can be the tail of another.
  static constexpr std::array<Type, 26> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".cjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
  }};
  for (const Type& t : kTypes) {
    if (ends_with_ci(path, t.extension)) return t.type;
  }
  return "application/octet-stream";
}

std::optional<std::string> decompress_asset(const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  // Goes in as the room available and comes back as the bytes written. Data that unpacks to more
  // than entry.size fails in the decoder, and data that unpacks to less is caught by the
  // comparison.
  std::size_t decoded = entry.size;
  const auto result = BrotliDecoderDecompress(entry.compressed_size, entry.data, &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) return std::nullopt;
  return out;
}

ServedFile serve_asset(const AssetTable& table, std::string_view request_path) {
  const std::string key = asset_key_for_request(request_path);
  const AssetEntry* entry = table.find(key);
  // For "/about" the order is "about", "about.html", "about/index.html", then "index.html", which
  // is served with status 200 like any other hit.
  if (entry == nullptr) entry = table.find(key + ".html");
  if (entry == nullptr) entry = table.find(key + "/index.html");
  if (entry == nullptr) entry = table.find("index.html");

  ServedFile served;
  if (entry == nullptr) {
    served.status = 404;
    served.content_type = "text/plain; charset=utf-8";
    served.body = "Not found";
    return served;
  }
  auto bytes = decompress_asset(*entry);
  if (!bytes) {
    served.status = 404;
    served.content_type = "text/plain; charset=utf-8";
    served.body = "Not found";
    return served;
  }
  served.status = 200;
  // Uses the entry's own path: "/about" has no extension, but the "about.html" found for it gives
  // text/html and so gets the policy too.
  served.content_type = std::string(content_type_for(entry->path));
  if (is_html(entry->path)) {
    served.headers.emplace_back("Content-Security-Policy",
                                content_security_policy(entry->script_hashes));
  }
  served.body = std::move(*bytes);
  return served;
}

}  // namespace ombrel::core
