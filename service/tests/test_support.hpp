// An in-process service on a free loopback port with a fresh data folder, and a small
// HTTPS client that keeps the session cookie.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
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

// A suite sharing one small seeded service: `office_` is Northfield, `other_` Val-des-Pins, and
// every test starts with `client_` signed in as Northfield's admin. A suite derives with itself
// as `Suite`, which gives it a service of its own.
template <class Suite>
class OfficeSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer("small");
    office_ = server_->org("northfield");
    other_ = server_->org("val-des-pins");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    client_ = std::make_unique<Client>(*server_);
    ASSERT_EQ(client_->sign_in("maya.chen@ombrel.test"), 200);
  }
  // The body of a GET that must answer 200.
  json ok(const std::string& path) {
    Reply r = client_->get(path);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return r.data();
  }
  static std::set<std::string> ids(const json& rows) {
    std::set<std::string> out;
    for (const auto& r : rows) out.insert(r["id"].template get<std::string>());
    return out;
  }

  static inline TestServer* server_ = nullptr;
  static inline std::string office_, other_;
  std::unique_ptr<Client> client_;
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
