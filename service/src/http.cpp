/*
 * Turns plain handler functions into HTTP endpoints with shared access checks and error replies.
 * Router::wrap borrows a database connection, builds a Ctx, resolves the caller and office as the
 * route's access level demands, runs the handler and maps thrown errors to JSON answers. Handlers
 * and the body helpers rely on that mapping when they refuse a request through fail. Server-wide
 * hooks turn away chunked or oversized requests before routing, give empty error replies a message
 * and, if enabled, log requests using a start time kept per thread.
 */
#include "http.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "auth.hpp"
#include "util.hpp"

namespace ombrel {

// The pool and the limiter read the member settings, not s, which has been moved from by then. The
// member must therefore be initialised before them.
App::App(Settings s)
    : settings(std::move(s)),
      pool(settings.database_path()),
      limiter(std::make_unique<SignInLimiter>(settings.signin_max_failures,
                                              settings.signin_lockout_seconds)),
      hash_gate(std::make_unique<HashGate>(2)) {}
// Defined here because destroying the unique_ptr members needs the full types of what they own.
App::~App() = default;

std::optional<std::string> Ctx::query(const std::string& name) const {
  if (!req.has_param(name.c_str())) return std::nullopt;
  return req.get_param_value(name.c_str());
}

// Parses on the first call and keeps the result, so later calls return the same object and
// references into it last as long as the Ctx. Parsing runs without exceptions; a syntax error
// shows up as a discarded value.
const json& Ctx::body() {
  if (!body_) {
    if (req.body.empty()) fail(400, "The request needs a JSON body.");
    json parsed = json::parse(req.body, nullptr, false);
    if (parsed.is_discarded()) fail(400, "The request body is not valid JSON.");
    if (!parsed.is_object()) fail(400, "The request body must be a JSON object.");
    body_ = std::move(parsed);
  }
  return *body_;
}

void Ctx::send(int status, const json& value) {
  // Invalid UTF-8 in a stored text is replaced in the output; by default dump would throw on it.
  res.status = status;
  res.set_content(value.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void Ctx::send_text(int status, const std::string& text, const std::string& content_type) {
  res.status = status;
  res.set_content(text, content_type.c_str());
}

// Treats a missing member and null alike. Callers that must tell them apart use has_member first.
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

bool has_member(const json& obj, const char* key) {
  return obj.find(key) != obj.end();
}

void check_length(const std::string& value, size_t max, const char* what) {
  // Counts characters and not bytes: "Élodie" counts as 6, although it takes 7 bytes in UTF-8.
  if (code_points(value) > max)
    fail(422, std::string(what) + " is too long (at most " + std::to_string(max) + " characters).");
}

// Goes through all Cookie headers and returns the first exact, case-sensitive match. In
// theme=dark; lang="fr" the name lang gives fr, without the quotes. Parts without "=" are skipped.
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

namespace {

void send_error(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json");
}

// Set by the pre-routing handler and read by the logger, which works because httplib handles a
// request on one thread.
thread_local std::chrono::steady_clock::time_point t_request_start{};
std::mutex g_log_mutex;

// The path with query values left out: "/api/crm/cases?organizationId=&status=".
std::string loggable_target(const httplib::Request& req) {
  std::string out = req.path;
  bool first = true;
  for (const auto& [key, value] : req.params) {
    out += first ? '?' : '&';
    first = false;
    out += key;
    out += '=';
  }
  // Keep the log line printable.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

const char* default_message(int status) {
  switch (status) {
    case 400:
      return "Bad request.";
    case 401:
      return "Sign in to continue.";
    case 403:
      return "Forbidden.";
    case 404:
      return "Not found.";
    case 405:
      return "Method not allowed.";
    case 408:
      return "Request timed out.";
    case 411:
      return "A Content-Length is required; chunked bodies are not accepted.";
    case 413:
      return "The request body is too large.";
    case 414:
      return "The request line is too long.";
    case 415:
      return "Unsupported media type.";
    case 429:
      return "Too many requests. Try again later.";
    case 503:
      return "The service is busy. Try again.";
    default:
      return status >= 500 ? "Internal error." : "Request refused.";
  }
}

}  // namespace

// The order of checks decides the reply: 401 without a valid session, then 400 without an office
// id, then 403 for an office the caller doesn't belong to. The connection is borrowed inside the
// try block, so a database error while acquiring it is answered like one from the handler.
httplib::Server::Handler Router::wrap(Access access, Handler h) {
  App* app = &app_;
  return [app, access, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    try {
      auto lease = app->pool.acquire();
      Ctx ctx(req, res, *app, *lease);
      if (access != Access::kPublic) {
        if (auto token = cookie_value(req, kSessionCookie))
          ctx.caller = resolve_session(*app, *lease, *token);
        if (!ctx.caller) fail(401, "Sign in to continue.");
        if (access == Access::kOffice) {
          auto org = ctx.query("organizationId");
          if (!org || org->empty()) fail(400, "`organizationId` is required.");
          ctx.office = office_membership(*lease, ctx.caller->user_id, *org);
          if (!ctx.office) fail(403, "You don't have access to this office.");
        }
      }
      h(ctx);
    } catch (const HttpError& e) {
      send_error(res, e.status, e.message);
    } catch (const json::exception&) {
      send_error(res, 400, "The request body has a member of the wrong type.");
    } catch (const DbError& e) {
      // Lock conflicts are temporary and answered with 503, so the client can try again. Other
      // database errors are written to the log in detail, while the client gets a general message.
      if (e.code == SQLITE_BUSY || e.code == SQLITE_LOCKED) {
        send_error(res, 503, "The service is busy. Try again.");
      } else {
        std::lock_guard<std::mutex> lock(g_log_mutex);
        std::fprintf(stderr, "error: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
        send_error(res, 500, "Internal error.");
      }
    }
  };
}

void Router::get(const std::string& p, Access a, Handler h) {
  server_.Get(p, wrap(a, std::move(h)));
}
void Router::post(const std::string& p, Access a, Handler h) {
  server_.Post(p, wrap(a, std::move(h)));
}
void Router::patch(const std::string& p, Access a, Handler h) {
  server_.Patch(p, wrap(a, std::move(h)));
}
void Router::put(const std::string& p, Access a, Handler h) {
  server_.Put(p, wrap(a, std::move(h)));
}
void Router::del(const std::string& p, Access a, Handler h) {
  server_.Delete(p, wrap(a, std::move(h)));
}

void install_common_handlers(httplib::Server& server, App& app) {
  const int64_t max_upload = app.settings.max_upload_bytes;
  const bool log = app.settings.log_requests;

  // Runs before httplib reads the body. The refusals close the connection, since the unread body
  // would otherwise be taken for the next request.
  server.set_pre_routing_handler([max_upload](const httplib::Request& req, httplib::Response& res) {
    t_request_start = std::chrono::steady_clock::now();
    std::string te = ascii_lower(req.get_header_value("Transfer-Encoding"));
    if (!te.empty() && te != "identity") {
      send_error(res, 411, default_message(411));
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Only uploads may carry large bodies; everything else is small JSON.
    if (req.has_header("Content-Length")) {
      uint64_t length = 0;
      try {
        length = std::stoull(req.get_header_value("Content-Length"));
      } catch (...) {
        send_error(res, 400, "Invalid Content-Length.");
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
      }
      // "/documents" has 10 characters, so something must come before it. Uploads may exceed the
      // file limit by 1 MiB, for whatever the body holds besides the file: a 10 MiB limit allows
      // 11 MiB. Other bodies stop at 1 MiB.
      bool upload = req.path.size() > 10 && req.path.ends_with("/documents");
      uint64_t limit = upload ? static_cast<uint64_t>(max_upload) + 1024 * 1024 : 1024 * 1024;
      if (length > limit) {
        send_error(res, 413,
                   upload ? "The file is larger than this service accepts." : default_message(413));
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // Fills in only empty bodies, so the specific messages written by wrap are kept.
        if (res.body.empty()) send_error(res, res.status, default_message(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));

  // Catches what wrap lets through, such as std::bad_alloc.
  server.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        {
          std::lock_guard<std::mutex> lock(g_log_mutex);
          std::fprintf(stderr, "error: %s %s: %s\n", req.method.c_str(), req.path.c_str(),
                       what.c_str());
        }
        send_error(res, 500, "Internal error.");
      });

  if (log) {
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      double ms = -1;
      // A zero start time means no request has been timed on this thread yet; the log then shows
      // -1.
      if (t_request_start.time_since_epoch().count() != 0)
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                       t_request_start)
                 .count();
      std::string target = loggable_target(req);
      std::lock_guard<std::mutex> lock(g_log_mutex);
      std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), target.c_str(), res.status, ms);
    });
  }
  // Pre-allocated body limit for everything httplib reads itself (uploads are the largest).
  server.set_payload_max_length(static_cast<size_t>(max_upload) + 1024 * 1024);
}

}  // namespace ombrel
