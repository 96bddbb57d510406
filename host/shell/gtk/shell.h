#pragma once
// Inside the GTK shell. Each concern has a file of its own: application.cpp (GtkApplication,
// single instance, start, the App and DeepLinks faces), window.cpp (windows, links, events),
// app_scheme.cpp, command_bridge.cpp (script messages and replies), bytes_carrier.cpp (large
// bodies handed to the page as bytes), collection.cpp (the page's heap collected when quiet),
// downloads.cpp and automation.cpp. None of them decides anything: the rules are bridge.h,
// window_rules.h and collection.h.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrel/shell/app.h"
#include "ombrel/shell/bridge.h"
#include "ombrel/shell/collection.h"
#include "ombrel/shell/window_rules.h"

namespace ombrel::shell {

struct Window {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  struct Builder::Impl* owner = nullptr;
  PageRestarts restarts;
  IdleCollection collection{g_get_monotonic_time()};
};

struct PendingReply;

// bytes_parts.cpp: the BytesOutlet of a worker job, which hands a member to the page in parts
// of kBytesPartSize while the command still reads it. Each part goes into a sealed memory file on
// the worker thread and is sent to the page from the main thread, in order.
class PartsOutlet final : public BytesOutlet {
 public:
  PartsOutlet(PendingReply* pending, std::string id) : pending_(pending), id_(std::move(id)) {}
  ~PartsOutlet() override;
  PartsOutlet(const PartsOutlet&) = delete;
  PartsOutlet& operator=(const PartsOutlet&) = delete;

  // On the worker thread.
  bool write(std::string_view bytes) override;
  std::size_t parts() const { return parts_; }
  // When no part was made: the bytes written, which go the ordinary way.
  std::string take_gathered();
  // After the last write: what is left goes as the last part.
  bool end();
  // The command failed: what is left is forgotten.
  void abandon();

  // On the main thread.
  const std::string& id() const { return id_; }
  // Nothing made is still to be sent, and no sending is due.
  bool idle();
  // Whether the page refused a part (it then gets the member as text).
  bool refused() const { return refused_; }
  // Every byte of the parts sent, read back for the text; nullopt when they cannot be read.
  std::optional<std::string> read_back() const;
  // Tells the page to forget the parts it took.
  void drop();

 private:
  struct Part {
    int fd = -1;
    std::size_t size = 0;
  };
  bool open_part();
  bool close_part();
  void send_ready();
  static gboolean on_due(gpointer self);
  static void on_sent(GObject* source, GAsyncResult* result, gpointer self);

  PendingReply* pending_;
  std::string id_;
  // Worker thread.
  int fd_ = -1;
  std::uint8_t* map_ = nullptr;
  std::size_t filled_ = 0;
  std::size_t parts_ = 0;
  // Between the threads.
  std::mutex mutex_;
  std::deque<Part> ready_;
  bool due_ = false;  // a sending is scheduled on the main thread
  // Main thread.
  std::vector<Part> sent_;
  bool refused_ = false;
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
  std::size_t outstanding = 0;  // messages to the page not answered yet
  std::unique_ptr<PartsOutlet> outlet;
  bool worker_done = false;  // the worker's answer is in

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
  guint collection_timer = 0;  // asks each window's collection four times a second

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
  void start_web_context();
  void load_main_view();
  Window* main_view();  // the main window's view, made and loading if it was not yet
  void start(const std::vector<std::string>& command_line);

  // window.cpp: a window with its web view, wired to the bridge; an event to a window's page.
  // make_view makes the view alone (a window of its own follows with place_in_window).
  Window* open_window(const WindowSettings& settings, bool controlled_by_automation);
  Window* make_view(const WindowSettings& settings, bool controlled_by_automation);
  void place_in_window(Window* w, const WindowSettings& settings);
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
// On the main thread: sends each prepared file to the page, then finishes the reply once every
// message to the page, parts included, is answered.
void hand_over_then_reply(Builder::Impl& impl, PendingReply* pending);
// Finishes the reply if nothing is outstanding any more.
void finish_when_settled(PendingReply* pending);

// collection.cpp: a window's page is asked for a full collection of its script heap when it has
// been quiet (see IdleCollection): the view's input and the bridge's commands count as activity.
void watch_for_quiet(Window& window);

// downloads.cpp: where the page's downloads are saved.
void watch_downloads(Builder::Impl& impl);

// automation.cpp: WebDriver sessions ask for their windows.
void start_automation(Builder::Impl& impl);

// application.cpp: the engine's variables prepare_environment() set for this process (not the
// user's own). A program opened from here does not inherit them: they are this program's choice.
const std::vector<std::string>& variables_set_for_the_engine();

}  // namespace ombrel::shell
