#include "ombrel/core/response.h"

namespace ombrel::core {
namespace {

bool is_visible_text(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

// A name that could not be written as plain text (never sent by a well-behaved service).
bool is_plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string_view status_text(std::uint16_t status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 422:
      return "Unprocessable Entity";
    case 500:
      return "Internal Server Error";
    default:
      return "";
  }
}

ApiResponse to_api_response(RawResponse&& raw) {
  ApiResponse response;
  response.status = raw.status;
  response.statusText = std::string(status_text(raw.status));

  // Names in the order each first appeared; all values of a name together, in arrival order.
  std::vector<std::string> names;
  std::vector<std::vector<std::string*>> values;
  for (auto& [raw_name, value] : raw.headers) {
    std::string name = lower(raw_name);
    std::size_t index = 0;
    while (index < names.size() && names[index] != name) ++index;
    if (index == names.size()) {
      names.push_back(std::move(name));
      values.emplace_back();
    }
    values[index].push_back(&value);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!is_plain_name(names[i])) continue;
    for (std::string* value : values[i]) {
      if (is_visible_text(*value)) response.headers.emplace_back(names[i], std::move(*value));
    }
  }

  // The bytes stay bytes: the record is written as Base64 where it crosses the bridge.
  if (raw.status != 204 && raw.status != 304) response.body = std::move(raw.body);
  std::string().swap(raw.body);
  return response;
}

}  // namespace ombrel::core
