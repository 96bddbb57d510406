/*
 * Reads API requests from JSON and writes API responses back as JSON. A request arrives either as
 * text, where depth and repeated keys are watched during the parse, or as an already parsed value,
 * where depth is checked afterwards. Both routes end in the same templates, which descend from
 * request to body to form part and throw on the first mismatch. The entry points turn that
 * exception into the string alternative of their result, so callers get a record or a message.
 * Responses are appended piece by piece to one string, without building a JSON document.
 */
#include "ombrel/core/records.h"

#include "ombrel/core/base64.h"

#include <nlohmann/json.hpp>
#include <set>

namespace ombrel::core {
namespace {

using OrderedJson = nlohmann::ordered_json;

// Deeper nesting than this is never written by the page; refusing it keeps parsing bounded.
constexpr int kMaxDepth = 64;

// Thrown by the record readers below and caught in both entry points, which return the message to
// the caller.
struct ParseError {
  std::string message;
};

template <class Json>
Json* member(Json& object, std::string_view name) {
  // A member whose value is JSON null still gives a non-null pointer; a null pointer means that
  // the name is absent.
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Moves the string out of the parsed document: a file's Base64 data can be tens of megabytes.
template <class Json>
std::string required_string(Json& object, std::string_view name, std::string_view where) {
  Json* value = member(object, name);
  if (value == nullptr) {
    throw ParseError{std::string(where) + ": missing member \"" + std::string(name) + "\""};
  }
  if (!value->is_string()) {
    throw ParseError{std::string(where) + ": member \"" + std::string(name) +
                     "\" must be a string"};
  }
  // The move leaves the string in the document unspecified, so a member must not be read a second
  // time.
  return std::move(value->template get_ref<std::string&>());
}

template <class Json>
FormPart parse_form_part(Json& value) {
  if (!value.is_object()) throw ParseError{"form part must be an object"};
  const std::string kind = required_string(value, "kind", "form part");
  if (kind == "field") {
    // Braced initialisers are evaluated left to right, so a field lacking both members reports
    // "name" first.
    return FormPart{FormPart::Field{required_string(value, "name", "field"),
                                    required_string(value, "value", "field")}};
  }
  if (kind == "file") {
    FormPart::File file{required_string(value, "name", "file"),
                        required_string(value, "filename", "file"),
                        required_string(value, "type", "file")};
    // The bytes come as Base64 text, or were handed to the host beforehand: {"hostBytes": id}.
    if (Json* data = member(value, "data"); data != nullptr && data->is_object()) {
      file.handed = required_string(*data, "hostBytes", "file data");
    } else {
      // Missing data and data of a wrong type both come here, so that required_string raises the
      // matching error.
      file.data = required_string(value, "data", "file");
    }
    return FormPart{std::move(file)};
  }
  throw ParseError{"form part: unknown kind"};
}

template <class Json>
ApiBody parse_body(Json& value) {
  if (!value.is_object()) throw ParseError{"body must be an object or null"};
  const std::string kind = required_string(value, "kind", "body");
  // The payload stays a string and is not parsed here, so its own syntax is not checked.
  if (kind == "json") return ApiBody{ApiBody::Json{required_string(value, "text", "body")}};
  if (kind == "form") {
    Json* parts = member(value, "parts");
    if (parts == nullptr) throw ParseError{"body: missing member \"parts\""};
    if (!parts->is_array()) throw ParseError{"body: member \"parts\" must be an array"};
    ApiBody::Form form;
    form.parts.reserve(parts->size());
    // An invalid part throws out of the loop, and the whole form is discarded.
    for (Json& part : *parts) form.parts.push_back(parse_form_part(part));
    return ApiBody{std::move(form)};
  }
  throw ParseError{"body: unknown kind"};
}

// Checks shape and types; build_request judges the method and path. Unknown members are ignored.
// Json is ordered_json for text input and plain json for a parsed value, so headers come in
// document order in the first case and sorted by name in the second.
template <class Json>
ApiRequest parse_request(Json& root) {
  if (!root.is_object()) throw ParseError{"request must be an object"};
  ApiRequest request;
  request.method = required_string(root, "method", "request");
  request.path = required_string(root, "path", "request");
  if (Json* headers = member(root, "headers")) {
    if (!headers->is_object()) throw ParseError{"request: member \"headers\" must be an object"};
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) throw ParseError{"request: header values must be strings"};
      request.headers.emplace_back(name, value.template get<std::string>());
    }
  }
  // An absent body and a null one both mean no body, whereas "headers" may be absent but not null.
  if (Json* body = member(root, "body"); body != nullptr && !body->is_null()) {
    request.body = parse_body(*body);
  }
  return request;
}

}  // namespace

