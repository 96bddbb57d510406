// The window shell on Linux: GtkApplication for the single instance, one WebKitGTK web view per
// window, the "app" URL scheme, the command bridge over a script-message handler, host events,
// downloads, external links and WebDriver automation.

#include <gio/gdesktopappinfo.h>
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>

#include "bytes_message.h"
#include "download_names.h"
#include "ombrel/core/deeplink.h"
#include "ombrel/shell/app.h"
#include "scheme_registration.h"

namespace ombrel::shell {

namespace {

// The page reaches this handler as window.webkit.messageHandlers.ombrel. open_window spells the
// same name out again in the signal detail "script-message-with-reply-received::ombrel", so the
// two must change together, or posted messages find no connected callback.
constexpr const char* kBridgeName = "ombrel";
constexpr const char* kAutomationSwitch = "--automation";
constexpr const char* kAutomationUniqueSwitch = "--automation-single-instance";

// Removes the bridge carrier from every frame that is not the top frame, so that only the main
// frame's document can reach the host. Runs before any script of the frame.
constexpr const char* kSubframeGuard =
    "if (window !== window.top && window.webkit) {"
    "  Object.defineProperty(Object.getPrototypeOf(window.webkit), 'messageHandlers',"
    "                        {get() { return undefined; }, configurable: false});"
    "}";

// Calls the page's event hook with the event name and the payload as arguments.
constexpr const char* kEventCall =
    "if (typeof window.__ombrelHostEvent === 'function')"
    "  window.__ombrelHostEvent(name, JSON.parse(payload));";

std::string lower(std::string s) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values other
  // than EOF, and a plain char can be negative for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

// _Exit ends the process without running destructors or atexit handlers, so no teardown happens
// under worker threads that are still busy. It need not flush stdio either, hence the explicit
// fflush. The "%.*s" form is needed because a string_view need not end in a NUL.
[[noreturn]] void fatal(std::string_view message) {
  std::fprintf(stderr, "Ombrel: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

// Permission ids use hyphens where command names use underscores: "open_file" becomes
// "allow-open-file". deny_permission applies the same mapping, and PermissionTable::allows depends
// on both spellings matching the ids in the table.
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

// A deny id beats an allow id: a window granted both "allow-open-file" and "deny-open-file" may
// not run open_file. A label without an entry is allowed nothing, and neither is a command that
// has no allow id.
bool PermissionTable::allows(const std::string& label, std::string_view command) const {
  auto it = granted.find(label);
  if (it == granted.end()) return false;
  return it->second.count(allow_permission(command)) > 0 &&
         it->second.count(deny_permission(command)) == 0;
}

// Looks up each granted id, allow and deny alike, among the defined ones and returns a message for
// the first that is missing. This matters most for a misspelt deny id, which allows() would
// otherwise pass over without effect.
std::optional<std::string> PermissionTable::check() const {
  for (const auto& [label, ids] : granted) {
    for (const auto& id : ids) {
      if (defined.count(id) == 0)
        return "window \"" + label + "\" is granted unknown permission " + id;
    }
  }
  return std::nullopt;
}

// State of one open window. Signal handlers receive a raw pointer to this object, so its address
// must not change while they are connected; Impl::windows therefore holds it through a unique_ptr,
// which lets the vector grow without moving it. Only `content` carries a reference of its own,
// dropped in on_window_destroy.
struct Window {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  // Names of the events the current document subscribed to through "listen". deliver_event drops
  // every other event, and on_load_changed empties the set when a new document is committed.
  std::unordered_set<std::string> listening;
  struct Builder::Impl* owner = nullptr;
};

// Base64 members at least this long go to the page as bytes through the web process extension.
constexpr std::size_t kBytesCarrierThreshold = 128 * 1024;
constexpr const char* kWebExtensionFile = "ombrel-web-extension.so";

// The bytes of one Base64 member, decoded into a sealed memory file on the worker thread.
struct BytesMember {
  std::size_t index = 0;  // in CommandValue::string_members
  std::string id;
  // Owned by this member until send_bytes_then_reply passes it to a descriptor list and sets it
  // back to -1. ~PendingReply closes whatever is still 0 or above.
  int fd = -1;
  std::uint64_t size = 0;
  // Set only when the page answers the bytes message with a true boolean. While it is false,
  // reply_with sends the member as ordinary text, so a failed transfer costs speed but not the
  // answer.
  bool delivered = false;
};

// A bridge invocation waiting for its worker task.
struct PendingReply {
  const Command* command = nullptr;
  nlohmann::json args;
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js = nullptr;
  WebKitWebView* view = nullptr;  // where the bytes of large members go; null: no carrier
  CommandResult result;
  std::vector<BytesMember> bytes;
  std::size_t bytes_outstanding = 0;

  ~PendingReply() {
    for (auto& b : bytes) {
      if (b.fd >= 0) close(b.fd);
    }
    if (reply) webkit_script_message_reply_unref(reply);
    if (js) g_object_unref(js);
    if (view) g_object_unref(view);
  }
};

// Messages nested deeper than this are refused before anything reads them further.
constexpr int kMaxMessageDepth = 100;

// The JSON form of a posted message, read from the script value itself: what JSON.stringify
// gives for the plain data a page posts (undefined and function members left out, or null in
// arrays; non-finite numbers null), without printing long strings into JSON text and reading
// them back. nullopt when the value is nested too deeply.
std::optional<nlohmann::json> json_of(JSCValue* value, int depth) {
  // The posted message itself is depth 0 and each array or object level adds one, so a value at
  // depth 100 is read and one at 101 is refused. An object that refers to itself runs into the
  // same limit instead of recursing without end.
  if (depth > kMaxMessageDepth) return std::nullopt;
  if (jsc_value_is_null(value) || jsc_value_is_undefined(value) || jsc_value_is_function(value)) {
    return nlohmann::json(nullptr);
  }
  if (jsc_value_is_boolean(value)) return nlohmann::json(jsc_value_to_boolean(value) != FALSE);
  if (jsc_value_is_number(value)) {
    const double number = jsc_value_to_double(value);
    if (!std::isfinite(number)) return nlohmann::json(nullptr);
    // Whole numbers below 2^53 in magnitude, where a double represents each integer exactly,
    // become JSON integers, so 3.0 is stored as 3 and a command can read it as an integer. 2.5 and
    // 1e300 stay doubles. The range test also keeps the cast to int64 defined.
    if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
      return nlohmann::json(static_cast<std::int64_t>(number));
    }
    return nlohmann::json(number);
  }
  if (jsc_value_is_string(value)) {
    // Reading the string as bytes with a length keeps embedded NUL characters; a plain C string
    // would end at the first one.
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    nlohmann::json text = std::string(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
  }
  auto skipped = [](JSCValue* member) {
    return jsc_value_is_undefined(member) || jsc_value_is_function(member);
  };
  if (jsc_value_is_array(value)) {
    JSCValue* length_value = jsc_value_object_get_property(value, "length");
    const double length = jsc_value_to_double(length_value);
    g_object_unref(length_value);
    nlohmann::json array = nlohmann::json::array();
    for (guint i = 0; i < length; ++i) {
      JSCValue* member = jsc_value_object_get_property_at_index(value, i);
      // An undefined or function element becomes null instead of being dropped, so the elements
      // after it keep their index: [1, undefined, 3] is read as [1, null, 3]. In the object branch
      // below, such members are left out altogether.
      auto read = skipped(member) ? nlohmann::json(nullptr) : json_of(member, depth + 1);
      g_object_unref(member);
      if (!read) return std::nullopt;
      array.push_back(std::move(*read));
    }
    return array;
  }
  nlohmann::json object = nlohmann::json::object();
  gchar** names = jsc_value_object_enumerate_properties(value);
  // The enumeration returns NULL for an object without enumerable properties, hence the test of
  // `names`. The early return inside the loop has to release both the current member and the name
  // list itself.
  for (gchar** name = names; name && *name; ++name) {
    JSCValue* member = jsc_value_object_get_property(value, *name);
    std::optional<nlohmann::json> read;
    if (!skipped(member)) {
      read = json_of(member, depth + 1);
      if (!read) {
        g_object_unref(member);
        g_strfreev(names);
        return std::nullopt;
      }
      object[*name] = std::move(*read);
    }
    g_object_unref(member);
  }
  g_strfreev(names);
  return object;
}

// Holds the whole running program and serves as both App and DeepLinks for the set-up step and the
// second-launch handler. The Builder methods fill it before run; GApplication's "command-line"
// signal then leads to start(), which sets up the web context, the pool and the first window.
// After that, page messages enter through on_bridge_message and events go out through emit_to.
// Windows, subscriptions and replies belong to the main thread; the worker pool only prepares
// commands, runs them and decodes their bytes.
struct Builder::Impl final : App, DeepLinks {
  std::vector<std::string> args;
  int argc = 0;
  char** argv = nullptr;
  bool automation = false;
  // When false, the application is created with G_APPLICATION_NON_UNIQUE and single_instance
  // returns before it registers, so several copies can run side by side.
  bool unique = true;

  GtkApplication* gtk_app = nullptr;
  std::string app_id;
  SecondLaunchHandler second_launch;
  std::vector<std::string> schemes;
  std::vector<std::function<void(const std::string&)>> subscribers;
  SetupStep setup_step;
  StateRegistry managed;
  // Worker requests keep a pointer to a Command in this map. That works because map nodes do not
  // move on insertion, but an entry must not be erased while a request is running.
  std::map<std::string, Command> commands;
  AppContext context;
  bool started = false;
  std::optional<std::string> run_error;

  WebKitWebContext* web_context = nullptr;
  bool bytes_carrier = false;  // the web process extension is loaded into every web process
  // Incremented only on the main thread, in send_bytes_then_reply, so it needs no lock. One
  // counter serves every window and request, which keeps the ids "b1", "b2" and so on distinct for
  // the life of the program.
  std::uint64_t next_bytes_id = 0;
  std::vector<std::unique_ptr<Window>> windows;
  GThreadPool* pool = nullptr;
  int automation_views = 0;

  // --- App -------------------------------------------------------------------------------------
  Window* find_window(const std::string& label) {
    for (auto& w : windows) {
      if (w->label == label) return w.get();
    }
    return nullptr;
  }

  // May be called from a worker thread: the strings are copied into a heap object and delivery
  // happens in the default main context. Called on the thread that owns that context, GLib runs
  // the function at once, so the event is handed to the view before emit_to returns. The destroy
  // callback frees the copy in either case.
  void emit_to(const std::string& label, const std::string& event,
               const std::string& payload_json) override {
    struct Emit {
      Impl* self;
      std::string label, event, payload;
    };
    auto* e = new Emit{this, label, event, payload_json};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* em = static_cast<Emit*>(data);
          em->self->deliver_event(em->label, em->event, em->payload);
          return G_SOURCE_REMOVE;
        },
        e, [](gpointer data) { delete static_cast<Emit*>(data); });
  }

  // Must run on the main thread. An event for an unknown label, or one the page has not subscribed
  // to, is dropped without being queued, so a page that subscribes later does not receive it.
  void deliver_event(const std::string& label, const std::string& event,
                     const std::string& payload) {
    Window* w = find_window(label);
    if (!w || !w->listening.count(event)) return;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // Name and payload travel as arguments of the script and are not pasted into its text, so no
    // quoting is needed. The payload has to be valid JSON text, because kEventCall passes it to
    // JSON.parse.
    g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload.c_str()));
    webkit_web_view_call_async_javascript_function(
        w->view, kEventCall, -1, g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          if (value) g_object_unref(value);
          if (error) g_error_free(error);  // a page without the hook, or one being replaced
        },
        nullptr);
  }

  bool has_window(const std::string& label) override { return find_window(label) != nullptr; }

  void unminimize(const std::string& label) override {
    if (Window* w = find_window(label)) gtk_window_deiconify(GTK_WINDOW(w->window));
  }
  void show(const std::string& label) override {
    if (Window* w = find_window(label)) gtk_widget_show(w->window);
  }
  // Presenting the window only makes the window active; the view has to grab the focus as well for
  // key presses to reach the page. Like show and unminimize, this calls GTK directly, so it
  // belongs on the main thread, and an unknown label does nothing.
  void set_focus(const std::string& label) override {
    if (Window* w = find_window(label)) {
      gtk_window_present(GTK_WINDOW(w->window));
      gtk_widget_grab_focus(GTK_WIDGET(w->view));
    }
  }
  DeepLinks& deep_links() override { return *this; }

  // --- DeepLinks -------------------------------------------------------------------------------
  std::optional<std::string> register_schemes() override {
    // Reads the application id and product name from `context`, which Builder::run stores, so this
    // gives meaningful results only from then on, for example in the set-up step.
    return register_url_schemes(context.app_id, context.product_name, schemes);
  }
  void examine(const std::vector<std::string>& command_line) override {
    auto urls = core::examine_command_line(command_line, schemes);
    if (!urls) return;
    std::string payload = core::write_deep_link_report(*urls);
    // Handlers run one after another before examine returns. A handler must not call subscribe
    // from inside a report, since growing the vector would invalidate this loop.
    for (const auto& subscriber : subscribers) subscriber(payload);
  }
  void subscribe(std::function<void(const std::string&)> handler) override {
    subscribers.push_back(std::move(handler));
  }

  // --- Start ----------------------------------------------------------------------------------
  void create_application() {
    // Both single_instance and run call this, and the first call decides the id and the flags.
    // Without single_instance the id is empty and NULL is passed, which gives an application with
    // no uniqueness at all.
    if (gtk_app) return;
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (!unique) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    gtk_app = gtk_application_new(app_id.empty() ? nullptr : app_id.c_str(), flags);
    g_signal_connect(gtk_app, "command-line", G_CALLBACK(on_command_line), this);
  }

  static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    gint count = 0;
    gchar** list = g_application_command_line_get_arguments(line, &count);
    std::vector<std::string> command_line(list, list + count);
    g_strfreev(list);
    // The first copy receives its own command line through this signal too, and that is what
    // starts the program. A remote line comes from a later copy that handed its arguments over; it
    // reaches the second-launch handler only if one is set and start() has begun.
    if (!g_application_command_line_get_is_remote(line)) {
      self->start(command_line);
      return 0;
    }
    const gchar* cwd = g_application_command_line_get_cwd(line);
    if (self->second_launch && self->started) {
      self->second_launch(*self, command_line, cwd ? cwd : "");
    }
    return 0;
  }

  void start(const std::vector<std::string>& command_line) {
    if (started) return;
    started = true;
    // The deep-link facility looks at the program's own command line before anyone subscribed:
    // a link that started the program reaches nobody.
    examine(command_line);

    // The context is configured before the first view exists because the sandbox setting and the
    // extension directory apply to web processes launched afterwards. The pool is likewise created
    // before a page can post a message that needs it. An automation run uses an ephemeral context,
    // so nothing a session stores is written to disk.
    web_context = automation ? webkit_web_context_new_ephemeral() : webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(web_context, TRUE);
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(web_context, "app", on_app_scheme, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(web_context), "app");
    g_signal_connect(web_context, "download-started", G_CALLBACK(on_download_started), this);
    load_web_extension();
    // No upper bound: every request runs at once on a thread of its own; idle threads are reused.
    pool = g_thread_pool_new(run_worker_task, this, -1, FALSE, nullptr);

    if (automation) {
      webkit_web_context_set_automation_allowed(web_context, TRUE);
      g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
      // WebDriver asks for its window; the program lives until that window closes.
      g_application_hold(G_APPLICATION(gtk_app));
    } else {
      Window* w = open_window(context.main_window, false);
      webkit_web_view_load_uri(w->view, context.start_url.c_str());
    }

    // Runs last, so that the step can already address the main window by its label and subscribe
    // to deep links. In an automation run no window is open yet, and window calls made here find
    // nothing to act on.
    if (setup_step) {
      if (auto error = setup_step(*this)) fatal("set-up step failed: " + *error);
    }
  }

  // The extension lives in "web-extensions" beside the executable. Without it every answer
  // travels in the script-message reply.
  void load_web_extension() {
    // The link gives the real location of the binary, so the directory is found even when the
    // program was started through a symbolic link or from another working directory.
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return;
    std::filesystem::path dir = std::filesystem::path(exe).parent_path() / "web-extensions";
    g_free(exe);
    std::error_code ec;
    // The error_code overload reports a missing directory as false instead of throwing.
    // bytes_carrier then stays false, on_bridge_message leaves PendingReply::view null, and
    // prepare_bytes does nothing.
    if (!std::filesystem::is_regular_file(dir / kWebExtensionFile, ec)) return;
    webkit_web_context_set_web_extensions_directory(web_context, dir.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        web_context, g_variant_new_string(context.origin.c_str()));
    bytes_carrier = true;
  }

  // --- Windows --------------------------------------------------------------------------------
  Window* open_window(const WindowSettings& settings, bool controlled_by_automation) {
    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    w->label = settings.label;
    w->owner = this;
    w->content = webkit_user_content_manager_new();
    webkit_user_content_manager_add_script(
        w->content,
        webkit_user_script_new(kSubframeGuard, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_register_script_message_handler_with_reply(w->content, kBridgeName,
                                                                           nullptr);
    g_signal_connect(w->content, "script-message-with-reply-received::ombrel",
                     G_CALLBACK(on_bridge_message), w);

    // These three properties can be set only at construction, hence g_object_new instead of
    // setters on a finished view.
    w->view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", w->content,
        "is-controlled-by-automation", controlled_by_automation ? TRUE : FALSE, nullptr));
    WebKitSettings* view_settings = webkit_web_view_get_settings(w->view);
    webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
    webkit_settings_set_enable_developer_extras(view_settings, automation ? TRUE : FALSE);
    g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
    g_signal_connect(w->view, "create", G_CALLBACK(on_create), w);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w);
    g_signal_connect(w->view, "close", G_CALLBACK(on_view_close), w);

    w->window = gtk_application_window_new(gtk_app);
    gtk_window_set_title(GTK_WINDOW(w->window), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w->window), settings.width, settings.height);
    gtk_window_set_resizable(GTK_WINDOW(w->window), TRUE);
    gtk_window_set_decorated(GTK_WINDOW(w->window), TRUE);
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    g_signal_connect(w->window, "destroy", G_CALLBACK(on_window_destroy), w);
    gtk_widget_show_all(w->window);
    gtk_widget_grab_focus(GTK_WIDGET(w->view));
    windows.push_back(std::move(owned));
    return w;
  }

  // The label comparison and the owner pointer are read first because erasing the entry destroys
  // `w`. The handlers are disconnected before that, since the view or the manager may outlive this
  // object (a pending reply holds a reference to the view) and would otherwise call back with a
  // dangling pointer.
  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    Impl* self = w->owner;
    const bool was_main = w->label == self->context.main_window.label;
    g_signal_handlers_disconnect_by_data(w->content, w);
    g_signal_handlers_disconnect_by_data(w->view, w);
    g_object_unref(w->content);
    auto it = std::find_if(self->windows.begin(), self->windows.end(),
                           [w](const auto& p) { return p.get() == w; });
    if (it != self->windows.end()) self->windows.erase(it);
    // Closing the main window ends the program.
    if (was_main) g_application_quit(G_APPLICATION(self->gtk_app));
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    // Destroying the widget runs on_window_destroy, which frees the Window, so `data` must not be
    // used after this call.
    gtk_widget_destroy(static_cast<Window*>(data)->window);
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new document subscribes afresh.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(data)->listening.clear();
  }

  bool is_own_origin(std::string_view uri) const {
    // origin_of gives an empty string for addresses without "://", such as "about:blank" or
    // "mailto:" links. Without the test for an empty configured origin, all of those would count
    // as the program's own pages.
    return !context.origin.empty() && origin_of(uri) == context.origin;
  }

  // A link that leaves the program: mail goes to the mail handler, web pages to the browser.
  static void open_outside(const std::string& uri, bool user_gesture) {
    // An address without a colon makes find return npos, so the whole text is taken as the scheme,
    // matches nothing and is dropped. A mailto address needs no user gesture, but http and https
    // do: a script that redirects the page by itself opens no browser.
    std::string scheme = lower(uri.substr(0, uri.find(':')));
    if (scheme == "mailto" || ((scheme == "http" || scheme == "https") && user_gesture)) {
      g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
    }
  }

  // Returning FALSE leaves the decision to WebKit, which carries on with the load; returning TRUE
  // means the decision was settled here. Each path that calls ignore therefore returns TRUE. For
  // example, a clicked "https" link to a foreign host is ignored in the view and opened in the
  // browser, while a link within context.origin returns FALSE and loads in place.
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(request);
    const bool gesture = webkit_navigation_action_is_user_gesture(action);
    std::string scheme = lower(uri.substr(0, uri.find(':')));

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // The program has one window: a page of its own opened "in a new window" is shown in
      // that window; anything else leaves the program.
      webkit_policy_decision_ignore(decision);
      if (w->owner->is_own_origin(uri)) {
        webkit_web_view_load_uri(view, uri.c_str());
      } else {
        open_outside(uri, gesture);
      }
      return TRUE;
    }
    if (w->owner->is_own_origin(uri) || scheme == "about" || scheme == "blob" || scheme == "data") {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    open_outside(uri, gesture);
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // new windows are decided in decide-policy
  }

  // --- The "app" scheme -----------------------------------------------------------------------
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    ServedFile file;
    if (origin_of(uri ? uri : "") != "app://localhost" || !self->context.serve) {
      file.status = 404;
      file.content_type = "text/plain; charset=utf-8";
      file.body = "Not found";
    } else {
      file = self->context.serve(webkit_uri_scheme_request_get_path(request));
    }
    // The body moves into a heap string that the GBytes object deletes through its free function,
    // because WebKit reads the stream after this callback has returned. The local references
    // dropped at the end are safe to drop since stream and response keep their own; the headers
    // are not released here because the response takes them over.
    auto* body = new std::string(std::move(file.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(file.status), nullptr);
    if (!file.content_type.empty()) {
      webkit_uri_scheme_response_set_content_type(response, file.content_type.c_str());
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : file.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // --- The command bridge ---------------------------------------------------------------------
  // Answers the invocation. A string member whose bytes were delivered already is answered as
  // {"hostBytes": id}; the page puts the bytes in its place.
  static void reply_with(WebKitScriptMessageReply* reply, JSCContext* js,
                         const CommandResult& result, const std::vector<BytesMember>& bytes = {}) {
    if (const auto* value = std::get_if<CommandValue>(&result)) {
      JSCValue* js_value = jsc_value_new_from_json(js, value->json.c_str());
      if (!js_value || (!value->string_members.empty() && !jsc_value_is_object(js_value))) {
        if (js_value) g_object_unref(js_value);
        webkit_script_message_reply_return_error_message(reply, "Request failed.");
        return;
      }
      for (std::size_t i = 0; i < value->string_members.size(); ++i) {
        const StringMember& m = value->string_members[i];
        auto carried = std::find_if(bytes.begin(), bytes.end(), [i](const BytesMember& b) {
          return b.index == i && b.delivered;
        });
        JSCValue* member;
        if (carried != bytes.end()) {
          member = jsc_value_new_object(js, nullptr, nullptr);
          JSCValue* id = jsc_value_new_string(js, carried->id.c_str());
          jsc_value_object_set_property(member, "hostBytes", id);
          g_object_unref(id);
        } else {
          // The GBytes wraps the text without copying it, so the CommandResult has to stay alive
          // until the script string has been made.
          GBytes* text = g_bytes_new_static(m.text.data(), m.text.size());
          member = jsc_value_new_string_from_bytes(js, text);
          g_bytes_unref(text);
        }
        jsc_value_object_set_property(js_value, m.name.c_str(), member);
        g_object_unref(member);
      }
      webkit_script_message_reply_return_value(reply, js_value);
      g_object_unref(js_value);
    } else {
      webkit_script_message_reply_return_error_message(
          reply, std::get<CommandError>(result).message.c_str());
    }
  }

  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
    auto* w = static_cast<Window*>(data);
    Impl* self = w->owner;
    JSCContext* js = jsc_value_get_context(value);
    auto refuse = [&](const std::string& message) {
      webkit_script_message_reply_return_error_message(reply, message.c_str());
      return TRUE;
    };

    // This is the address of the top document, whichever frame posted the message; subframes are
    // handled separately by kSubframeGuard.
    const gchar* page = webkit_web_view_get_uri(w->view);
    if (!page || !self->is_own_origin(page)) {
      return refuse("bridge: messages are accepted only from the program's own pages");
    }
    nlohmann::json message;
    // Anything but a plain object leaves `message` null, so the next check refuses it with the
    // general format error.
    if (jsc_value_is_object(value) && !jsc_value_is_array(value)) {
      auto read = json_of(value, 0);
      if (!read) return refuse("bridge: the message is nested too deeply (or refers to itself)");
      message = std::move(*read);
    }
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
      return refuse("bridge: a message is an object with a string \"cmd\"");
    }
    const std::string cmd = message["cmd"].get<std::string>();
    nlohmann::json args = nlohmann::json::object();
    if (message.contains("args")) {
      // Moved instead of copied, since the arguments can be large. `cmd` was copied out beforehand
      // and does not depend on what remains in `message`.
      args = std::move(message["args"]);
      if (!args.is_object()) return refuse("bridge: \"args\" of " + cmd + " must be an object");
    }

    // Handled ahead of the command lookup, so a registered command named "listen" or "unlisten"
    // would never be reached. These two are governed by events_allowed and not by the allow and
    // deny ids; a window without an entry there is refused.
    if (cmd == "listen" || cmd == "unlisten") {
      auto allowed = self->context.permissions.events_allowed.find(w->label);
      if (allowed == self->context.permissions.events_allowed.end() || !allowed->second) {
        return refuse("bridge: window \"" + w->label + "\" may not subscribe to events");
      }
      if (!args.contains("event") || !args["event"].is_string() ||
          args["event"].get<std::string>().empty()) {
        return refuse("bridge: " + cmd + " needs the argument \"event\" (a non-empty string)");
      }
      const std::string event = args["event"].get<std::string>();
      if (event.size() > 256) return refuse("bridge: event name too long");
      if (cmd == "listen") {
        w->listening.insert(event);
      } else {
        w->listening.erase(event);
      }
      reply_with(reply, js, CommandValue{"null"});
      return TRUE;
    }

    auto found = self->commands.find(cmd);
    if (found == self->commands.end()) return refuse("bridge: unknown command " + cmd);
    if (!self->context.permissions.allows(w->label, cmd)) {
      return refuse("bridge: command " + cmd + " is not allowed in window \"" + w->label + "\"");
    }
    if (found->second.thread == CommandThread::kMain) {
      // prepare checks the arguments and yields either a refusal text or the task to run. Here
      // both steps run inside the signal handler, so the window does not respond until the task
      // returns; anything slow belongs in a worker command.
      auto prepared = found->second.prepare(args, self->managed);
      if (auto* refusal = std::get_if<std::string>(&prepared)) return refuse(*refusal);
      reply_with(reply, js, std::get<Command::Task>(prepared)());
      return TRUE;
    }
    // A worker command's arguments (a whole upload, perhaps) are checked on the worker too, so
    // that reading them never holds up the window.
    auto* pending = new PendingReply;
    pending->command = &found->second;
    pending->args = std::move(args);
    // The reply object is kept alive past this handler with a reference of its own, and returning
    // TRUE tells WebKit that the answer will follow later. finish_reply sends it, and the
    // PendingReply destructor then drops the reference.
    pending->reply = webkit_script_message_reply_ref(reply);
    pending->js = JSC_CONTEXT(g_object_ref(js));
    pending->result = CommandError{""};
    if (self->bytes_carrier) pending->view = WEBKIT_WEB_VIEW(g_object_ref(w->view));
    g_thread_pool_push(self->pool, pending, nullptr);
    return TRUE;
  }

  // On the worker thread: large Base64 members are decoded into memory files for the carrier.
  void prepare_bytes(PendingReply& pending) {
    auto* value = std::get_if<CommandValue>(&pending.result);
    if (!value || !pending.view) return;
    for (std::size_t i = 0; i < value->string_members.size(); ++i) {
      const StringMember& m = value->string_members[i];
      // Only members marked as Base64 with at least 128 * 1024 = 131072 characters qualify; one of
      // 131071 characters travels as text. The index is recorded because skipped members make
      // positions in `bytes` differ from those in string_members.
      if (!m.base64 || m.text.size() < kBytesCarrierThreshold) continue;
      BytesMember b;
      b.index = i;
      b.fd = bytes_file(m.text, b.size);
      if (b.fd < 0) continue;  // travels as text
      pending.bytes.push_back(std::move(b));
    }
  }

  // On the main thread: hands each prepared member to the page, then answers.
  void send_bytes_then_reply(PendingReply* pending) {
    if (pending->bytes.empty()) {
      finish_reply(pending);
      return;
    }
    // Set to the full count before the first message goes out. Counting up inside the loop could
    // let an early answer bring it to zero while other members were still unsent, and the reply
    // would then be finished and deleted too soon.
    pending->bytes_outstanding = pending->bytes.size();
    for (std::size_t k = 0; k < pending->bytes.size(); ++k) {
      BytesMember& b = pending->bytes[k];
      b.id = "b" + std::to_string(++next_bytes_id);
      GUnixFDList* fds = g_unix_fd_list_new_from_array(&b.fd, 1);  // takes the descriptor
      // The descriptor list now closes the descriptor. Leaving the old number here would make
      // ~PendingReply close it a second time, possibly hitting an unrelated file that had since
      // received the same number.
      b.fd = -1;
      WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
          kBytesMessage, g_variant_new("(st)", b.id.c_str(), static_cast<guint64>(b.size)), fds);
      g_object_unref(fds);
      struct Sent {
        PendingReply* pending;
        std::size_t k;
      };
      webkit_web_view_send_message_to_page(
          pending->view, message, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* sent = static_cast<Sent*>(data);
            GError* error = nullptr;
            WebKitUserMessage* answer = webkit_web_view_send_message_to_page_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            // A failed send, an answer of another type and a false answer all leave `delivered`
            // false. The count goes down in each case, so the page gets its reply even when no
            // transfer worked. With three members, the third callback to arrive sends it, in
            // whatever order they come.
            if (answer) {
              GVariant* taken = webkit_user_message_get_parameters(answer);
              sent->pending->bytes[sent->k].delivered =
                  taken && g_variant_is_of_type(taken, G_VARIANT_TYPE_BOOLEAN) &&
                  g_variant_get_boolean(taken);
              g_object_unref(answer);
            }
            if (error) g_error_free(error);
            if (--sent->pending->bytes_outstanding == 0) finish_reply(sent->pending);
            delete sent;
          },
          new Sent{pending, k});
    }
  }

  static void finish_reply(PendingReply* pending) {
    reply_with(pending->reply, pending->js, pending->result, pending->bytes);
    delete pending;
  }

  static void run_worker_task(gpointer data, gpointer user_data) {
    auto* pending = static_cast<PendingReply*>(data);
    auto* self = static_cast<Impl*>(user_data);
    try {
      auto prepared = pending->command->prepare(pending->args, self->managed);
      // Frees the arguments before the task runs, so a large upload is not held in memory during a
      // long request. A prepared task must therefore own what it needs and keep no references into
      // the JSON.
      pending->args = nullptr;
      if (auto* refusal = std::get_if<std::string>(&prepared)) {
        pending->result = CommandError{*refusal};
      } else {
        pending->result = std::get<Command::Task>(prepared)();
        self->prepare_bytes(*pending);
      }
    } catch (...) {
      pending->result = CommandError{"Request failed."};
    }
    struct Done {
      Impl* self;
      PendingReply* pending;
    };
    // The reply, the script context and the view may be used only on the main thread, so the
    // finished request returns there through the default main context. Done carries the two
    // pointers across and is freed once the callback has run.
    g_main_context_invoke(
        nullptr,
        [](gpointer p) -> gboolean {
          auto* done = static_cast<Done*>(p);
          done->self->send_bytes_then_reply(done->pending);
          delete done;
          return G_SOURCE_REMOVE;
        },
        new Done{self, pending});
  }

  // --- Downloads ------------------------------------------------------------------------------
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    // Makes the download fail instead of replacing a file that appears under the chosen name after
    // unique_download_path has checked it.
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  }

  static gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested,
                                        gpointer) {
    const gchar* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::filesystem::path dir = special ? std::filesystem::path(special)
                                        : std::filesystem::path(g_get_home_dir()) / "Downloads";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto path = unique_download_path(dir, safe_download_name(suggested ? suggested : ""),
                                     [](const std::filesystem::path& p) {
                                       std::error_code e;
                                       // A path that cannot be examined counts as taken, so
                                       // another name is tried instead of one whose state is
                                       // unknown. A file that simply does not exist sets no error
                                       // and counts as free.
                                       return std::filesystem::exists(p, e) || e;
                                     });
    // An empty path means that no usable name was found. Cancelling and returning TRUE settles the
    // matter here, so WebKit does not go on to choose a destination of its own.
    if (path.empty()) {
      webkit_download_cancel(download);
      return TRUE;
    }
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
      webkit_download_cancel(download);
      return TRUE;
    }
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
  }

  // --- Automation -----------------------------------------------------------------------------
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->context.product_name.c_str());
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
  }

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // A copy, so that changing the label leaves the configured main window untouched. The first
    // call uses the main label, the second "automation-1" and the third "automation-2".
    // Permissions are looked up by label, so the extra windows have only what is granted under
    // those names.
    WindowSettings settings = self->context.main_window;
    // The first automated window is the program's main window.
    if (self->find_window(settings.label)) {
      settings.label = "automation-" + std::to_string(++self->automation_views);
    }
    Window* w = self->open_window(settings, true);
    if (settings.label == self->context.main_window.label) {
      webkit_web_view_load_uri(w->view, self->context.start_url.c_str());
      // Gives back the hold taken in start(). From here on the open window keeps the application
      // alive, and closing it quits the program, so the release runs once per hold.
      g_application_release(G_APPLICATION(self->gtk_app));
    }
    return w->view;
  }
};

