// The GTK shell's application: GtkApplication for the single instance and the command line, the
// start of the web context and the main window, and the Builder the host configures.

#include <cstdlib>

#include "ombrel/core/build_config.h"
#include "ombrel/shell/rendering.h"
#include "scheme_registration.h"
#include "shell.h"

namespace ombrel::shell {

namespace {

int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
  auto* self = static_cast<Builder::Impl*>(data);
  gint count = 0;
  gchar** list = g_application_command_line_get_arguments(line, &count);
  std::vector<std::string> command_line(list, list + count);
  g_strfreev(list);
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

}  // namespace

// --- App ----------------------------------------------------------------------------------------
Window* Builder::Impl::find_window(const std::string& label) {
  for (auto& w : windows) {
    if (w->label == label) return w.get();
  }
  return nullptr;
}

void Builder::Impl::emit_to(const std::string& label, const std::string& event,
                            const std::string& payload_json) {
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

void Builder::Impl::unminimize(const std::string& label) {
  if (Window* w = find_window(label)) gtk_window_deiconify(GTK_WINDOW(w->window));
}

void Builder::Impl::show(const std::string& label) {
  if (Window* w = find_window(label)) gtk_widget_show(w->window);
}

void Builder::Impl::set_focus(const std::string& label) {
  if (Window* w = find_window(label)) {
    gtk_window_present(GTK_WINDOW(w->window));
    gtk_widget_grab_focus(GTK_WIDGET(w->view));
  }
}

// --- DeepLinks ----------------------------------------------------------------------------------
std::optional<std::string> Builder::Impl::register_schemes() {
  return register_url_schemes(context.app_id, context.product_name, links.schemes());
}

void Builder::Impl::examine(const std::vector<std::string>& command_line) {
  links.examine(command_line);
}

void Builder::Impl::subscribe(std::function<void(const std::string&)> handler) {
  links.subscribe(std::move(handler));
}

// --- Web processes' memory -----------------------------------------------------------------------
// The engine sizes its caches for the whole machine by default and gives memory back only when a
// web process nears a third of the RAM. The program shows one document all day, so its web process
// is asked to give back what it can spare (caches, images, released heap) from 400 MiB on, and all
// it can (layers out of view, compiled code) from 480 MiB on, checked every 10 s. It is never
// killed for its size.
namespace {
constexpr unsigned kWebMemoryLimitMiB = 800;
constexpr double kWebMemoryConservative = 0.5;  // of the limit: 400 MiB
constexpr double kWebMemoryStrict = 0.6;        // of the limit: 480 MiB
constexpr double kWebMemoryPollSeconds = 10;

WebKitWebContext* new_web_context(bool ephemeral) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMiB);
  // The engine refuses a conservative threshold that is not below the strict one already set
  // (its default strict fraction is 0.5), so the strict one goes first.
  webkit_memory_pressure_settings_set_strict_threshold(pressure, kWebMemoryStrict);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, kWebMemoryConservative);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kWebMemoryPollSeconds);
  WebKitWebsiteDataManager* data =
      ephemeral ? webkit_website_data_manager_new_ephemeral() : nullptr;
  auto* context = WEBKIT_WEB_CONTEXT(
      data ? g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                          "memory-pressure-settings", pressure, nullptr)
           : g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
  if (data) g_object_unref(data);
  webkit_memory_pressure_settings_free(pressure);
  return context;
}
}  // namespace

// --- Start --------------------------------------------------------------------------------------
void Builder::Impl::create_application() {
  if (gtk_app) return;
  GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  if (!unique) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  gtk_app = gtk_application_new(app_id.empty() ? nullptr : app_id.c_str(), flags);
  g_signal_connect(gtk_app, "command-line", G_CALLBACK(on_command_line), this);
}

void Builder::Impl::start_web_context() {
  if (web_context) return;
  web_context = new_web_context(automation);
  webkit_web_context_set_sandbox_enabled(web_context, TRUE);
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(*this);
  watch_downloads(*this);
  load_web_extension(*this);
  start_worker_pool(*this);
}

// The web process takes a good 100 ms from the first load to the page's first script, longer
// than everything the host does before its window opens (the single-instance registration on the
// session bus among it). So the main window's view starts loading the page first, and the window
// that shows it follows in start(). A copy that then finds the program running only hands its
// command line over, and its page goes with it when it ends.
void Builder::Impl::load_main_view() {
  // Without a display there is no view to make: the application's own start says so.
  if (automation || !gtk_init_check(nullptr, nullptr)) return;
  static_cast<void>(main_view());
}

