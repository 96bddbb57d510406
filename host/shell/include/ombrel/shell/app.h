#pragma once
// The window shell as the host sees it: an application builder with single instance, deep
// links, a set-up step, managed state, bridge commands and per-window permissions. Nothing of
// the window system shows through this header. A shell implements `Builder`, `App` and
// `DeepLinks` over its window system and takes every decision from the portable rules in
// bridge.h and window_rules.h; the Linux shell is GTK + WebKitGTK (host/shell/gtk).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ombrel/shell/bridge.h"
#include "ombrel/shell/window_rules.h"

namespace ombrel::shell {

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

// Sets what the window system and the web engine read from the process environment when they
// start (how the web view paints). Call it first in main, before any thread starts.
void prepare_environment();

class Builder {
 public:
  Builder(int argc, char** argv);
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // One copy per user, keyed by `app_id`: run() takes the lock, and in a second copy hands the
  // command line and working directory to the running copy and ends the process there.
  void single_instance(const std::string& app_id, SecondLaunchHandler handler);
  void deep_link(std::vector<std::string> schemes);
  void setup(SetupStep step);
  StateRegistry& state();
  void command(Command command);
  // Starts loading the main window's page, takes the single-instance lock, opens the window,
  // runs the set-up step and the event loop. The error text if running failed; nullopt once the
  // last window closed.
  std::optional<std::string> run(AppContext context);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ombrel::shell