std::variant<ApiRequest, std::string> parse_api_request(std::string_view json_text) {
  // nlohmann keeps the last of two equal keys; a member given twice must make the record
  // invalid, so every object's keys are tracked while parsing.
  std::vector<std::set<std::string>> open_objects;
  // Returning false from the callback discards a value but does not stop the parser, so the first
  // error is kept here and looked at once parsing ends.
  std::string structural_error;
  const OrderedJson::parser_callback_t watch = [&](int depth, nlohmann::json::parse_event_t event,
                                                   OrderedJson& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (!structural_error.empty()) return false;
    if (depth > kMaxDepth) {
      structural_error = "request nests too deeply";
      return false;
    }
    switch (event) {
      // A set per open object lets {"a":{"a":1}} pass, while {"a":1,"a":2} fails at the second
      // key. Arrays have no keys and need no set.
      case Event::object_start:
        open_objects.emplace_back();
        break;
      case Event::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Event::key:
        if (!open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second) {
          structural_error = "member \"" + parsed.get<std::string>() + "\" given twice";
          return false;
        }
        break;
      default:
        break;
    }
    return true;
  };

  try {
    OrderedJson root = OrderedJson::parse(json_text.begin(), json_text.end(), watch);
    // The parse can return normally with values dropped, so this test must come before the record
    // is read.
    if (!structural_error.empty()) return structural_error;
    return parse_request(root);
  } catch (const ParseError& e) {
    return e.message;
  } catch (const nlohmann::json::exception&) {
    // The structural error was met earlier in the text than the syntax error, so it is the one
    // reported.
    if (!structural_error.empty()) return structural_error;
    return std::string("request is not valid JSON");
  } catch (const std::bad_alloc&) {
    return std::string("request is too large");
  }
}

namespace {

// Counts nested arrays and objects, the outermost included: with limit 1, [1] passes, but [[]]
// does not, as the inner array is reached with limit 0. Recursion stops there, which bounds the
// stack.
bool nests_deeper_than(const nlohmann::json& value, int limit) {
  if (!value.is_structured()) return false;
  if (limit == 0) return true;
  for (const auto& inner : value) {
    if (nests_deeper_than(inner, limit - 1)) return true;
  }
  return false;
}

}  // namespace

// Takes the value by copy or move because parse_request moves strings out of it. Repeated keys
// cannot be detected here, since a parsed object holds one value per key.
std::variant<ApiRequest, std::string> read_api_request(nlohmann::json value) {
  if (nests_deeper_than(value, kMaxDepth)) return std::string("request nests too deeply");
  try {
    return parse_request(value);
  } catch (const ParseError& e) {
    return e.message;
  } catch (const nlohmann::json::exception&) {
    return std::string("request is not a valid record");
  } catch (const std::bad_alloc&) {
    return std::string("request is too large");
  }
}

// Copies unescaped stretches in one go: for ab"c the quote at index 2 flushes "ab", sets run to 3
// and adds the escape, and the last append brings "c". Bytes from 0x80 up are copied unchanged, so
// the text should already be UTF-8.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the current run of bytes that need no escaping
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

std::string write_api_response(const ApiResponse& response) {
  std::string out;
  // The 8 per header covers brackets, four quotes and two commas. Escapes are not counted; the
  // string simply grows if they exceed the estimate.
  std::size_t estimate =
      base64_encoded_size(response.body.size()) + response.statusText.size() + 64;
  for (const auto& [name, value] : response.headers) estimate += name.size() + value.size() + 8;
  out.reserve(estimate);
  out.append("{\"status\":");
  out.append(std::to_string(response.status));
  out.append(",\"statusText\":");
  append_json_string(out, response.statusText);
  // Headers go out as an array of pairs, which keeps their order and repeated names; an object
  // could not hold both of two equal names.
  out.append(",\"headers\":[");
  bool first = true;
  for (const auto& [name, value] : response.headers) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('[');
    append_json_string(out, name);
    out.push_back(',');
    append_json_string(out, value);
    out.push_back(']');
  }
  // Base64 text needs no escaping in a JSON string.
  out.append("],\"body\":\"");
  base64_encode_append(response.body, out);
  out.append("\"}");
  return out;
}

}  // namespace ombrel::core
