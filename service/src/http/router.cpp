/*
 * Wraps endpoint handlers in session and office checks, turns what they throw into JSON errors,
 * and installs the hooks that work around them on the server. A request meets the pre-routing hook
 * first, which stamps its start time, restores the raw path and refuses chunked or oversized
 * bodies. It then reaches the function built by wrap, which leases a database connection, fills
 * the context and runs the handler. The error handler and the logger come last. The start time is
 * kept per thread, and one mutex keeps lines on stderr from mixing.
 */
#include "http/router.hpp"

#include "http/faults.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace ombrel {

namespace {

// The replace mode writes U+FFFD for invalid UTF-8 in the message; the default strict mode would
// throw from inside the error path.
void send_error(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json");
}

// Written by the pre-routing hook and read by the logger, which works because httplib serves a
// request on one thread. A zero time means that no request was stamped on this thread yet.
thread_local std::chrono::steady_clock::time_point t_request_start{};
std::mutex g_log_mutex;

// The path with query values left out: "/api/crm/cases?organizationId=&status=".
std::string loggable_target(const httplib::Request& req) {
  std::string out = req.path;
  bool first = true;
  // httplib keeps the parameters in a multimap, so the keys come out sorted, not as sent, and a
  // repeated key appears once for each value.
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

// Texts for errors that have no message of their own, such as httplib's own 404. Unlisted codes
// fall through to the end: 502 gives "Internal error." and 409 gives "Request refused."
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

// A handler can rely on ctx.caller from kSession up and on ctx.office at kOffice. The lines after
// each fail dereference what was just tested, so fail must not return.
httplib::Server::Handler Router::wrap(Access access, Handler h) {
  // The stored function captures this pointer and not the Router, so the App has to outlive the
  // server's routes, but the Router need not.
  App* app = &app_;
  return [app, access, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    if (app->faults && answer_pending_fault(res)) return;
    try {
      // Declared before ctx, which refers to it, so that ctx is destroyed first.
      auto lease = app->pool.acquire();
      Ctx ctx(req, res, *app, *lease);
      if (access != Access::kPublic) {
        if (auto token = cookie_value(req, kSessionCookie))
          ctx.caller =
              resolve_session(*lease, *token, now_ms(), app->settings.session_idle_seconds * 1000);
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
      // A parse error that a handler lets through has the same base class and ends here with the
      // same text.
      send_error(res, 400, "The request body has a member of the wrong type.");
    } catch (const DbError& e) {
      // Another connection holds the lock, which passes, so the client gets a retryable 503 and
      // nothing is logged. For other codes the detail goes to the log and not to the client.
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

// The registration methods pass the pattern to httplib unchanged and fix the access level at
// registration. Patterns are matched against the undecoded path that the pre-routing hook sets.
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
  std::shared_ptr<FaultTable> faults = app.faults;

  server.set_pre_routing_handler([max_upload, faults](const httplib::Request& req,
                                                      httplib::Response& res) {
    t_request_start = std::chrono::steady_clock::now();
    // The server hands this hook its own request object before it routes or reads the body;
    // two things are set here. Routes match the path as sent (the server's `path` is decoded,
    // which would turn "%2F" into a separator); handlers decode their path groups. An upload's
    // multipart type moves to kUploadTypeHeader, so its body arrives as sent.
    auto& request = const_cast<httplib::Request&>(req);
    // For "/a%2Fb?x=1" the query starts at 6 and the path becomes "/a%2Fb". Without a query, find
    // gives npos and the whole target is kept.
    request.path = req.target.substr(0, req.target.find('?'));
    // Drops a header of this name sent by the client, so handlers see it only when it is set
    // below.
    request.headers.erase(kUploadTypeHeader);
    // "/documents" is 10 characters long, so the size test asks for something in front of it.
    const bool upload = req.path.size() > 10 && req.path.ends_with("/documents");
    if (upload && req.is_multipart_form_data()) {
      const std::string type = req.get_header_value("Content-Type");
      request.headers.erase("Content-Type");
      request.headers.emplace(kUploadTypeHeader, type);
    }
    std::string te = ascii_lower(req.get_header_value("Transfer-Encoding"));
    if (!te.empty() && te != "identity") {
      send_error(res, 411, default_message(411));
      // The body has not been read, so the client is told not to reuse the connection.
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
      // The extra 1 MiB leaves room for the boundaries and part headers around a file: with a 10
      // MiB maximum an upload may declare 11 MiB, and any other body 1 MiB.
      uint64_t limit = upload ? static_cast<uint64_t>(max_upload) + 1024 * 1024 : 1024 * 1024;
      if (length > limit) {
        send_error(res, 413,
                   upload ? "The file is larger than this service accepts." : default_message(413));
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    if (faults) apply_faults(*faults, req);
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // Runs for errors that already have a body too; the test keeps their specific message.
        if (res.body.empty()) send_error(res, res.status, default_message(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));

  server.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
          // An exception_ptr can only be read by rethrowing it. A type not derived from
          // std::exception leaves "unknown".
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
