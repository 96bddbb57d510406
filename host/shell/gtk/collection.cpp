// The GTK half of IdleCollection: input on a window's view counts as activity, and four times a
// second each window whose collection is due has its page asked for one, saying whether it comes
// with the engine's memory release (web_extension.cpp runs it, or answers that it is busy).
#include "bytes_message.h"
#include "shell.h"

namespace ombrel::shell {
namespace {

gboolean on_view_event(GtkWidget*, GdkEvent* event, gpointer data) {
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL:
    case GDK_MOTION_NOTIFY:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
      static_cast<Window*>(data)->collection.activity(g_get_monotonic_time());
      break;
    default:
      break;
  }
  return FALSE;  // the view handles the event as ever
}

struct Asked {
  Builder::Impl* impl;
  const Window* window;
};

// The window may have closed meanwhile: it is looked up among the open ones.
void on_collect_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  GVariant* busy = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  const bool was_busy =
      busy && g_variant_is_of_type(busy, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(busy);
  if (reply) g_object_unref(reply);
  if (error) g_error_free(error);
  for (const auto& w : asked->impl->windows) {
    if (w.get() == asked->window) w->collection.answered(g_get_monotonic_time(), was_busy);
  }
  delete asked;
}

gboolean on_collection_tick(gpointer data) {
  auto* impl = static_cast<Builder::Impl*>(data);
  const std::int64_t now = g_get_monotonic_time();
  for (const auto& w : impl->windows) {
    if (!w->view || !w->collection.due(now)) continue;
    GVariant* releasing = g_variant_new_boolean(w->collection.releasing());
    webkit_web_view_send_message_to_page(w->view,
                                         webkit_user_message_new(kCollectMessage, releasing),
                                         nullptr, on_collect_answer, new Asked{impl, w.get()});
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void watch_for_quiet(Window& window) {
  Builder::Impl& impl = *window.owner;
  if (!impl.bytes_carrier) return;  // no extension in the web process to run it
  g_signal_connect(window.view, "event", G_CALLBACK(on_view_event), &window);
  if (impl.collection_timer == 0) {
    impl.collection_timer = g_timeout_add(250, on_collection_tick, &impl);
  }
}

}  // namespace ombrel::shell
