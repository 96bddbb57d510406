// Faults put on the service's answers by the end-to-end tests: a stall, a malformed answer or an
// error status for the requests whose method and path match a pattern. The control
// (POST/GET/DELETE /__test/faults) exists only when the service is started with --test-faults;
// without it those paths answer 404 like any unknown path.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.hpp"

namespace ombrel {

class Router;

struct Fault {
  enum class Kind { kStall, kMalformed, kStatus };
  // "any", "write" (every method but GET and HEAD) or one method in upper case.
  std::string method = "any";
  // An ECMAScript pattern the whole request path (without the query) must match.
  std::string path = ".*";
  std::regex pattern{".*"};
  Kind kind = Kind::kStall;
  int64_t stall_ms = 0;
  std::string malformed;  // "wrong-shape", "truncated" or "html"
  int status = 0;
  int64_t until_ms = 0;  // 0: until cleared
  int remaining = -1;    // requests left to fault; -1: no limit
};

// The fault described by a control body such as
//   {"method": "GET", "path": "/api/crm/cases", "stallMs": 30000, "times": 1}
//   {"path": "/api/crm/dashboard/.*", "malformed": "html"}
//   {"method": "write", "path": ".*", "status": 500, "forMs": 5000}
// Exactly one of `stallMs`, `malformed` and `status`. Throws HttpError 400 naming the problem.
Fault parse_fault(const json& body, int64_t now_ms);

// Whether the fault applies to a request (method, path, time; a used-up fault applies to none).
bool fault_matches(const Fault& fault, std::string_view method, std::string_view path,
                   int64_t now_ms);

// The answer a malformed fault sends instead of the real one.
struct MalformedAnswer {
  std::string body;
  std::string content_type;
};
MalformedAnswer malformed_answer(const std::string& kind);

class FaultTable {
 public:
  void add(Fault fault);
  // Removes every fault and wakes every stalled request.
  void clear();
  // The first fault that applies to this request, with one of its uses taken.
  std::optional<Fault> take(std::string_view method, std::string_view path, int64_t now_ms);
  // Holds a request for `ms`, or until clear().
  void stall(int64_t ms);
  json describe(int64_t now_ms) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable woken_;
  uint64_t generation_ = 0;
  std::vector<Fault> faults_;
};

// Before routing: takes the fault for this request, if any. A stall waits here, and the
// request then goes on as usual; a malformed answer or an error status is kept for the route's
// handler (answer_pending_fault), which runs after the server has read the request's body.
void apply_faults(FaultTable& table, const httplib::Request& req);
// In a route's handler: gives the kept answer instead of the real one; false when there is none.
bool answer_pending_fault(httplib::Response& res);

// POST /__test/faults adds a fault (201 with the list), GET lists them, DELETE clears them.
void register_fault_routes(Router& router, FaultTable& table);

}  // namespace ombrel