Builder::Builder(int argc, char** argv) : impl_(std::make_unique<Impl>()) {
  impl_->argc = argc;
  impl_->argv = argv;
  impl_->args.assign(argv, argv + argc);
#ifdef OMBREL_AUTOMATION
  // Automation builds take a switch; a release build has no command-line options at all.
  if (argc >= 2 && std::strcmp(argv[1], kAutomationSwitch) == 0) {
    impl_->automation = true;
    impl_->unique = false;
  } else if (argc >= 2 && std::strcmp(argv[1], kAutomationUniqueSwitch) == 0) {
    impl_->automation = true;
  }
#else
  (void)kAutomationSwitch;
  (void)kAutomationUniqueSwitch;
#endif
}

Builder::~Builder() {
  if (impl_->pool && (g_thread_pool_get_num_threads(impl_->pool) > 0 ||
                      g_thread_pool_unprocessed(impl_->pool) > 0)) {
    // Requests still waiting on the network use the managed state and the pool: leave both to
    // the end of the process rather than free them under a running task.
    static_cast<void>(impl_.release());
    return;
  }
  // Reached only when the pool has no running threads and no queued work, so freeing it at once
  // without waiting cuts off no task.
  if (impl_->pool) g_thread_pool_free(impl_->pool, TRUE, FALSE);
  if (impl_->web_context) g_object_unref(impl_->web_context);
  if (impl_->gtk_app) g_object_unref(impl_->gtk_app);
}

