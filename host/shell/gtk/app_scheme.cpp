// The "app" URL scheme: the embedded UI, answered from the context's file server; and the road
// by which the page hands bytes (the file of an upload) to the host without writing them as text.

#include <algorithm>
#include <cstdint>

#include "shell.h"

namespace ombrel::shell {

namespace {

void respond(WebKitURISchemeRequest* request, int status, const std::string& content_type,
             const std::vector<std::pair<std::string, std::string>>& headers, std::string text) {
  auto* body = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  if (!content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  }
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Bytes being handed over: read from the request's body on a worker thread and kept there, so
// the window's thread never holds them; answered on the window's thread.
struct HandOver {
  Builder::Impl* self = nullptr;
  WebKitURISchemeRequest* request = nullptr;
  GInputStream* body = nullptr;  // null: no body at all (an empty file)
  std::size_t expected = 0;      // what the page says it sends
  std::string to;                // a later part: the id whose bytes these continue
  std::optional<std::string> id;

  ~HandOver() {
    if (body) g_object_unref(body);
    if (request) g_object_unref(request);
  }
};

constexpr std::size_t kReadStep = 1 << 20;

void read_hand_over(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* h = static_cast<HandOver*>(data);
  std::string bytes;
  bool ok = true;
  try {
    bytes.reserve(h->expected);
    while (h->body) {
      const std::size_t at = bytes.size();
      if (bytes.capacity() - at < kReadStep) bytes.reserve(std::max(at + kReadStep, at * 2));
      bytes.resize(bytes.capacity());
      GError* error = nullptr;
      const gssize n =
          g_input_stream_read(h->body, bytes.data() + at, bytes.size() - at, nullptr, &error);
      if (n < 0) {
        g_error_free(error);
        ok = false;
        break;
      }
      bytes.resize(at + static_cast<std::size_t>(n));
      if (n == 0) break;
      if (bytes.size() > h->expected) {
        ok = false;
        break;
      }
    }
    // A body cut short (or one the page could not send whole) keeps nothing: without an id
    // the page sends nothing.
    ok = ok && bytes.size() == h->expected;
    auto& kept = h->self->bridge.handed_bytes();
    if (!h->to.empty()) {
      // A later part that did not arrive whole drops the earlier ones too: the page then sends
      // the file another way.
      if (ok && kept.append(h->to, bytes)) {
        h->id = h->to;
      } else if (!ok) {
        kept.take(h->to);
      }
    } else if (ok) {
      h->id = kept.put(std::move(bytes));
    }
  } catch (...) {
    h->id.reset();
  }
  g_task_return_boolean(task, TRUE);
}

void answer_hand_over(GObject*, GAsyncResult*, gpointer data) {
  auto* h = static_cast<HandOver*>(data);
  if (h->id) {
    respond(h->request, 200, "text/plain; charset=utf-8", {{"Cache-Control", "no-store"}}, *h->id);
  } else {
    respond(h->request, 413, "text/plain; charset=utf-8", {}, "Not kept");
  }
  delete h;
}

void receive_hand_over(Builder::Impl* self, WebKitURISchemeRequest* request) {
  // Only a page of the program's own origin may hand bytes over.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const gchar* page = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!page || !self->bridge.is_own_origin(page)) {
    respond(request, 403, "text/plain; charset=utf-8", {}, "Forbidden");
    return;
  }
  const auto query = handover_query(webkit_uri_scheme_request_get_uri(request));
  if (!query || query->size > HandedBytes::kMaxTotal) {
    respond(request, 400, "text/plain; charset=utf-8", {}, "Bad request");
    return;
  }
  auto* h = new HandOver;
  h->self = self;
  h->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  h->body = webkit_uri_scheme_request_get_http_body(request);
  h->expected = query->size;
  h->to = query->to;
  GTask* task = g_task_new(nullptr, nullptr, answer_hand_over, h);
  g_task_set_task_data(task, h, nullptr);
  g_task_run_in_thread(task, read_hand_over);
  g_object_unref(task);
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Builder::Impl*>(data);
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && path && is_bytes_handover(method, path) && uri &&
      origin_of(uri) == kAppSchemeOrigin) {
    receive_hand_over(self, request);
    return;
  }
  ServedFile file = answer_app_scheme(self->context.serve, uri ? uri : "", path);
  respond(request, file.status, file.content_type, file.headers, std::move(file.body));
}

}  // namespace

void register_app_scheme(Builder::Impl& impl) {
  webkit_web_context_register_uri_scheme(impl.web_context, "app", on_app_scheme, &impl, nullptr);
  // Secure, so that secure-context APIs work; not local, which would break same-origin loads.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(impl.web_context), "app");
}

}  // namespace ombrel::shell
