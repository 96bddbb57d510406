// Windows: one GtkApplicationWindow holding a WebKitWebView each, links that leave the program,
// and events to a window's page.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ombrel/shell/origin.h"
#include "ombrel/shell/rendering.h"
#include "shell.h"

namespace ombrel::shell {

namespace {

// Calls the page's event hook with the event name and the payload as arguments.
constexpr const char* kEventCall =
    "if (typeof window.__ombrelHostEvent === 'function')"
    "  window.__ombrelHostEvent(name, JSON.parse(payload));";

// Without compositing the engine cannot draw a view transition: starting one brings the whole
// program down. The page is shown a document without them; it navigates without the animation.
constexpr const char* kNoViewTransitions =
    "if ('startViewTransition' in Document.prototype) {"
    "  Object.defineProperty(Document.prototype, 'startViewTransition',"
    "                        {value: undefined, writable: false, configurable: false});"
    "}";

// Draws without compositing where no GPU can be reached (prepare_environment put that choice into
// the engine's variable, unless the user made it there), and keeps the page from what the engine
// cannot do then.
void choose_compositing(WebKitSettings* settings, WebKitUserContentManager* content) {
  if (compositing_off_by(g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE"))) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (webkit_settings_get_hardware_acceleration_policy(settings) ==
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
    WebKitUserScript* script =
        webkit_user_script_new(kNoViewTransitions, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  Builder::Impl* self = w->owner;
  const bool was_main = w->label == self->context.main_window.label;
  self->bridge.forget_subscriptions(w->label);
  g_signal_handlers_disconnect_by_data(w->content, w);
  g_signal_handlers_disconnect_by_data(w->view, w);
  g_object_unref(w->content);
  auto it = std::find_if(self->windows.begin(), self->windows.end(),
                         [w](const auto& p) { return p.get() == w; });
  if (it != self->windows.end()) self->windows.erase(it);
  // Closing the main window ends the program.
  if (was_main) g_application_quit(G_APPLICATION(self->gtk_app));
}

void on_view_close(WebKitWebView*, gpointer data) {
  if (GtkWidget* window = static_cast<Window*>(data)->window) gtk_widget_destroy(window);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document subscribes afresh.
  auto* w = static_cast<Window*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) w->owner->bridge.forget_subscriptions(w->label);
}

// The page's process ended under the window (a crash, the memory limit): the page is loaded
// again where it was, or, when it keeps ending, replaced by a notice that offers to start again.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the program ended it itself
  auto* w = static_cast<Window*>(data);
  const std::string& origin = w->owner->context.origin;
  const char* current = webkit_web_view_get_uri(view);
  std::string address = current ? current : "";
  if (origin.empty() || origin_of(address) != origin) address = origin + "/";
  std::fprintf(stderr, "ombrel: the page of window \"%s\" ended (%s)\n", w->label.c_str(),
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash");
  w->owner->bridge.forget_subscriptions(w->label);
  if (w->restarts.reload_after_end(g_get_monotonic_time() / 1000)) {
    webkit_web_view_load_uri(view, address.c_str());
  } else {
    const std::string notice = page_ended_notice(address);
    webkit_web_view_load_alternate_html(view, notice.c_str(), address.c_str(), nullptr);
  }
}

// The user's default program for the address (a browser, a mail client), started without the
// engine's variables this program set for itself.
void open_outside(const std::string& uri) {
  GAppLaunchContext* launch = g_app_launch_context_new();
  for (const std::string& name : variables_set_for_the_engine()) {
    g_app_launch_context_unsetenv(launch, name.c_str());
  }
  g_app_info_launch_default_for_uri(uri.c_str(), launch, nullptr);
  g_object_unref(launch);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const Navigation navigation = decide_navigation(
      w->owner->context.origin, uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
      webkit_navigation_action_is_user_gesture(action) != FALSE);
  switch (navigation) {
    case Navigation::kStay:
      return FALSE;
    case Navigation::kLoadHere:
      webkit_policy_decision_ignore(decision);
      webkit_web_view_load_uri(view, uri.c_str());
      return TRUE;
    case Navigation::kOpenOutside:
      webkit_policy_decision_ignore(decision);
      open_outside(uri);
      return TRUE;
    case Navigation::kIgnore:
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // new windows are decided in decide-policy
}

// Start-up benchmark (bench/startup): with OMBREL_BENCH_MARKS set, the moments of start-up are
// written to standard error as "ombrel-bench <mark> <microseconds since the epoch>": the window
// being mapped, and the marks the page posts to the handler "ombrelBench" (which exists only
// then). A mark is a short lower-case word; anything else the page posts is dropped.
bool bench_marks_wanted() {
  const char* value = std::getenv("OMBREL_BENCH_MARKS");
  return value != nullptr && *value != '\0';
}

void print_bench_mark(const std::string& mark) {
  std::fprintf(stderr, "ombrel-bench %s %lld\n", mark.c_str(),
               static_cast<long long>(g_get_real_time()));
  std::fflush(stderr);
}

gboolean on_bench_map(GtkWidget*, GdkEvent*, gpointer) {
  print_bench_mark("mapped");
  return FALSE;
}

void on_bench_mark(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  std::string mark(text ? text : "");
  g_free(text);
  const bool word = !mark.empty() && mark.size() <= 32 &&
                    std::all_of(mark.begin(), mark.end(),
                                [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
  if (word) print_bench_mark(mark);
}

}  // namespace

Window* Builder::Impl::open_window(const WindowSettings& settings, bool controlled_by_automation) {
  Window* w = make_view(settings, controlled_by_automation);
  place_in_window(w, settings);
  return w;
}

Window* Builder::Impl::make_view(const WindowSettings& settings, bool controlled_by_automation) {
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->label = settings.label;
  w->owner = this;
  w->content = webkit_user_content_manager_new();
  connect_bridge(*w);
  const bool bench_marks = bench_marks_wanted();
  if (bench_marks) {
    g_signal_connect(w->content, "script-message-received::ombrelBench", G_CALLBACK(on_bench_mark),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(w->content, "ombrelBench");
  }

  w->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", w->content,
      "is-controlled-by-automation", controlled_by_automation ? TRUE : FALSE, nullptr));
  WebKitSettings* view_settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
  webkit_settings_set_enable_developer_extras(view_settings, automation ? TRUE : FALSE);
  choose_compositing(view_settings, w->content);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(w->view, "create", G_CALLBACK(on_create), w);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(on_load_changed), w);
  g_signal_connect(w->view, "close", G_CALLBACK(on_view_close), w);
  g_signal_connect(w->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
  watch_for_quiet(*w);
  windows.push_back(std::move(owned));
  return w;
}

void Builder::Impl::place_in_window(Window* w, const WindowSettings& settings) {
  w->window = gtk_application_window_new(gtk_app);
  gtk_window_set_title(GTK_WINDOW(w->window), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), settings.width, settings.height);
  gtk_window_set_resizable(GTK_WINDOW(w->window), TRUE);
  gtk_window_set_decorated(GTK_WINDOW(w->window), TRUE);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  g_signal_connect(w->window, "destroy", G_CALLBACK(on_window_destroy), w);
  if (bench_marks_wanted())
    g_signal_connect(w->window, "map-event", G_CALLBACK(on_bench_map), nullptr);
  gtk_widget_show_all(w->window);
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
}

void Builder::Impl::deliver_event(const std::string& label, const std::string& event,
                                  const std::string& payload) {
  Window* w = find_window(label);
  if (!w || !bridge.listens(label, event)) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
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

}  // namespace ombrel::shell
