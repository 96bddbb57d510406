// Records that cross the command bridge between the page and the host.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ombrel::core {

// The one error text of every failure the host decides itself.
inline constexpr std::string_view kRequestFailed = "Request failed.";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body.
struct FormPart {
  struct Field {
    std::string name;
    std::string value;
    bool operator==(const Field&) const = default;
  };
  struct File {
    std::string name;      // form field name
    std::string filename;  // file name declared to the service
    std::string type;      // media type of the file, may be empty
    std::string data;      // the file's bytes as padded standard Base64 ("" when handed over)
    // Set when the page handed the bytes to the host ahead of the command instead of writing
    // them as Base64 (`data` then holds {"hostBytes": id}): the id they were handed over under.
    std::optional<std::string> handed;
    // The handed-over bytes themselves, once the command has taken them by their id. A part
    // whose `handed` is set without bytes refuses the request.
    std::optional<std::string> bytes;
    bool operator==(const File&) const = default;
  };
  std::variant<Field, File> kind;
  bool operator==(const FormPart&) const = default;
};

// The body of a request: JSON text sent unchanged, or a multipart form.
struct ApiBody {
  struct Json {
    std::string text;
    bool operator==(const Json&) const = default;
  };
  struct Form {
    std::vector<FormPart> parts;
    bool operator==(const Form&) const = default;
  };
  std::variant<Json, Form> kind;
  bool operator==(const ApiBody&) const = default;
};

// The argument `request` of the command `api_request`.
struct ApiRequest {
  std::string method;
  std::string path;    // service path with its query string
  HeaderList headers;  // in the order the page wrote them
  std::optional<ApiBody> body;
  bool operator==(const ApiRequest&) const = default;
};

// The answer of `api_request`.
struct ApiResponse {
  std::uint16_t status = 0;
  std::string statusText;
  HeaderList headers;  // lower-case names, grouped by first appearance
  // The body's bytes. The record that crosses the bridge carries them as padded standard
  // Base64; they are encoded only where that record is written.
  std::string body;
  bool operator==(const ApiResponse&) const = default;
};

// Parses the JSON text of the `request` argument. On failure returns a short description of
// what is wrong (for the bridge's own refusal; never shown to users).
std::variant<ApiRequest, std::string> parse_api_request(std::string_view json_text);
// The same for a value read already, e.g. straight from a script value (whose objects cannot
// hold a member twice). Long strings are moved out of `value`, not copied.
std::variant<ApiRequest, std::string> read_api_request(nlohmann::json value);

// JSON text of a response: members status, statusText, headers, body (Base64) in that order.
std::string write_api_response(const ApiResponse& response);

// JSON string literal (quotes included) of a text; bytes of 0x80 and above are passed through.
void append_json_string(std::string& out, std::string_view text);

}  // namespace ombrel::core
