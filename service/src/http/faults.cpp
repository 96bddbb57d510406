/*
 * Lets the end-to-end tests disturb chosen requests. The control routes turn a JSON body into a
 * Fault and keep it in a FaultTable, whose mutex guards the list against concurrent requests.
 * Before routing, apply_faults takes the first match: a stall is waited out on the spot, while an
 * answer fault is parked in a thread-local. answer_pending_fault must later run on that same
 * thread to send it.
 */
#include "http/faults.hpp"

#include <cctype>
#include <chrono>
#include <set>

#include "http/router.hpp"

namespace ombrel {

namespace {

constexpr int64_t kMaxStallMs = 10 * 60 * 1000;
constexpr int64_t kMaxForMs = 24 * 3600 * 1000LL;

// The key must be present, since at() throws its own exception otherwise; callers test has_member
// first. Both bounds are allowed, and a number written as 5.0 is refused because it parses as a
// float.
int64_t whole_number(const json& body, const char* key, int64_t min, int64_t max) {
  const json& v = body.at(key);
  if (!v.is_number_integer() || v.get<int64_t>() < min || v.get<int64_t>() > max)
    fail(400, std::string("`") + key + "` must be a whole number from " + std::to_string(min) +
                  " to " + std::to_string(max) + ".");
  return v.get<int64_t>();
}

const char* kind_name(Fault::Kind k) {
  switch (k) {
    case Fault::Kind::kStall:
      return "stall";
    case Fault::Kind::kMalformed:
      return "malformed";
    case Fault::Kind::kStatus:
      return "status";
  }
  return "";
}

}  // namespace

Fault parse_fault(const json& body, int64_t now_ms) {
  if (!body.is_object()) fail(400, "The body must be a JSON object.");
  static const std::set<std::string> known = {"method", "path",  "stallMs", "malformed",
                                              "status", "forMs", "times"};
  // Refusing unknown members turns a misspelt key into a 400; otherwise the fault would be added
  // with a default in its place.
  for (const auto& [key, value] : body.items()) {
    if (!known.contains(key)) fail(400, "Unknown member `" + key + "`.");
  }
  Fault f;
  if (auto m = opt_string(body, "method")) {
    std::string upper = *m;
    // toupper is undefined for negative values, hence the cast through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::set<std::string> methods = {"ANY",  "WRITE", "GET",   "HEAD",
                                                  "POST", "PUT",   "PATCH", "DELETE"};
    if (!methods.contains(upper))
      fail(400, "`method` must be any, write, GET, HEAD, POST, PUT, PATCH or DELETE.");
    // fault_matches compares with lower-case "any" and "write", and with upper-case HTTP methods,
    // so the spelling is settled here.
    f.method = upper == "ANY" ? "any" : upper == "WRITE" ? "write" : upper;
  }
  if (auto p = opt_string(body, "path")) {
    if (p->empty() || p->size() > 500)
      fail(400, "`path` must be a pattern of 1 to 500 characters.");
    try {
      // Compiling here reports a bad pattern to the test at once and spares each request the work.
      // The text is kept too, because describe() cannot get it back from the regex.
      f.pattern = std::regex(*p, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
      fail(400, "`path` is not a valid pattern.");
    }
    f.path = *p;
  }
  // A later kind overwrites an earlier one, but the count refuses the mix: `stallMs` with `status`
  // gives 2 and a 400. A null member counts as present and is then refused by its reader.
  int kinds = 0;
  if (has_member(body, "stallMs")) {
    ++kinds;
    f.kind = Fault::Kind::kStall;
    f.stall_ms = whole_number(body, "stallMs", 1, kMaxStallMs);
  }
  if (has_member(body, "malformed")) {
    ++kinds;
    f.kind = Fault::Kind::kMalformed;
    f.malformed = req_string(body, "malformed");
    if (f.malformed != "wrong-shape" && f.malformed != "truncated" && f.malformed != "html")
      fail(400, "`malformed` must be wrong-shape, truncated or html.");
  }
  if (has_member(body, "status")) {
    ++kinds;
    f.kind = Fault::Kind::kStatus;
    f.status = static_cast<int>(whole_number(body, "status", 400, 599));
  }
  if (kinds != 1) fail(400, "Give exactly one of `stallMs`, `malformed` and `status`.");
  // Stored as an end time: at now 1,000,000 with `forMs` 5000 it becomes 1,005,000, and the fault
  // no longer applies from that millisecond on.
  if (has_member(body, "forMs")) f.until_ms = now_ms + whole_number(body, "forMs", 1, kMaxForMs);
  if (has_member(body, "times"))
    f.remaining = static_cast<int>(whole_number(body, "times", 1, 1000000));
  return f;
}

bool fault_matches(const Fault& f, std::string_view method, std::string_view path, int64_t now_ms) {
  if (f.remaining == 0) return false;
  if (f.until_ms != 0 && now_ms >= f.until_ms) return false;
  if (f.method == "write") {
    if (method == "GET" || method == "HEAD") return false;
  } else if (f.method != "any" && f.method != method) {
    return false;
  }
  // The whole path has to match, so "/api/crm" does not cover "/api/crm/cases". The cheaper tests
  // above come first.
  return std::regex_match(path.begin(), path.end(), f.pattern);
}

// Any kind other than html and truncated gets the wrong-shape answer; parse_fault lets only the
// three names through.
MalformedAnswer malformed_answer(const std::string& kind) {
  if (kind == "html")
    return {
        "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
        "<body><h1>Bad Gateway</h1></body></html>\n",
        "text/html; charset=utf-8"};
  // The text breaks off inside a string, so a JSON parser fails on it although the type promises
  // JSON.
  if (kind == "truncated")
    return {R"({"items":[{"id":"x_0000000000000000","name":"Tremb)", "application/json"};
  // Valid JSON that no endpoint answers: an object without any member an answer has, where a
  // list or a record is expected.
  return {R"({"unexpected": ["shape"]})", "application/json"};
}

void FaultTable::add(Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(std::move(fault));
}

// Raising the generation under the lock is what lets waiting stalls see the change; notifying
// after the lock is released lets them take it straight away.
void FaultTable::clear() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
    ++generation_;
  }
  woken_.notify_all();
}

