// The command bridge's rules: permissions, the checks on every posted message, where a command
// runs, event subscriptions, and the refusal texts.

#include "ombrel/shell/bridge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ombrel/core/records.h"

namespace ombrel::shell {

namespace {

// The bridge's own refusals. They name what is wrong for whoever reads the page's console; the
// UI reads every refusal alike and never shows them.
CommandError refusal(std::string text) {
  return CommandError{"bridge: " + std::move(text)};
}

bool is_event_command(std::string_view cmd) {
  return cmd == "listen" || cmd == "unlisten";
}

}  // namespace

// The length is passed with the text because a string_view need not end in a null byte. _Exit runs
// no destructors or exit handlers, so stderr is flushed by hand first.
[[noreturn]] void fatal(std::string_view message) {
  std::fprintf(stderr, "Ombrel: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

// Underscores become hyphens: "api_request" gives "allow-api-request", the spelling used in the
// granted set. Two commands differing only in that character would therefore share one permission.
std::string allow_permission(std::string_view command) {
  std::string id = "allow-" + std::string(command);
  std::replace(id.begin(), id.end(), '_', '-');
  return id;
}

std::string deny_permission(std::string_view command) {
  std::string id = "deny-" + std::string(command);
  std::replace(id.begin(), id.end(), '_', '-');
  return id;
}

// A deny id wins over an allow id for the same command, and a window with no entry in the table
// may run nothing.
bool PermissionTable::allows(const std::string& label, std::string_view command) const {
  auto it = granted.find(label);
  if (it == granted.end()) return false;
  return it->second.count(allow_permission(command)) > 0 &&
         it->second.count(deny_permission(command)) == 0;
}

// Looks up each granted id among the defined ones and returns the first that is missing. Without
// this, a misspelt deny id would go unnoticed and deny nothing.
std::optional<std::string> PermissionTable::check() const {
  for (const auto& [label, ids] : granted) {
    for (const auto& id : ids) {
      if (defined.count(id) == 0)
        return "window \"" + label + "\" is granted unknown permission " + id;
    }
  }
  return std::nullopt;
}

// The store is shared with the state registry, so a command's prepare step takes bytes from the
// same place the bridge keeps them.
Bridge::Bridge() : handed_(std::make_shared<HandedBytes>()) {
  state_.manage(handed_);
}

void Bridge::add_command(Command command) {
  // Copied first, because the command is moved from in the next call and the fatal message still
  // needs its name.
  std::string name = command.name;
  if (!commands_.emplace(name, std::move(command)).second) {
    fatal("command registered twice: " + name);
  }
}

void Bridge::configure(std::string origin, PermissionTable permissions) {
  origin_ = std::move(origin);
  permissions_ = std::move(permissions);
}

// Until configure has set an origin, no address matches.
bool Bridge::is_own_origin(std::string_view uri) const {
  return !origin_.empty() && origin_of(uri) == origin_;
}

Decision Bridge::receive(const std::string& label, std::string_view page_uri,
                         PostedMessage message) {
  if (page_uri.empty() || !is_own_origin(page_uri)) {
    return refusal("messages are accepted only from the program's own pages");
  }
  if (!message) return refusal("the message is nested too deeply (or refers to itself)");
  if (!message->is_object() || !message->contains("cmd") || !(*message)["cmd"].is_string()) {
    return refusal("a message is an object with a string \"cmd\"");
  }
  const std::string cmd = (*message)["cmd"].get<std::string>();
  nlohmann::json args = nlohmann::json::object();
  if (message->contains("args")) {
    args = std::move((*message)["args"]);
    if (!args.is_object()) return refusal("\"args\" of " + cmd + " must be an object");
  }

  // Subscriptions are settled here, ahead of the command table, so a command registered as
  // "listen" or "unlisten" would never be reached.
  if (is_event_command(cmd)) {
    auto allowed = permissions_.events_allowed.find(label);
    if (allowed == permissions_.events_allowed.end() || !allowed->second) {
      return refusal("window \"" + label + "\" may not subscribe to events");
    }
    auto event = args.find("event");
    if (event == args.end() || !event->is_string() || event->get_ref<std::string&>().empty()) {
      return refusal(cmd + " needs the argument \"event\" (a non-empty string)");
    }
    std::string name = event->get<std::string>();
    if (name.size() > kMaxEventNameLength) return refusal("event name too long");
    if (cmd == "listen") {
      listening_[label].insert(std::move(name));
    } else if (auto window = listening_.find(label); window != listening_.end()) {
      // Dropping an event that was never subscribed changes nothing and still answers null.
      window->second.erase(name);
    }
    return CommandValue{"null"};
  }

  auto found = commands_.find(cmd);
  if (found == commands_.end()) return refusal("unknown command " + cmd);
  if (!permissions_.allows(label, cmd)) {
    return refusal("command " + cmd + " is not allowed in window \"" + label + "\"");
  }
  // The job points at the entry in commands_, which must stay in place until the job has run.
  WorkerJob job{&found->second, std::move(args)};
  if (found->second.thread == CommandThread::kWorker) {
    // A worker command's arguments (a whole upload, perhaps) are checked on the worker too, so
    // that reading them never holds up the window.
    return job;
  }
  return run(job);
}

// Serves both main-thread and worker commands. An exception from preparing or from the task itself
// becomes the same general failure text, so none escapes to the caller.
CommandResult Bridge::run(WorkerJob& job) const {
  try {
    auto prepared = job.command->prepare(job.args, state_);
    // Prepare has taken what it needs, so the remaining arguments are freed before a task that may
    // wait long on the network. A task must not keep references into them.
    job.args = nullptr;
    if (auto* refused = std::get_if<std::string>(&prepared)) return CommandError{*refused};
    return std::get<Command::Task>(prepared)(job.outlet);
  } catch (...) {
    return CommandError{std::string(core::kRequestFailed)};
  }
}

bool Bridge::listens(const std::string& label, const std::string& event) const {
  auto window = listening_.find(label);
  return window != listening_.end() && window->second.count(event) > 0;
}

void Bridge::forget_subscriptions(const std::string& label) {
  listening_.erase(label);
}

}  // namespace ombrel::shell
