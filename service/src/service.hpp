// One running service: the data folder, the database, the HTTPS server and its routes.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "http/router.hpp"

namespace ombrel {

class Service {
 public:
  // Prepares the data folder and creates or migrates the database (seeding is the caller's:
  // seed/seed.hpp). Throws std::runtime_error with a clear message when the TLS files are
  // missing or unusable.
  explicit Service(Settings settings);
  ~Service();

  // Binds the listening socket; port 0 picks a free port. Answers the bound port.
  int bind();
  // Serves until stop() is called.
  void run();
  // Waits until run() has started serving (stop() before that point would be missed).
  void wait_until_running();
  void stop();
  App& app() { return *app_; }

 private:
  std::unique_ptr<App> app_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::atomic<bool> finished_{false};
};

}  // namespace ombrel
