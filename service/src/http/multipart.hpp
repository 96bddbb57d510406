// multipart/form-data bodies, read by the service itself: a quoted parameter may hold
// backslash-escaped characters, line breaks among them, which the HTTP library's own reader
// does not take.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

struct FormPart {
  std::string name;
  // The file name as written on the wire: the backslash escapes of the quoted string are kept
  // (the caller decides how to read them); nothing when the part has no file name.
  std::optional<std::string> filename;
  std::string content_type;  // "" when the part has none
  std::string data;
};

// The boundary parameter of a multipart/form-data media type, or nothing.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// The parts of a body, or nothing when it is not a well-formed multipart body.
std::optional<std::vector<FormPart>> parse_multipart(std::string_view body,
                                                     std::string_view boundary);

}  // namespace ombrel
