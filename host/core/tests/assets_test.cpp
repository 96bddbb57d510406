/*
 * Checks how a request path becomes a served file: the path is decoded to a key, the key is looked
 * up in an asset table, and the entry is decompressed and sent with a content type and, for HTML,
 * a security policy. Expected bytes are read from the fixture site on disk, so the generated table
 * and that directory must stay in step. Script hashes are computed here with OpenSSL from the
 * script text and compared with those in the policy. An empty table and a corrupt entry cover the
 * ways to a 404.
 */
#include "ombrel/core/assets.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ombrel/core/base64.h"

namespace ombrel::core {
// Declared outside the unnamed namespace because its definition is in another source file; inside,
// it would get internal linkage and the link would fail.
const AssetTable& fixture_assets();  // generated from tests/fixture-site

namespace {

// Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
// empty string, so a wrong name shows up as a body mismatch.
std::string fixture_file(const std::string& relative) {
  std::ifstream in(std::filesystem::path(OMBREL_FIXTURE_SITE_DIR) / relative, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// Builds the form a policy uses for a script hash: "sha256-" and the Base64 of the 32 raw digest
// bytes. The length is passed explicitly because a digest may contain zero bytes.
std::string sha256_source(std::string_view script) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  return "sha256-" +
         base64_encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

// Gives an empty string when the header is absent, which the callers read as "no policy". The name
// is compared with exact case.
std::string csp_header(const ServedFile& served) {
  for (const auto& [name, value] : served.headers) {
    if (name == "Content-Security-Policy") return value;
  }
  return "";
}

// The rows cover an exact file, a page named without its extension ("/about" gives about.html), a
// directory with its own index ("/help" gives help/index.html), and the fallback to the top
// index.html with status 200.
TEST(ServeAsset, PathsAndFallbacks) {
  struct Case {
    const char* request;
    const char* file;  // fixture file whose bytes are served
    const char* content_type;
  };
  const Case cases[] = {
      {"", "index.html", "text/html; charset=utf-8"},
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/index.html", "index.html", "text/html; charset=utf-8"},
      {"/dashboard", "index.html", "text/html; charset=utf-8"},
      {"/dashboard/cases/c-17/", "index.html", "text/html; charset=utf-8"},
      {"/about", "about.html", "text/html; charset=utf-8"},
      {"/about/", "about.html", "text/html; charset=utf-8"},
      {"/help", "help/index.html", "text/html; charset=utf-8"},
      {"/assets/index-B7x1q2.js", "assets/index-B7x1q2.js", "text/javascript; charset=utf-8"},
      {"/assets/index-B7x1q2.js.map", "assets/index-B7x1q2.js.map", "application/json"},
      {"/assets/index-C4k9.css", "assets/index-C4k9.css", "text/css; charset=utf-8"},
      {"/assets/logo-D2.svg", "assets/logo-D2.svg", "image/svg+xml"},
      {"/assets/geist-latin-400-normal-Xy.woff2", "assets/geist-latin-400-normal-Xy.woff2",
       "font/woff2"},
      {"/favicon.png", "favicon.png", "image/png"},
      {"/ombrel-vertical.jpg", "ombrel-vertical.jpg", "image/jpeg"},
      {"/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json"},
      {"/space%20name.txt", "space name.txt", "text/plain; charset=utf-8"},
      {"/caf%C3%A9.txt", "caf\xc3\xa9.txt", "text/plain; charset=utf-8"},
      {"/caf%c3%a9.txt", "caf\xc3\xa9.txt", "text/plain; charset=utf-8"},
      {"/caf%E9.txt", "index.html", "text/html; charset=utf-8"},  // not UTF-8: no such file
      {"/assets%2Findex-C4k9.css", "assets/index-C4k9.css", "text/css; charset=utf-8"},
      {"/assets/missing.js", "index.html", "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    const ServedFile served = serve_asset(fixture_assets(), c.request);
    EXPECT_EQ(served.status, 200) << c.request;
    EXPECT_EQ(served.body, fixture_file(c.file)) << c.request;
    EXPECT_EQ(served.content_type, c.content_type) << c.request;
    // Judged by the file served, not by the path asked for: "/assets/missing.js" falls back to
    // index.html and must therefore carry a policy.
    const bool html = std::string_view(c.file).ends_with(".html");
    EXPECT_EQ(csp_header(served).empty(), !html) << c.request;
  }
}

TEST(ServeAsset, PolicyCarriesTheHashesOfThatPagesInlineScripts) {
  const std::string index_policy = csp_header(serve_asset(fixture_assets(), "/dashboard"));
  // The two inline scripts of index.html, exactly as written; the commented-out one and the
  // one with src are not hashed.
  const std::string first = "window.__bootstrap = { ready: true };";
  // The line breaks and the indentation belong to the script: a browser hashes the exact text
  // between the tags, so a trimmed copy would give another hash.
  const std::string second = "\n      document.documentElement.dataset.booted = \"yes\";\n    ";
  // Fails first if the fixture page was edited, so that a stale literal here is not mistaken for a
  // wrong policy.
  ASSERT_NE(fixture_file("index.html").find(second), std::string::npos);
  EXPECT_EQ(index_policy, "default-src 'self'; script-src 'self' '" + sha256_source(first) + "' '" +
                              sha256_source(second) +
                              "'; style-src 'self'; img-src 'self' data:; font-src 'self' data:; "
                              "connect-src 'self'; object-src 'none'; base-uri 'self'");

  const std::string help_policy = csp_header(serve_asset(fixture_assets(), "/help/"));
  EXPECT_NE(help_policy.find("script-src 'self' '" +
                             sha256_source("document.title = \"Help — Ombrel\";") + "';"),
            std::string::npos)
      << help_policy;
  // This page adds no hash, so the semicolon follows 'self' directly.
  const std::string about_policy = csp_header(serve_asset(fixture_assets(), "/about"));
  EXPECT_NE(about_policy.find("script-src 'self'; "), std::string::npos) << about_policy;
}

// Works in both directions: each file on disk must be found in the table with the same bytes, and
// the equal counts rule out entries without a file.
TEST(ServeAsset, TableHoldsEveryFileOfTheSite) {
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(OMBREL_FIXTURE_SITE_DIR)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // generic_string uses forward slashes on any platform, which gives keys such as
    // "help/index.html".
    const std::string key =
        std::filesystem::relative(entry.path(), OMBREL_FIXTURE_SITE_DIR).generic_string();
    const AssetEntry* asset = fixture_assets().find(key);
    ASSERT_NE(asset, nullptr) << key;
    EXPECT_EQ(decompress_asset(*asset), fixture_file(key)) << key;
  }
  EXPECT_EQ(fixture_assets().entries().size(), files);
}

TEST(ServeAsset, NotFoundWithoutIndexAndOnCorruptData) {
  const AssetTable empty({});
  EXPECT_EQ(serve_asset(empty, "/").status, 404);
  EXPECT_EQ(serve_asset(empty, "/dashboard").status, 404);

  // The entry is found under its key, but these bytes do not decompress. The answer is then a 404
  // without headers, not a partial page.
  static const unsigned char garbage[] = {0x1b, 0xff, 0x00, 0x13, 0x37};
  const AssetEntry corrupt[] = {{"index.html", garbage, sizeof garbage, 100, {}}};
  const AssetTable table(corrupt);
  const ServedFile served = serve_asset(table, "/");
  EXPECT_EQ(served.status, 404);
  EXPECT_TRUE(served.headers.empty());
}

// One slash is dropped at each end, and only "" and "/" stand for index.html; "//" leaves an empty
// key. An incomplete or non-hex escape stays as written. Bytes that are not UTF-8 become U+FFFD:
// the cut-off sequence E2 82 gives one, C0 AF gives two since neither byte can start a character,
// and the surrogate ED A0 80 gives three.
TEST(AssetKey, DecodingRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"//", ""},
      {"/a/", "a"},
      {"/a//", "a/"},
      {"/a%20b", "a b"},
      {"/a%2fb", "a/b"},
      {"/100%", "100%"},
      {"/%zz", "%zz"},
      {"/%4", "%4"},
      {"/%FF", "\xef\xbf\xbd"},
      {"/%E2%82", "\xef\xbf\xbd"},
      {"/%E2%82%AC", "\xe2\x82\xac"},
      {"/%C0%AF", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"/%ED%A0%80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"a", "a"},
  };
  for (const auto& [request, key] : cases) {
    EXPECT_EQ(asset_key_for_request(request), key) << request;
  }
}

// The extension is matched without regard to case, and only the last one counts: "a.js.gz" is not
// served as a script.
TEST(ContentType, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.mjs", "text/javascript; charset=utf-8"},
      {"A.JS", "text/javascript; charset=utf-8"},
      {"a.jpeg", "image/jpeg"},
      {"a.ico", "image/x-icon"},
      {"a.woff", "font/woff"},
      {"a.json", "application/json"},
      {"a.txt", "text/plain; charset=utf-8"},
      {"a.wasm", "application/wasm"},
      {"noextension", "application/octet-stream"},
      {"a.js.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace ombrel::core