// For a second copy this call does not return: it forwards the command line and exits with the
// resulting status. It should therefore come before any set-up that two copies must not both
// perform. In the first copy it registers the application early and leaves the start to run().
void Builder::single_instance(const std::string& app_id, SecondLaunchHandler handler) {
  impl_->app_id = app_id;
  impl_->second_launch = std::move(handler);
  impl_->create_application();
  if (!impl_->unique) return;
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(impl_->gtk_app), nullptr, &error)) {
    // Without a session bus there is nobody to hand over to: this copy runs on its own.
    g_error_free(error);
    return;
  }
  if (g_application_get_is_remote(G_APPLICATION(impl_->gtk_app))) {
    // A copy runs already: hand it this command line and the working directory, and end here.
    int status = g_application_run(G_APPLICATION(impl_->gtk_app), impl_->argc, impl_->argv);
    std::exit(status);
  }
}

// Replaces the whole list instead of adding to it. It has to be called before run, because start()
// examines the program's own command line against these schemes.
void Builder::deep_link(std::vector<std::string> schemes) {
  impl_->schemes = std::move(schemes);
}

void Builder::setup(SetupStep step) {
  impl_->setup_step = std::move(step);
}

StateRegistry& Builder::state() {
  return impl_->managed;
}

void Builder::command(Command command) {
  // The name is copied first because the command is moved into emplace, which may leave it emptied
  // even when the insertion fails, and the fatal message still needs the name.
  std::string name = command.name;
  if (!impl_->commands.emplace(name, std::move(command)).second) {
    fatal("command registered twice: " + name);
  }
}

std::optional<std::string> Builder::run(AppContext context) {
  impl_->context = std::move(context);
  impl_->create_application();
  // Arguments are the deep-link facility's business, never options of GLib or GTK.
  int status = g_application_run(G_APPLICATION(impl_->gtk_app), impl_->argc, impl_->argv);
  // `started` is set only when the local command line reached start(), so it tells an application
  // that never came up from one that ran and was closed. Once it has started, the exit status is
  // not reported.
  if (!impl_->started)
    return "the application did not start (status " + std::to_string(status) + ")";
  if (impl_->run_error) return impl_->run_error;
  return std::nullopt;
}

}  // namespace ombrel::shell