Window* Builder::Impl::main_view() {
  if (Window* w = find_window(context.main_window.label)) return w;
  start_web_context();
  Window* w = make_view(context.main_window, false);
  webkit_web_view_load_uri(w->view, context.start_url.c_str());
  return w;
}

void Builder::Impl::start(const std::vector<std::string>& command_line) {
  if (started) return;
  started = true;
  // The deep-link facility looks at the program's own command line before anyone subscribed:
  // a link that started the program reaches nobody.
  examine(command_line);

  start_web_context();
  if (automation) {
    start_automation(*this);
  } else {
    place_in_window(main_view(), context.main_window);
  }

  if (setup_step) {
    if (auto error = setup_step(*this)) fatal("set-up step failed: " + *error);
  }
}

// --- Process environment ------------------------------------------------------------------------
namespace {
std::vector<std::string>& engine_variables() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

const std::vector<std::string>& variables_set_for_the_engine() {
  return engine_variables();
}

void prepare_environment() {
  const auto lookup = [](const char* name) { return g_getenv(name); };
  for (const auto& [name, value] : rendering_environment(has_render_node("/dev/dri"), lookup)) {
    if (g_setenv(name.c_str(), value.c_str(), FALSE)) engine_variables().push_back(name);
  }
}

// --- Builder ------------------------------------------------------------------------------------
Builder::Builder(int argc, char** argv) : impl_(std::make_unique<Impl>()) {
  impl_->argc = argc;
  impl_->argv = argv;
  // Automation builds take a switch; a release build has no command-line options at all.
  switch (automation_switch({argv, argv + argc}, core::build::kAutomation)) {
    case Automation::kSession:
      impl_->automation = true;
      impl_->unique = false;
      break;
    case Automation::kSessionSingleInstance:
      impl_->automation = true;
      break;
    case Automation::kOff:
      break;
  }
}

Builder::~Builder() {
  if (impl_->pool && (g_thread_pool_get_num_threads(impl_->pool) > 0 ||
                      g_thread_pool_unprocessed(impl_->pool) > 0)) {
    // Requests still waiting on the network use the managed state and the pool: leave both to
    // the end of the process rather than free them under a running task.
    static_cast<void>(impl_.release());
    return;
  }
  if (impl_->pool) g_thread_pool_free(impl_->pool, TRUE, FALSE);
  if (impl_->web_context) g_object_unref(impl_->web_context);
  if (impl_->gtk_app) g_object_unref(impl_->gtk_app);
}

void Builder::single_instance(const std::string& app_id, SecondLaunchHandler handler) {
  impl_->app_id = app_id;
  impl_->second_launch = std::move(handler);
  impl_->create_application();
}

void Builder::deep_link(std::vector<std::string> schemes) {
  impl_->links.set_schemes(std::move(schemes));
}

void Builder::setup(SetupStep step) {
  impl_->setup_step = std::move(step);
}

StateRegistry& Builder::state() {
  return impl_->bridge.state();
}

void Builder::command(Command command) {
  impl_->bridge.add_command(std::move(command));
}

std::optional<std::string> Builder::run(AppContext context) {
  impl_->context = std::move(context);
  impl_->bridge.configure(impl_->context.origin, impl_->context.permissions);
  impl_->load_main_view();
  impl_->create_application();
  GApplication* app = G_APPLICATION(impl_->gtk_app);
  // Registration is the one step of running that can fail before the application starts; done
  // here, its error is the one reported.
  GError* error = nullptr;
  if (!g_application_get_is_registered(app) && !g_application_register(app, nullptr, &error)) {
    std::string message = error ? error->message : "the application could not be registered";
    if (error) g_error_free(error);
    return message;
  }
  if (g_application_get_is_remote(app)) {
    // A copy runs already: hand it this command line and the working directory, and end here.
    std::exit(g_application_run(app, impl_->argc, impl_->argv));
  }
  // Arguments are the deep-link facility's business, never options of GLib or GTK.
  int status = g_application_run(app, impl_->argc, impl_->argv);
  if (!impl_->started) {
    return "the application did not start (exit status " + std::to_string(status) + ")";
  }
  return std::nullopt;
}

}  // namespace ombrel::shell
