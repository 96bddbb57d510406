// The UI files compiled into the program, and serving them to the web view.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ombrel::core {

// One embedded file: its path from the site root without the leading "/" ("index.html",
// "assets/app-x1.js"), its Brotli-compressed bytes, and for HTML files the CSP sources
// ("sha256-<base64>") of its inline scripts.
struct AssetEntry {
  std::string_view path;
  const unsigned char* data;
  std::size_t compressed_size;
  std::size_t size;
  std::span<const std::string_view> script_hashes;
};

// Read-only; lives for the process.
class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries);
  const AssetEntry* find(std::string_view path) const;
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
  std::unordered_map<std::string_view, const AssetEntry*> by_path_;
};

struct ServedFile {
  int status = 404;  // 200 or 404
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Security-Policy on HTML
  std::string body;
};

// The table of the program's UI (target ombrel_assets).
const AssetTable& embedded_assets();

// Answers a path as the web view asks it, e.g. "/dashboard" or "/assets/app-x1.js".
ServedFile serve_asset(const AssetTable& table, std::string_view request_path);

// Drops one trailing "/", percent-decodes (invalid UTF-8 becomes U+FFFD), maps "" to
// "index.html" and removes a leading "/".
std::string asset_key_for_request(std::string_view request_path);

// The Content-Security-Policy of an HTML page with these inline-script sources.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

// Content type by file extension.
std::string_view content_type_for(std::string_view path);

// The decompressed bytes of an entry; std::nullopt when they are corrupt.
std::optional<std::string> decompress_asset(const AssetEntry& entry);

}  // namespace ombrel::core
