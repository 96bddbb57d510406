// Loaded into the web process. Carries large byte members of bridge answers into the page: the
// window shell sends a user message "ombrel-bytes" with the bytes in a sealed memory file, and
// this extension copies them into a Uint8Array of the page and hands it to
// window.__ombrelHostBytes(id, bytes) before the answer itself arrives. The page then takes the
// bytes by id. Answers true when the page took them, false otherwise (the shell then sends the
// member the ordinary way). A member sent in parts while the host still reads it comes as
// "ombrel-bytes-part" messages, handed over as __ombrelHostBytes(id, bytes, "part"); and
// "ombrel-bytes-drop" tells the page to forget the parts of an id: __ombrelHostBytes(id, null,
// "drop").

#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "bytes_message.h"
#include "full_collection.h"
#include "ombrel/shell/collection.h"

namespace {

std::string g_origin;  // the program's own origin; pages of any other origin get nothing

void answer(WebKitUserMessage* message, bool taken) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(ombrel::shell::kBytesMessage, g_variant_new_boolean(taken)));
}

// The bytes as a new Uint8Array of the page. (An array buffer over a mapping of the file itself
// would spare the copy, but the web process refuses array buffers outside its own heap.)
JSCValue* read_bytes(JSCContext* js, int fd, std::size_t size) {
  JSCValue* bytes = jsc_value_new_typed_array(js, JSC_TYPED_ARRAY_UINT8, size);
  gsize length = 0;
  auto* data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(bytes, &length));
  std::size_t done = 0;
  while (length == size && done < size) {
    ssize_t n = pread(fd, data + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (length != size || done != size) {
    g_object_unref(bytes);
    return nullptr;
  }
  return bytes;
}

// The page's hook, called as hook(id, bytes) or hook(id, bytes, kind); true when it took them.
bool call_hook(JSCContext* js, JSCValue* hook, const gchar* id, JSCValue* bytes, const char* kind) {
  JSCValue* result =
      kind ? jsc_value_function_call(hook, G_TYPE_STRING, id, JSC_TYPE_VALUE, bytes, G_TYPE_STRING,
                                     kind, G_TYPE_NONE)
           : jsc_value_function_call(hook, G_TYPE_STRING, id, JSC_TYPE_VALUE, bytes, G_TYPE_NONE);
  bool ok = jsc_value_is_boolean(result) && jsc_value_to_boolean(result);
  g_object_unref(result);
  if (jsc_context_get_exception(js)) {
    jsc_context_clear_exception(js);
    ok = false;
  }
  return ok;
}

// The frame of the page's top document, when the page is of the program's own origin.
WebKitFrame* own_main_frame(WebKitWebPage* page) {
  const gchar* uri = webkit_web_page_get_uri(page);
  if (!uri || ombrel::shell::origin_of(uri) != g_origin) return nullptr;
    // Deprecated in favour of the window-object-cleared hook, but still the plain way to reach the
    // top document of a page at any time.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
}

// The script context of the page's top document, when the page is of the program's own origin.
JSCContext* own_page_context(WebKitWebPage* page) {
  WebKitFrame* frame = own_main_frame(page);
  return frame ? webkit_frame_get_js_context(frame) : nullptr;
}

// `kind`: null for a whole member, "part" for the next part of one.
bool deliver(WebKitWebPage* page, WebKitUserMessage* message, const char* kind) {
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(st)")) || !fds ||
      g_unix_fd_list_get_length(fds) != 1) {
    return false;
  }
  const gchar* id = nullptr;
  guint64 size = 0;
  g_variant_get(params, "(&st)", &id, &size);
  int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && static_cast<guint64>(st.st_size) == size;
  JSCContext* js = ok ? own_page_context(page) : nullptr;
  ok = false;
  if (js) {
    JSCValue* hook = jsc_context_get_value(js, "__ombrelHostBytes");
    JSCValue* bytes = jsc_value_is_function(hook) ? read_bytes(js, fd, size) : nullptr;
    if (bytes) {
      ok = call_hook(js, hook, id, bytes, kind);
      g_object_unref(bytes);
    }
    g_object_unref(hook);
    g_object_unref(js);
  }
  close(fd);
  return ok;
}

