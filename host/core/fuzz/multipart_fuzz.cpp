// Building requests with form bodies from arbitrary records: the input is split on NUL bytes
// into the fields of a few parts. Whatever is built keeps the boundary's structure intact.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ombrel/core/base64.h"
#include "ombrel/core/request.h"

using namespace ombrel::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      fields.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  fields.push_back(current);

  std::vector<FormPart> parts;
  std::size_t i = 0;
  while (i < fields.size()) {
    const std::string& tag = fields[i++];
    const auto next = [&]() -> std::string { return i < fields.size() ? fields[i++] : ""; };
    if (!tag.empty() && (tag[0] & 1)) {
      std::string name = next();
      std::string filename = next();
      std::string type = next();
      std::string content = next();
      // Half the time valid Base64 of the content, otherwise the raw text.
      std::string encoded = (tag[0] & 2) ? base64_encode(content) : content;
      parts.push_back({FormPart::File{name, filename, type, encoded}});
    } else {
      std::string name = next();
      parts.push_back({FormPart::Field{name, next()}});
    }
  }

  const std::string boundary =
      "0123456789abcdef-0123456789abcdef-0123456789abcdef-0123456789abcdef";
  const auto body = build_multipart_body(parts, boundary);
  if (body) {
    // Every part header block must have exactly the lines the builder writes: no line break
    // from a name, file name or type may add one.
    std::size_t at = 0;
    std::size_t blocks = 0;
    const std::string delimiter = "--" + boundary + "\r\nContent-Disposition: form-data; ";
    while ((at = body->find(delimiter, at)) != std::string::npos) {
      const std::size_t end = body->find("\r\n\r\n", at + delimiter.size());
      if (end == std::string::npos) __builtin_trap();
      const std::string_view block(body->data() + at, end - at);
      std::size_t lines = 0;
      for (std::size_t k = 0; k + 1 < block.size(); ++k) {
        if (block[k] == '\r' && block[k + 1] == '\n') ++lines;
      }
      if (lines > 2) __builtin_trap();  // boundary line, disposition, optional content type
      at = end;
      ++blocks;
      if (blocks == parts.size()) break;
    }
    if (blocks != parts.size()) __builtin_trap();
  }

  ApiRequest request{
      "POST", "/api/upload", {{"content-type", "text/plain"}}, ApiBody{ApiBody::Form{parts}}};
  (void)build_request(request, "https://casework.example");
  return 0;
}
