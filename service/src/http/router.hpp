// The router: registers handlers with their access level, resolves the caller's session and
// office before a handler runs (store/sessions.hpp), and turns every failure into a small JSON
// error. It knows no endpoint: the composition (service.cpp) hands it the endpoint groups.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>

#include "http/context.hpp"

namespace ombrel {

enum class Access {
  kPublic,   // no session needed
  kSession,  // a live session
  kOffice,   // a live session and membership of the office named by `organizationId`
};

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

}  // namespace ombrel
