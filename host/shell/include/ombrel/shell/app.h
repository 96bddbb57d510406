#pragma once
// The window shell as the host sees it: an application builder with single instance, deep
// links, a set-up step, managed state, bridge commands and per-window permissions. Nothing of
// the window system shows through this header; the Linux implementation is GTK + WebKitGTK.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

namespace ombrel::shell {

// Stops the process with a message on standard error (status 101).
[[noreturn]] void fatal(std::string_view message);

// State handed to commands by type. Managing one type twice is a programming error.
class StateRegistry {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    if (!values_.emplace(std::type_index(typeid(T)), std::move(value)).second) {
      fatal(std::string("state managed twice: ") + typeid(T).name());
    }
  }
  template <class T>
  T& get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) fatal(std::string("state not managed: ") + typeid(T).name());
    return *static_cast<T*>(it->second.get());
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

// A large string member of an object answer, carried beside the JSON text: it is set on the
// object after the text is read, replacing a member of the same name in place, which spares
// reading it as JSON. A member marked `base64` holds standard Base64 of some bytes; the shell may
// hand the page those bytes (a Uint8Array) in place of the text, which costs far less for large
// bodies than carrying the text.
struct StringMember {
  std::string name;
  std::string text;
  bool base64 = false;
};

// A command's answer: JSON text of the value, or an error string.
struct CommandValue {
  std::string json;
  std::vector<StringMember> string_members = {};
};
struct CommandError {
  std::string message;
};
using CommandResult = std::variant<CommandValue, CommandError>;

enum class CommandThread { kMain, kWorker };

// A bridge command. `prepare` gets the message's arguments (it may move members out of them),
// checks them and either refuses (the bridge's own message) or gives the task that does the
// work. Both run on the command's thread: for a worker command, checking a large argument never
// holds up the window.
struct Command {
  using Task = std::function<CommandResult()>;
  std::string name;
  CommandThread thread = CommandThread::kMain;
  std::function<std::variant<Task, std::string>(nlohmann::json& args, const StateRegistry& state)>
      prepare;
};

// Permission identifiers: "allow-<command>" and "deny-<command>" with dashes for underscores.
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

struct PermissionTable {
  std::set<std::string> defined;                         // every known identifier
  std::map<std::string, std::set<std::string>> granted;  // window label -> identifiers
  std::map<std::string, bool> events_allowed;            // window label -> listen/unlisten
  // Allowed when the window holds the allow identifier and not the deny one.
  bool allows(const std::string& label, std::string_view command) const;
  // nullopt when every granted identifier is defined; otherwise what is wrong.
  std::optional<std::string> check() const;
};

// One file answered to the web view for a path under the app's own origin.
struct ServedFile {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
using FileServer = std::function<ServedFile(std::string_view path)>;

struct WindowSettings {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
};

// Everything the shell needs to run, assembled before the event loop starts.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string app_id;
  WindowSettings main_window;
  std::string start_url;  // "app://localhost/index.html", or the development server
  std::string origin;     // the one origin whose main frame may use the bridge
  FileServer serve;       // the "app" scheme
  PermissionTable permissions;
};

class App;

// The deep-link facility: scheme registration, command-line examination, reports.
class DeepLinks {
 public:
  virtual ~DeepLinks() = default;
  // Registers every configured scheme for the current user; the error text on failure.
  virtual std::optional<std::string> register_schemes() = 0;
  // Reports a link found in the command line (program path first) to the subscribers.
  virtual void examine(const std::vector<std::string>& argv) = 0;
  // Subscribers receive each report as a JSON array of URL strings, synchronously.
  virtual void subscribe(std::function<void(const std::string& payload)> handler) = 0;
};

// The running application as handlers see it.
class App {
 public:
  virtual ~App() = default;
  // Sends an event (JSON payload text) to the page of the window `label`, if it listens.
  // Any thread.
  virtual void emit_to(const std::string& label, const std::string& event,
                       const std::string& payload_json) = 0;
  virtual bool has_window(const std::string& label) = 0;
  // Each step is a request to the window; a failing step does not stop the others.
  virtual void unminimize(const std::string& label) = 0;
  virtual void show(const std::string& label) = 0;
  virtual void set_focus(const std::string& label) = 0;
  virtual DeepLinks& deep_links() = 0;
};

using SecondLaunchHandler =
    std::function<void(App&, const std::vector<std::string>& argv, const std::string& cwd)>;
using SetupStep = std::function<std::optional<std::string>(App&)>;

class Builder {
 public:
  Builder(int argc, char** argv);
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Takes the per-user lock keyed by `app_id`. In a second copy this hands the command line
  // and working directory to the running copy and ends the process here.
  void single_instance(const std::string& app_id, SecondLaunchHandler handler);
  void deep_link(std::vector<std::string> schemes);
  void setup(SetupStep step);
  StateRegistry& state();
  void command(Command command);
  // Opens the window, runs the set-up step and the event loop. The error text if running
  // failed; nullopt once the last window closed.
  std::optional<std::string> run(AppContext context);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ombrel::shell
