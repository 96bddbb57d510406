#pragma once
// Inside the GTK shell. Each concern has a file of its own: application.cpp (GtkApplication,
// single instance, start, the App and DeepLinks faces), window.cpp (windows, links, events),
// app_scheme.cpp, command_bridge.cpp (script messages and replies), bytes_carrier.cpp (large
// bodies handed to the page as bytes), downloads.cpp and automation.cpp. None of them decides
// anything: the rules are bridge.h and window_rules.h.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ombrel/shell/app.h"
#include "ombrel/shell/bridge.h"
#include "ombrel/shell/window_rules.h"

namespace ombrel::shell {

struct Window {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  struct Builder::Impl* owner = nullptr;
  PageRestarts restarts;
};

// A bridge invocation whose answer is still being made: by a worker, then by the carrier.
struct PendingReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js = nullptr;
  WebKitWebView* view = nullptr;  // where carried members go; null: no carrier for this page
  WorkerJob job;
  std::optional<Reply> answer;  // nullopt when `error` is the answer
  CommandError error;
  struct Carried {
    std::size_t member = 0;  // in answer->members
    std::string id;
    int fd = -1;
    bool delivered = false;
  };
  std::vector<Carried> carried;
  std::size_t outstanding = 0;

  ~PendingReply();
};

struct Builder::Impl final : App, DeepLinks {
  int argc = 0;
  char** argv = nullptr;
  bool automation = false;
  bool unique = true;

  GtkApplication* gtk_app = nullptr;
  std::string app_id;
  SecondLaunchHandler second_launch;
  DeepLinkReports links;
  SetupStep setup_step;
  Bridge bridge;
  AppContext context;
  bool started = false;

  WebKitWebContext* web_context = nullptr;
  bool bytes_carrier = false;  // the web process extension is loaded into every web process
  std::uint64_t next_bytes_id = 0;
  std::vector<std::unique_ptr<Window>> windows;
  GThreadPool* pool = nullptr;
  int automation_views = 0;

  // App (application.cpp, window.cpp)
  Window* find_window(const std::string& label);
  void emit_to(const std::string& label, const std::string& event,
               const std::string& payload_json) override;
  bool has_window(const std::string& label) override { return find_window(label) != nullptr; }
  void unminimize(const std::string& label) override;
  void show(const std::string& label) override;
  void set_focus(const std::string& label) override;
  DeepLinks& deep_links() override { return *this; }

  // DeepLinks (application.cpp)
  std::optional<std::string> register_schemes() override;
  void examine(const std::vector<std::string>& command_line) override;
  void subscribe(std::function<void(const std::string&)> handler) override;

  // application.cpp
  void create_application();
  void start(const std::vector<std::string>& command_line);

  // window.cpp: a window with its web view, wired to the bridge; an event to a window's page.
  Window* open_window(const WindowSettings& settings, bool controlled_by_automation);
  void deliver_event(const std::string& label, const std::string& event,
                     const std::string& payload);
};

// app_scheme.cpp: answers "app://" requests from the context's file server.
void register_app_scheme(Builder::Impl& impl);

// command_bridge.cpp: the script-message handler of a window's content manager, and the worker
// pool of worker commands.
void start_worker_pool(Builder::Impl& impl);
void connect_bridge(Window& window);
// Answers a pending invocation and frees it. A carried member the page took is answered as
// {"hostBytes": id}; the page puts the bytes in its place.
void finish_reply(PendingReply* pending);

// bytes_carrier.cpp: the web process extension and the hand-over of large members.
void load_web_extension(Builder::Impl& impl);
// On the worker thread: each carried member's bytes go into a sealed memory file; a member
// that cannot have one goes as text.
void prepare_carried(PendingReply& pending);
// On the main thread: sends each prepared file to the page, then finishes the reply.
void hand_over_then_reply(Builder::Impl& impl, PendingReply* pending);

// downloads.cpp: where the page's downloads are saved.
void watch_downloads(Builder::Impl& impl);

// automation.cpp: WebDriver sessions ask for their windows.
void start_automation(Builder::Impl& impl);

}  // namespace ombrel::shell
