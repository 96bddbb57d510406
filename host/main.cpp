// Start-up of the Ombrel desktop host.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ombrel/core/api.h"
#include "ombrel/core/assets.h"
#include "ombrel/core/build_config.h"
#include "ombrel/core/deeplink.h"
#include "ombrel/core/http_client.h"
#include "ombrel/core/records.h"
#include "ombrel/shell/app.h"

namespace {

namespace core = ombrel::core;
namespace shell = ombrel::shell;
namespace build = ombrel::core::build;

const std::string kMainWindow(core::kMainWindowLabel);
constexpr std::size_t kContextStackSize = 8u * 1024u * 1024u;

// Brings the window "main" forward: un-minimise, show, focus. Each step is tried on its own.
void focus_main_window(shell::App& app) {
  if (!app.has_window(kMainWindow)) return;
  app.unminimize(kMainWindow);
  app.show(kMainWindow);
  app.set_focus(kMainWindow);
}

// A report of the deep-link facility: a JSON array of URL strings.
void handle_deep_links(shell::App& app, const std::string& payload) {
  auto urls = core::read_deep_link_report(payload);
  if (!urls) return;
  for (core::HostAction action : core::plan_deep_links(*urls)) {
    switch (action) {
      case core::HostAction::kFocusMainWindow:
        focus_main_window(app);
        break;
      case core::HostAction::kEmitSignIn:
        app.emit_to(kMainWindow, std::string(core::kSignInEvent), "null");
        break;
    }
  }
}

// Another copy of the program was started; `argv` is its full command line. The working
// directory is not used.
void handle_second_launch(shell::App& app, const std::vector<std::string>& argv,
                          const std::string& /*cwd*/) {
  app.deep_links().examine(argv);
  focus_main_window(app);
}

shell::Command api_request_command() {
  shell::Command command;
  command.name = "api_request";
  command.thread = shell::CommandThread::kWorker;
  command.prepare =
      [](nlohmann::json& args,
         const shell::StateRegistry& state) -> std::variant<shell::Command::Task, std::string> {
    auto it = args.find("request");
    if (it == args.end()) return std::string("invalid args: missing argument `request`");
    auto parsed = core::read_api_request(std::move(*it));
    if (auto* error = std::get_if<std::string>(&parsed)) {
      return "invalid args: argument `request`: " + *error;
    }
    auto& api = state.get<core::ApiState>();
    auto& request = std::get<core::ApiRequest>(parsed);
    // The page may ask for a large body in parts as it arrives (a download it makes a file of).
    bool in_parts = false;
    if (auto flag = args.find("bodyInParts"); flag != args.end()) {
      if (!flag->is_boolean())
        return std::string("invalid args: argument `bodyInParts` must be a boolean");
      in_parts = flag->get<bool>();
    }
    // Files the page handed over as bytes are taken now, by their ids; a file whose bytes are
    // not there (an unknown id, or taken already) makes the request fail when it is built.
    if (request.body) {
      if (auto* form = std::get_if<core::ApiBody::Form>(&request.body->kind)) {
        for (core::FormPart& part : form->parts) {
          auto* file = std::get_if<core::FormPart::File>(&part.kind);
          if (file && file->handed)
            file->bytes = state.get<shell::HandedBytes>().take(*file->handed);
        }
      }
    }
    return shell::Command::Task([&api, in_parts, request = std::move(request)](
                                    shell::BytesOutlet* outlet) -> shell::CommandResult {
      bool to_outlet = false;
      core::BodySink sink;
      if (in_parts && outlet) {
        sink = [outlet, &to_outlet](std::string_view piece) {
          to_outlet = true;
          return outlet->write(piece);
        };
      }
      core::ApiResult result = core::api_request(api, request, sink);
      if (auto* response = std::get_if<core::ApiResponse>(&result)) {
        // The body, often most of the answer, goes beside the JSON text as bytes: the
        // bridge writes it as Base64, or hands a large one to the page as the bytes.
        // (Moved into place: a braced list of members would copy the bytes.)
        std::string body = std::move(response->body);
        response->body.clear();
        shell::CommandValue value{core::write_api_response(*response)};
        value.bytes_members.push_back({"body", std::move(body), to_outlet});
        return value;
      }
      return shell::CommandError{std::get<std::string>(result)};
    });
  };
  return command;
}

shell::Command clear_api_cache_command() {
  shell::Command command;
  command.name = "clear_api_cache";
  command.thread = shell::CommandThread::kMain;
  command.prepare =
      [](nlohmann::json&,
         const shell::StateRegistry& state) -> std::variant<shell::Command::Task, std::string> {
    auto& api = state.get<core::ApiState>();
    return shell::Command::Task([&api](shell::BytesOutlet*) -> shell::CommandResult {
      if (auto error = core::clear_api_cache(api)) return shell::CommandError{*error};
      return shell::CommandValue{"null"};
    });
  };
  return command;
}

// The page's first request is always the session look-up, and the page asks only once its
// script has run, some 100 ms after the window opened. The host asks now, on a thread of its own,
// while the web process starts: the answer lands in the response cache, where the page's own
// look-up finds it, and the connection to the service is open for the requests after it. An
// answer that fails, or comes after the page asked, only costs the request.
void look_up_session_ahead(std::shared_ptr<core::ApiState> api) {
  core::ApiRequest request;
  request.method = "GET";
  request.path = "/api/auth/get-session";
  request.headers = {{"accept", "application/json"}};
  std::thread([api = std::move(api), request = std::move(request)] {
    static_cast<void>(core::api_request(*api, request));
  }).detach();
}

// The configuration, the embedded asset table and the permission tables. Throws on a fault.
shell::AppContext assemble_context() {
  shell::AppContext context;
  context.product_name = std::string(build::kProductName);
  context.version = std::string(build::kVersion);
  context.app_id = std::string(build::kApplicationId);
  context.main_window = {kMainWindow, std::string(build::kProductName), 1280, 800};
  if (build::kDevServer) {
    context.start_url = "http://127.0.0.1:1420/";
    context.origin = "http://127.0.0.1:1420";
  } else {
    context.start_url = "app://localhost/index.html";
    context.origin = "app://localhost";
  }

  const core::AssetTable& assets = core::embedded_assets();
  if (!build::kDevServer) {
    const core::AssetEntry* index = assets.find("index.html");
    if (!index) throw std::runtime_error("the asset table has no index.html");
    if (!core::decompress_asset(*index)) throw std::runtime_error("index.html cannot be read");
  }
  context.serve = [&assets](std::string_view path) {
    core::ServedFile file = core::serve_asset(assets, path);
    return shell::ServedFile{file.status, std::move(file.content_type), std::move(file.headers),
                             std::move(file.body)};
  };

  for (const char* command : {"api_request", "clear_api_cache"}) {
    context.permissions.defined.insert(shell::allow_permission(command));
    context.permissions.defined.insert(shell::deny_permission(command));
  }
  context.permissions.granted[kMainWindow] = {"allow-api-request", "allow-clear-api-cache"};
  context.permissions.events_allowed[kMainWindow] = true;
  if (auto fault = context.permissions.check()) throw std::runtime_error(*fault);
  return context;
}

// Assembles the context on a helper thread with an 8 MiB stack and waits for it.
shell::AppContext assemble_context_on_helper_thread() {
  struct Job {
    std::optional<shell::AppContext> context;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  int created = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        try {
          j->context = assemble_context();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "Ombrel: creating the generated application context failed: %s\n",
                       e.what());
          std::fflush(stderr);
          std::_Exit(101);
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (created != 0) shell::fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

}  // namespace

int main(int argc, char** argv) {
  shell::prepare_environment();
  shell::Builder builder(argc, argv);
  builder.single_instance(std::string(build::kApplicationId), handle_second_launch);
  // The HTTP client (the TLS library and the trusted certificates) is built beside the window
  // system's and the web engine's start; the set-up step, which runs once the window has opened
  // and its page is loading, takes it before the page can send its first request.
  std::future<std::shared_ptr<core::HttpClient>> client = std::async(std::launch::async, [] {
    return core::make_http_client(core::http_client_config_from_build());
  });
  builder.deep_link({std::string(core::kDeepLinkScheme)});
  builder.setup([&builder, &client](shell::App& app) -> std::optional<std::string> {
    std::shared_ptr<core::HttpClient> built = client.get();
    if (!built) shell::fatal("HTTP client");
    auto api = std::make_shared<core::ApiState>(std::move(built));
    builder.state().manage(api);
    look_up_session_ahead(std::move(api));
    if (auto error = app.deep_links().register_schemes()) {
      return "registering the URL scheme failed: " + *error;
    }
    app.deep_links().subscribe(
        [&app](const std::string& payload) { handle_deep_links(app, payload); });
    return std::nullopt;
  });
  builder.command(api_request_command());
  builder.command(clear_api_cache_command());
  shell::AppContext context = assemble_context_on_helper_thread();

  if (auto error = builder.run(std::move(context))) {
    shell::fatal("error while running Ombrel: " + *error);
  }
  return 0;
}
