/*
 * Reads what a handler needs from a request (JSON body, members, query values, cookies) and writes
 * its answer into the response. Bad input leaves through fail(), which throws HttpError, so a
 * handler can use the returned values without checking them again. Body parsing happens on the
 * first Ctx::body() call and is kept for the life of the Ctx.
 */
#include "http/context.hpp"

namespace ombrel {

std::optional<std::string> Ctx::query(const std::string& name) const {
  if (!req.has_param(name.c_str())) return std::nullopt;
  return req.get_param_value(name.c_str());
}

namespace {
// "application/json", with or without parameters, in any letter case.
bool is_json_type(const std::string& content_type) {
  const std::string essence = ascii_lower(trim(content_type.substr(0, content_type.find(';'))));
  return essence == "application/json";
}
}  // namespace

// The reference points into this Ctx and must not outlive it. A refused body is not stored, so a
// second call would fail the same way.
const json& Ctx::body() {
  if (!body_) {
    if (req.body.empty()) fail(400, "The request needs a JSON body.");
    // A web page may send text/plain across sites without asking first: JSON endpoints take
    // JSON only.
    if (!is_json_type(req.get_header_value("Content-Type")))
      fail(415, "Send the request body as application/json.");
    // With exceptions turned off, bad JSON comes back as a discarded value, which has to be tested
    // before the object check.
    json parsed = json::parse(req.body, nullptr, false);
    if (parsed.is_discarded()) fail(400, "The request body is not valid JSON.");
    if (!parsed.is_object()) fail(400, "The request body must be a JSON object.");
    body_ = std::move(parsed);
  }
  return *body_;
}

void Ctx::send(int status, const json& value) {
  res.status = status;
  // Invalid UTF-8 in a string is replaced in the output; with the default handler dump() would
  // throw on it.
  res.set_content(value.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void Ctx::send_text(int status, std::string&& text, const std::string& content_type) {
  res.status = status;
  res.body = std::move(text);
  // set_header adds to a multimap, so without the erase an earlier Content-Type would be sent
  // alongside the new one.
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", content_type);
}

std::optional<std::string> opt_string(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) fail(400, std::string("`") + key + "` must be a string.");
  return it->get<std::string>();
}

std::string req_string(const json& obj, const char* key) {
  auto v = opt_string(obj, key);
  if (!v) fail(400, std::string("`") + key + "` is required.");
  return *v;
}

std::optional<bool> opt_bool(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) fail(400, std::string("`") + key + "` must be true or false.");
  return it->get<bool>();
}

// Unlike the opt_ readers, this counts a member that is present but null.
bool has_member(const json& obj, const char* key) {
  return obj.find(key) != obj.end();
}

void check_length(const std::string& value, size_t max, const char* what) {
  if (code_points(value) > max)
    fail(422, std::string(what) + " is too long (at most " + std::to_string(max) + " characters).");
}

std::optional<std::string> opt_text(const json& obj, const char* key, size_t max,
                                    const char* what) {
  // Cleaning comes first, so characters it drops do not count towards `max`.
  auto v = clean_text(opt_string(obj, key));
  if (v) check_length(*v, max, what);
  return v;
}

std::string percent_decode(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  // One pass, and decoded output is not scanned again: "%2541" gives "%41", not "A". A "+" is left
  // alone.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<std::string> cookie_value(const httplib::Request& req, const std::string& name) {
  auto count = req.get_header_value_count("Cookie");
  for (size_t n = 0; n < count; ++n) {
    std::string header = req.get_header_value("Cookie", n);
    size_t pos = 0;
    while (pos < header.size()) {
      size_t end = header.find(';', pos);
      if (end == std::string::npos) end = header.size();
      std::string part = trim(std::string_view(header).substr(pos, end - pos));
      auto eq = part.find('=');
      // The name is compared with case, and only the first "=" splits, so "a=b=c" has the value
      // "b=c". The first match wins across all Cookie headers.
      if (eq != std::string::npos && part.substr(0, eq) == name) {
        std::string v = part.substr(eq + 1);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
      }
      pos = end + 1;
    }
  }
  return std::nullopt;
}

}  // namespace ombrel
