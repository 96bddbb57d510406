// Build-time generator of an embedded asset table.
//
//   ombrel_asset_gen <site folder> <output .cpp> <output .bin> <function name>
//
// Walks the folder, compresses every file with Brotli into one blob (<output .bin>, pulled into
// the program by the assembler's .incbin) and writes a C++ source defining
// `const ombrel::core::AssetTable& ombrel::core::<function name>()` over it. For every HTML
// file it records the sha256 sources of its inline scripts for the Content-Security-Policy.
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ombrel/core/base64.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
  return data.str();
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string brotli(const std::string& data) {
  // Quality 9 keeps a build of a few megabytes of UI quick; decoding speed is the same.
  const int quality = data.size() <= (256u << 10) ? 11 : 9;
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return "sha256-" + ombrel::core::base64_encode(
                         std::string_view(reinterpret_cast<const char*>(digest), length));
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The contents of every <script> element without a src attribute, as the browser hashes them
// (the exact characters between the start tag and "</script").
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  const std::string lowered = lower(html);
  std::size_t pos = 0;
  while (pos < lowered.size()) {
    const std::size_t comment = lowered.find("<!--", pos);
    const std::size_t tag = lowered.find("<script", pos);
    if (tag == std::string::npos) break;
    if (comment != std::string::npos && comment < tag) {
      const std::size_t end = lowered.find("-->", comment + 4);
      if (end == std::string::npos) break;
      pos = end + 3;
      continue;
    }
    std::size_t i = tag + 7;
    if (i >= lowered.size() || !(is_space(lowered[i]) || lowered[i] == '>' || lowered[i] == '/')) {
      pos = i;
      continue;
    }
    // Attributes up to the closing ">", quoted values skipped whole.
    bool has_src = false;
    while (i < lowered.size() && lowered[i] != '>') {
      if (is_space(lowered[i]) || lowered[i] == '/') {
        ++i;
        continue;
      }
      const std::size_t name_start = i;
      while (i < lowered.size() && !is_space(lowered[i]) && lowered[i] != '=' &&
             lowered[i] != '>' && lowered[i] != '/') {
        ++i;
      }
      if (lowered.compare(name_start, i - name_start, "src") == 0) has_src = true;
      while (i < lowered.size() && is_space(lowered[i])) ++i;
      if (i < lowered.size() && lowered[i] == '=') {
        ++i;
        while (i < lowered.size() && is_space(lowered[i])) ++i;
        if (i < lowered.size() && (lowered[i] == '"' || lowered[i] == '\'')) {
          const char quote = lowered[i];
          const std::size_t close = lowered.find(quote, i + 1);
          i = close == std::string::npos ? lowered.size() : close + 1;
        } else {
          while (i < lowered.size() && !is_space(lowered[i]) && lowered[i] != '>') ++i;
        }
      }
    }
    if (i >= lowered.size()) break;
    const std::size_t body_start = i + 1;
    const std::size_t body_end = lowered.find("</script", body_start);
    if (body_end == std::string::npos) break;
    if (!has_src) scripts.push_back(html.substr(body_start, body_end - body_start));
    pos = body_end + 8;
  }
  return scripts;
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c >= 0x7F) {
      // Octal escapes end after three digits, so the next character cannot extend them.
      out.push_back('\\');
      out.push_back(static_cast<char>('0' + (c >> 6)));
      out.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
      out.push_back(static_cast<char>('0' + (c & 7)));
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
  return out;
}

std::string asm_string(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: ombrel_asset_gen <site folder> <output.cpp> <output.bin> <function>\n";
    return 2;
  }
  try {
    const fs::path site = argv[1];
    const fs::path cpp_path = argv[2];
    const fs::path bin_path = fs::absolute(argv[3]);
    const std::string function = argv[4];

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());

    std::string blob;
    std::ostringstream entries;
    std::ostringstream hashes;
    std::size_t index = 0;
    for (const fs::path& file : files) {
      const std::string key = fs::relative(file, site).generic_string();
      const std::string data = read_all(file);
      const std::string packed = brotli(data);
      // Each file starts 16-byte aligned in the blob.
      while (blob.size() % 16 != 0) blob.push_back('\0');
      const std::size_t offset = blob.size();
      blob += packed;

      std::string hash_span = "{}";
      const std::string ext = lower(file.extension().string());
      if (ext == ".html" || ext == ".htm") {
        const auto scripts = inline_scripts(data);
        if (!scripts.empty()) {
          hashes << "constexpr std::string_view kHashes" << index << "[] = {";
          for (const std::string& script : scripts)
            hashes << cpp_string(sha256_source(script)) << ", ";
          hashes << "};\n";
          hash_span = "kHashes" + std::to_string(index);
        }
      }
      entries << "    {" << cpp_string(key) << ", kBlob + " << offset << ", " << packed.size()
              << ", " << data.size() << ", " << hash_span << "},\n";
      ++index;
    }
    blob.push_back('\0');  // the blob is never empty, even for an empty site

    const std::string symbol = "ombrel_asset_blob_" + function;
    std::ostringstream cpp;
    cpp << "// Generated by ombrel_asset_gen from " << site.generic_string() << ". Do not edit.\n"
        << "#include <string_view>\n\n#include \"ombrel/core/assets.h\"\n\n"
        << "// " << bin_path.filename().string() << ": " << files.size() << " files\n"
        << "__asm__(\".section .rodata\\n\"\n"
        << "        \".balign 16\\n\"\n"
        << "        \".globl " << symbol << "\\n\"\n"
        << "        \".hidden " << symbol << "\\n\"\n"
        << "        \"" << symbol << ":\\n\"\n"
        << "        \".incbin \\\"" << asm_string(asm_string(bin_path.string())) << "\\\"\\n\"\n"
        << "        \".previous\\n\");\n"
        << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
        << "namespace {\n"
        << "[[maybe_unused]] const unsigned char* const kBlob = " << symbol << ";\n"
        << hashes.str() << "const ombrel::core::AssetEntry kEntries[] = {\n"
        << entries.str() << "    {\"\", nullptr, 0, 0, {}},\n"  // keeps the array non-empty
        << "};\n"
        << "}  // namespace\n\n"
        << "namespace ombrel::core {\n"
        << "const AssetTable& " << function << "();\n"
        << "const AssetTable& " << function << "() {\n"
        << "  static const AssetTable table(std::span<const AssetEntry>(kEntries, " << files.size()
        << "));\n"
        << "  return table;\n"
        << "}\n"
        << "}  // namespace ombrel::core\n"
        << "// blob size " << blob.size() << "\n";

    write_file(bin_path, blob);
    write_file(cpp_path, cpp.str());
  } catch (const std::exception& e) {
    std::cerr << "ombrel_asset_gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
