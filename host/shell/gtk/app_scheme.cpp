// The "app" URL scheme: the embedded UI, answered from the context's file server.

#include "shell.h"

namespace ombrel::shell {

namespace {

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Builder::Impl*>(data);
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  ServedFile file = answer_app_scheme(self->context.serve, uri ? uri : "",
                                      webkit_uri_scheme_request_get_path(request));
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

}  // namespace

void register_app_scheme(Builder::Impl& impl) {
  webkit_web_context_register_uri_scheme(impl.web_context, "app", on_app_scheme, &impl, nullptr);
  // Secure, so that secure-context APIs work; not local, which would break same-origin loads.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(impl.web_context), "app");
}

}  // namespace ombrel::shell
