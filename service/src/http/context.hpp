// The request plumbing every endpoint group uses: the shared application state, the
// per-request context (caller, office, JSON body) and errors answered as small JSON bodies.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/settings.hpp"
#include "base/util.hpp"
#include "store/db.hpp"
#include "store/sessions.hpp"

namespace ombrel {

using json = nlohmann::json;

class FaultTable;

// State shared by every request of one running service.
struct App {
  explicit App(Settings s) : settings(std::move(s)), pool(settings.database_path()) {}
  Settings settings;
  Pool pool;
  // The clock of the office summary's calendar month (tests set a fixed one).
  std::function<int64_t()> clock = now_ms;
  // The end-to-end tests' faults (http/faults.hpp); only with --test-faults.
  std::shared_ptr<FaultTable> faults;
};

// Any failure a handler reports to the caller: a 4xx status and a short message.
struct HttpError {
  int status;
  std::string message;
};

[[noreturn]] inline void fail(int status, std::string message) {
  throw HttpError{status, std::move(message)};
}

// "%41" -> "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s);

class Ctx {
 public:
  Ctx(const httplib::Request& rq, httplib::Response& rs, App& a, Connection& c)
      : req(rq), res(rs), app(a), db(c) {}

  const httplib::Request& req;
  httplib::Response& res;
  App& app;
  Connection& db;
  std::optional<Caller> caller;
  std::optional<Office> office;

  const Caller& user() const { return *caller; }
  const Office& org() const { return *office; }
  // Path group `i` of the route pattern, percent-decoded. Routes match the path as sent, so an
  // encoded slash ("%2F") stays inside its group.
  std::string segment(size_t i) const { return percent_decode(req.matches[i].str()); }
  // A query value (form-decoded), or nothing when absent.
  std::optional<std::string> query(const std::string& name) const;
  // The body as a JSON object: 415 when it is not sent as application/json, 400 when it is
  // not a JSON object.
  const json& body();

  void send(int status, const json& value);
  // The body is moved into the answer: a case list or a document can be tens of megabytes.
  void send_text(int status, std::string&& body, const std::string& content_type);

 private:
  std::optional<json> body_;
};

// Typed reading of JSON request members. Absent and null read as nothing; a member of the
// wrong type is a 400 naming the member.
std::optional<std::string> opt_string(const json& obj, const char* key);
std::string req_string(const json& obj, const char* key);
std::optional<bool> opt_bool(const json& obj, const char* key);
bool has_member(const json& obj, const char* key);
// 422 when the text is longer than `max` code points.
void check_length(const std::string& value, size_t max, const char* what);
// A text member cleaned (control characters dropped, trimmed; blank reads as nothing) and
// checked against `max` code points (422 naming `what`).
std::optional<std::string> opt_text(const json& obj, const char* key, size_t max, const char* what);

// Uploads are read by the service itself (http/multipart.hpp): the router moves their
// multipart Content-Type to this header before the server reads the body, so the body arrives
// as it was sent.
constexpr const char* kUploadTypeHeader = "Ombrel-Upload-Content-Type";

// The session cookie's name.
constexpr const char* kSessionCookie = "ombrel_session";
// The value of a named cookie from the Cookie header, if present.
std::optional<std::string> cookie_value(const httplib::Request& req, const std::string& name);

}  // namespace ombrel