// Matching and counting down happen under one lock, so two simultaneous requests cannot both get
// the last use. The result is a copy, which a later clear() does not affect.
std::optional<Fault> FaultTable::take(std::string_view method, std::string_view path,
                                      int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Order of adding decides. With a `times` 1 fault ahead of a wider one, the first request gets
  // the former and the next falls through to the latter. Used-up entries stay in the list,
  // skipped, until clear().
  for (auto& f : faults_) {
    if (!fault_matches(f, method, path, now_ms)) continue;
    if (f.remaining > 0) --f.remaining;
    return f;
  }
  return std::nullopt;
}

void FaultTable::stall(int64_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t generation = generation_;
  // The wait releases the mutex, so other requests can use the table meanwhile. Comparing
  // generations ignores spurious wake-ups and ends every stall that was waiting when clear() ran.
  woken_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return generation_ != generation; });
}

json FaultTable::describe(int64_t now_ms) const {
  std::lock_guard<std::mutex> lock(mutex_);
  json out = json::array();
  for (const auto& f : faults_) {
    // Spent and expired faults are still stored but not listed. `leftMs` and `times` show what
    // remains, not what was asked for: an end of 1,005,000 seen at 1,002,000 gives 3000.
    if (f.remaining == 0 || (f.until_ms != 0 && now_ms >= f.until_ms)) continue;
    json item = {{"method", f.method}, {"path", f.path}, {"kind", kind_name(f.kind)}};
    if (f.kind == Fault::Kind::kStall) item["stallMs"] = f.stall_ms;
    if (f.kind == Fault::Kind::kMalformed) item["malformed"] = f.malformed;
    if (f.kind == Fault::Kind::kStatus) item["status"] = f.status;
    if (f.until_ms != 0) item["leftMs"] = f.until_ms - now_ms;
    if (f.remaining > 0) item["times"] = f.remaining;
    out.push_back(std::move(item));
  }
  return out;
}

namespace {
// The answer fault of the request this worker thread is serving, set before routing and given
// by the route's handler once the server has read the request (so its body never stays in the
// connection).
thread_local std::optional<Fault> t_pending;
}  // namespace

void apply_faults(FaultTable& table, const httplib::Request& req) {
  // Worker threads serve many requests. If an earlier one never reached a handler that collects
  // its fault, the leftover would hit this request.
  t_pending.reset();
  // The control itself is never faulted.
  if (req.path.starts_with("/__test/")) return;
  // The use is spent here, even if no route later answers the request.
  auto fault = table.take(req.method, req.path, now_ms());
  if (!fault) return;
  if (fault->kind == Fault::Kind::kStall)
    table.stall(fault->stall_ms);
  else
    t_pending = std::move(fault);
}

bool answer_pending_fault(httplib::Response& res) {
  if (!t_pending) return false;
  Fault fault = std::move(*t_pending);
  // Emptied before answering, so the fault is given once.
  t_pending.reset();
  if (fault.kind == Fault::Kind::kMalformed) {
    auto answer = malformed_answer(fault.malformed);
    // Sent as a success, so the client can notice the problem only from the body or its type.
    res.status = 200;
    res.set_content(answer.body, answer.content_type.c_str());
  } else {
    res.status = fault.status;
    res.set_content(json{{"error", "Fault set by the test control."}}.dump(), "application/json");
  }
  return true;
}

void register_fault_routes(Router& router, FaultTable& table) {
  // The handlers keep this pointer, so the table must outlive the router's server.
  FaultTable* t = &table;
  router.post("/__test/faults", Access::kPublic, [t](Ctx& ctx) {
    // One clock reading serves both calls, so a new fault's `leftMs` equals its `forMs`. A body
    // that parse_fault refuses throws before add(), leaving the table as it was.
    const int64_t now = now_ms();
    t->add(parse_fault(ctx.body(), now));
    ctx.send(201, {{"faults", t->describe(now)}});
  });
  router.get("/__test/faults", Access::kPublic, [t](Ctx& ctx) {
    ctx.send(200, {{"faults", t->describe(now_ms())}});
  });
  router.del("/__test/faults", Access::kPublic, [t](Ctx& ctx) {
    t->clear();
    ctx.send(200, {{"faults", json::array()}});
  });
}

}  // namespace ombrel
