// One running service: the data folder, the database, the HTTPS server and its routes.
#pragma once

#include <memory>
#include <string>

#include "http.hpp"

namespace ombrel {

class Service {
 public:
  // Prepares the data folder, creates or migrates the database and seeds it when asked
  // (seeding only touches an empty database). Throws std::runtime_error with a clear
  // message when the TLS files are missing or unusable.
  explicit Service(Settings settings);
  ~Service();

  // Binds the listening socket; port 0 picks a free port. Answers the bound port.
  int bind();
  // Serves until stop() is called.
  void run();
  void stop();
  App& app() { return *app_; }

 private:
  std::unique_ptr<App> app_;
  std::unique_ptr<httplib::SSLServer> server_;
};

}  // namespace ombrel
