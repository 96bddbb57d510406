// An in-process service on a free loopback port with a fresh data folder, and a small
// HTTPS client that keeps the session cookie.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "service.hpp"

namespace ombrel::testing {

using nlohmann::json;

constexpr const char* kPassword = "test-password-1";

class TestServer {
 public:
  // `seed` is "small", "demo" or "none"; `tweak` adjusts settings before start.
  explicit TestServer(const std::string& seed = "small",
                      const std::function<void(Settings&)>& tweak = {});
  ~TestServer();

  int port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_; }
  App& app() { return service_->app(); }
  // Id of the organization with this slug; id of the user with this address.
  std::string org(const std::string& slug);
  std::string user(const std::string& email);
  // Runs one query and answers the first column of the first row as an integer.
  int64_t count(const std::string& sql, const std::string& arg = "");

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
  int port_ = 0;
};

struct Reply {
  int status = 0;  // 0: no answer
  std::string body;
  httplib::Headers headers;
  json data() const;  // parsed body; discarded value when it is not JSON
  std::string header(const std::string& name) const;
};

class Client {
 public:
  explicit Client(TestServer& server);
  // Signs in; answers the status.
  int sign_in(const std::string& email, const std::string& password = kPassword);

  Reply get(const std::string& path);
  Reply post(const std::string& path, const std::string& body,
             const std::string& type = "application/json");
  Reply post(const std::string& path, const json& body) { return post(path, body.dump()); }
  Reply patch(const std::string& path, const json& body);
  Reply del(const std::string& path);
  Reply send(const std::string& method, const std::string& path, const std::string& body,
             const std::string& type);

  std::string cookie;  // "ombrel_session=…" once signed in

 private:
  Reply finish(httplib::Result r);
  httplib::Headers headers() const;
  std::unique_ptr<httplib::SSLClient> http_;
};

// "?organizationId=<id>" helpers.
inline std::string q(const std::string& org) {
  return "?organizationId=" + org;
}

// Percent-encodes everything but unreserved characters.
std::string url_encode(const std::string& s);

// Slices a UTF-8 text by UTF-16 offsets, as the client does.
std::string utf16_slice(const std::string& text, size_t start, size_t end);

}  // namespace ombrel::testing
