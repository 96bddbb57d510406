/* The floor of the start-up benchmark: the least a program needs to show a page in WebKitGTK
 * here. One GtkWindow of the program's size holding a sandboxed WebKitWebView that shows a small
 * page, and nothing else (no application registration, no custom scheme, no bridge).
 *
 * It reports the same moments as the program does under OMBREL_BENCH_MARKS, one line each on
 * standard error: "ombrel-bench <mark> <microseconds since the epoch>", for the window being
 * mapped, the page's first script, and the page's first frame (its only screen, so the form
 * and the complete window are the same frame here). */

#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Floor</title>"
    "<style>body{font:16px sans-serif;margin:0;display:grid;place-items:center;min-height:100vh}"
    "form{display:grid;gap:8px;width:20rem}</style></head><body>"
    "<form><h1>Welcome back</h1><label>Email <input type=\"email\"></label>"
    "<label>Password <input type=\"password\"></label><button>Sign in</button></form>"
    "<script>"
    "const mark = (name) => window.webkit.messageHandlers.ombrelBench.postMessage(name);"
    "mark('script');"
    "requestAnimationFrame(() => setTimeout(() => { mark('form'); mark('complete'); }, 0));"
    "</script></body></html>";

static void print_mark(const char* name) {
  fprintf(stderr, "ombrel-bench %s %lld\n", name, (long long)g_get_real_time());
  fflush(stderr);
}

static gboolean on_map(GtkWidget* window, GdkEvent* event, gpointer data) {
  (void)window;
  (void)event;
  (void)data;
  print_mark("mapped");
  return FALSE;
}

static void on_mark(WebKitUserContentManager* content, WebKitJavascriptResult* result,
                    gpointer data) {
  (void)content;
  (void)data;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* name = jsc_value_to_string(value);
  print_mark(name);
  g_free(name);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ombrelBench", G_CALLBACK(on_mark), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "ombrelBench");

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, NULL));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://localhost/");

  gtk_main();
  return 0;
}
