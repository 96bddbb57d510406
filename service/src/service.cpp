// The composition of the service: the data folder, the database, the TLS server, and the
// endpoint groups wired to their routes.
#include "service.hpp"

#include <sodium.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "api/auth_guards.hpp"
#include "api/routes.hpp"
#include "http/faults.hpp"
#include "store/schema.hpp"

namespace ombrel {

namespace fs = std::filesystem;

Service::Service(Settings settings) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  std::error_code ec;
  fs::create_directories(settings.data_dir, ec);
  if (ec) throw std::runtime_error("cannot create the data folder " + settings.data_dir);
  fs::create_directories(settings.documents_dir(), ec);
  for (const auto& [what, path] :
       {std::pair<std::string, std::string>{"certificate", settings.tls_cert},
        {"private key", settings.tls_key}}) {
    if (!fs::is_regular_file(path))
      throw std::runtime_error("TLS " + what + " not found: " + path +
                               " (give --tls-cert and --tls-key, or put server.pem and "
                               "server-key.pem into DATA_DIR/tls)");
  }
  app_ = std::make_unique<App>(std::move(settings));
  {
    auto db = app_->pool.acquire();
    migrate(*db);
  }
  server_ = std::make_unique<httplib::SSLServer>(app_->settings.tls_cert.c_str(),
                                                 app_->settings.tls_key.c_str());
  if (!server_->is_valid())
    throw std::runtime_error("the TLS certificate or key could not be loaded (" +
                             app_->settings.tls_cert + ", " + app_->settings.tls_key + ")");
  const int threads = app_->settings.threads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_tcp_nodelay(true);
  // The service owns its port. The server's default turns on SO_REUSEPORT, which lets a second
  // service listen on the same address and take a share of the connections; only
  // SO_REUSEADDR stays (a restart may bind while old connections linger).
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(30);
  server_->set_read_timeout(30, 0);
  server_->set_write_timeout(30, 0);
  if (app_->settings.test_faults) app_->faults = std::make_shared<FaultTable>();
  install_common_handlers(*server_, *app_);
  Router router(*server_, *app_);
  if (app_->faults) register_fault_routes(router, *app_->faults);
  auto guards = std::make_shared<AuthGuards>(app_->settings);
  register_auth_routes(router, *app_, guards);
  register_password_reset_routes(router, *app_, guards);
  register_search_routes(router, *app_);  // before the case routes: "suggestions" is no case id
  register_case_routes(router, *app_);
  register_case_change_routes(router, *app_);
  register_document_routes(router, *app_);
  register_constituent_routes(router, *app_);
  register_contact_routes(router, *app_);
  register_dashboard_routes(router, *app_);
  register_label_routes(router, *app_);
  register_template_routes(router, *app_);
}

Service::~Service() = default;

int Service::bind() {
  const auto& s = app_->settings;
  if (s.port == 0) {
    int port = server_->bind_to_any_port(s.host);
    if (port <= 0) throw std::runtime_error("cannot listen on " + s.host);
    return port;
  }
  errno = 0;
  if (!server_->bind_to_port(s.host, s.port)) {
    const std::string address = s.host + ":" + std::to_string(s.port);
    if (errno == EADDRINUSE)
      throw std::runtime_error(address +
                               " is already in use (another ombrel-service?). Stop that program, "
                               "or give this one another address with --listen HOST:PORT.");
    throw std::runtime_error("cannot listen on " + address +
                             " (the --listen setting): " + std::strerror(errno ? errno : EINVAL));
  }
  return s.port;
}

void Service::run() {
  server_->listen_after_bind();
  finished_ = true;
}

void Service::wait_until_running() {
  while (!server_->is_running() && !finished_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Service::stop() {
  // Stalled requests end at once, so the server's workers can finish.
  if (app_->faults) app_->faults->clear();
  server_->stop();
}

}  // namespace ombrel
