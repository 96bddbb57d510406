// The request plumbing every endpoint group uses: the shared application state, the
// per-request context (caller, office, JSON body), errors answered as small JSON bodies, and
// the router that registers handlers with their access level.
#pragma once

#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db.hpp"
#include "settings.hpp"

namespace ombrel {

using json = nlohmann::json;

class SignInLimiter;
class HashGate;

// State shared by every request of one running service.
struct App {
  explicit App(Settings s);
  ~App();
  Settings settings;
  Pool pool;
  std::unique_ptr<SignInLimiter> limiter;
  std::unique_ptr<HashGate> hash_gate;
};

// Any failure a handler reports to the caller: a 4xx status and a short message.
struct HttpError {
  int status;
  std::string message;
};

[[noreturn]] inline void fail(int status, std::string message) {
  throw HttpError{status, std::move(message)};
}

struct Caller {
  std::string session_id;
  std::string user_id;
  std::string name;
  std::string email;
};

struct Office {
  std::string id;
  std::string name;
  std::string slug;
  std::string role;
  bool is_admin() const { return role == "admin" || role == "platform_admin"; }
};

enum class Access {
  kPublic,   // no session needed
  kSession,  // a live session
  kOffice,   // a live session and membership of the office named by `organizationId`
};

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
  // Path segment `i` of the route pattern (already percent-decoded).
  std::string segment(size_t i) const { return req.matches[i].str(); }
  // A query value (form-decoded), or nothing when absent.
  std::optional<std::string> query(const std::string& name) const;
  // The body as a JSON object; 400 when it is not one.
  const json& body();

  void send(int status, const json& value);
  void send_text(int status, const std::string& body, const std::string& content_type);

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

using Handler = std::function<void(Ctx&)>;

class Router {
 public:
  Router(httplib::Server& server, App& app) : server_(server), app_(app) {}
  void get(const std::string& pattern, Access access, Handler h);
  void post(const std::string& pattern, Access access, Handler h);
  void patch(const std::string& pattern, Access access, Handler h);
  void put(const std::string& pattern, Access access, Handler h);
  void del(const std::string& pattern, Access access, Handler h);
  // The server itself, for the few non-API routes (the service's own web pages).
  httplib::Server& raw() { return server_; }

 private:
  httplib::Server::Handler wrap(Access access, Handler h);
  httplib::Server& server_;
  App& app_;
};

// Installs the cross-cutting behaviour on a server: request log, refusal of chunked and
// oversized bodies, JSON bodies for every error, and no 500 leaking internals.
void install_common_handlers(httplib::Server& server, App& app);

// The session cookie's name.
constexpr const char* kSessionCookie = "ombrel_session";
// The value of a named cookie from the Cookie header, if present.
std::optional<std::string> cookie_value(const httplib::Request& req, const std::string& name);

}  // namespace ombrel
