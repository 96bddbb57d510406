// WebDriver automation (automation builds started with their switch): the session asks for its
// windows; the first is the program's main window.

#include "shell.h"

namespace ombrel::shell {

namespace {

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<Builder::Impl*>(data);
  WindowSettings settings = self->context.main_window;
  // The first automated window is the program's main window.
  if (self->find_window(settings.label)) {
    settings.label = "automation-" + std::to_string(++self->automation_views);
  }
  Window* w = self->open_window(settings, true);
  if (settings.label == self->context.main_window.label) {
    webkit_web_view_load_uri(w->view, self->context.start_url.c_str());
    g_application_release(G_APPLICATION(self->gtk_app));
  }
  return w->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<Builder::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->context.product_name.c_str());
  if (auto version = version_numbers(self->context.version)) {
    webkit_application_info_set_version(info, (*version)[0], (*version)[1], (*version)[2]);
  }
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

}  // namespace

void start_automation(Builder::Impl& impl) {
  webkit_web_context_set_automation_allowed(impl.web_context, TRUE);
  g_signal_connect(impl.web_context, "automation-started", G_CALLBACK(on_automation_started),
                   &impl);
  // WebDriver asks for its window; the program lives until that window closes.
  g_application_hold(G_APPLICATION(impl.gtk_app));
}

}  // namespace ombrel::shell