bool drop(WebKitWebPage* page, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) return false;
  const gchar* id = nullptr;
  g_variant_get(params, "(&s)", &id);
  JSCContext* js = own_page_context(page);
  if (!js) return false;
  JSCValue* hook = jsc_context_get_value(js, "__ombrelHostBytes");
  bool ok = false;
  if (jsc_value_is_function(hook)) {
    JSCValue* none = jsc_value_new_null(js);
    ok = call_hook(js, hook, id, none, "drop");
    g_object_unref(none);
  }
  g_object_unref(hook);
  g_object_unref(js);
  return ok;
}

// A world of the extension's own beside the page's scripts: it sees the page's input events (a
// WebDriver session's too, which the window never sees) and keeps the time of the last one, out
// of the page's reach.
WebKitScriptWorld* g_watch_world = nullptr;
constexpr const char* kInputWatch =
    "if (typeof sinceInput !== 'function') (() => {"
    "  let last = -Infinity;"
    "  const seen = () => { last = performance.now(); };"
    "  for (const type of ['keydown', 'keyup', 'pointerdown', 'pointerup', 'pointermove',"
    "                      'wheel', 'touchstart', 'touchmove'])"
    "    addEventListener(type, seen, { capture: true, passive: true });"
    "  globalThis.sinceInput = () => performance.now() - last;"
    "})();";
constexpr double kQuietMs = ombrel::shell::IdleCollection::kQuietUs / 1000.0;

JSCContext* watch_context(WebKitWebPage* page) {
  WebKitFrame* frame = g_watch_world ? own_main_frame(page) : nullptr;
  return frame ? webkit_frame_get_js_context_for_script_world(frame, g_watch_world) : nullptr;
}

// Each new document of the page gets the watch as it loads (and, should that be missed, when it
// is first asked).
void watch_input(JSCContext* js) {
  if (JSCValue* done = jsc_context_evaluate(js, kInputWatch, -1)) g_object_unref(done);
  if (jsc_context_get_exception(js)) jsc_context_clear_exception(js);
}

void on_document_loaded(WebKitWebPage* page, gpointer) {
  if (JSCContext* js = watch_context(page)) {
    watch_input(js);
    g_object_unref(js);
  }
}

// Whether the page had input within the quiet moment.
bool had_input(WebKitWebPage* page) {
  JSCContext* js = watch_context(page);
  if (!js) return false;
  watch_input(js);
  JSCValue* since = jsc_context_evaluate(js, "sinceInput()", -1);
  const bool recent = since && jsc_value_is_number(since) && jsc_value_to_double(since) < kQuietMs;
  if (since) g_object_unref(since);
  if (jsc_context_get_exception(js)) jsc_context_clear_exception(js);
  g_object_unref(js);
  return recent;
}

// A full collection of the page's script heap, now, and with `release` the engine's memory release
// (which collects in full itself; see full_collection.h). Without the engine's own collection the
// public hint stands in; without its release the collection is all. Answers whether the page was
// busy with input instead.
bool collect_unless_busy(WebKitWebPage* page, bool release) {
  WebKitFrame* frame = own_main_frame(page);
  if (!frame) return false;
  if (had_input(page)) return true;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  JSGlobalContextRef js = webkit_frame_get_javascript_global_context(frame);
#pragma GCC diagnostic pop
  if (!js) return false;
  static const ombrel::shell::MemoryRelease release_memory = ombrel::shell::MemoryRelease::find();
  static const ombrel::shell::FullCollection full = ombrel::shell::find_full_collection();
  if (release && release_memory) {
    release_memory();
  } else if (full) {
    full(js);
  } else {
    JSGarbageCollect(js);
  }
  return false;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const std::string_view name = webkit_user_message_get_name(message);
  if (name == ombrel::shell::kBytesMessage) {
    answer(message, deliver(page, message, nullptr));
  } else if (name == ombrel::shell::kBytesPartMessage) {
    answer(message, deliver(page, message, "part"));
  } else if (name == ombrel::shell::kBytesDropMessage) {
    answer(message, drop(page, message));
  } else if (name == ombrel::shell::kCollectMessage) {
    GVariant* release = webkit_user_message_get_parameters(message);
    answer(message, collect_unless_busy(
                        page, release && g_variant_is_of_type(release, G_VARIANT_TYPE_BOOLEAN) &&
                                  g_variant_get_boolean(release)));
  } else {
    return FALSE;
  }
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  g_signal_connect(page, "document-loaded", G_CALLBACK(on_document_loaded), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) return;
  g_origin = g_variant_get_string(data, nullptr);
  if (g_origin.empty()) return;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_watch_world = webkit_script_world_new();
}
