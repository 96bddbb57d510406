/*
 * Runs a complete service inside the test process and talks to it over real HTTPS. A TestServer
 * prepares a folder, seeds the database, binds a port and only then serves from its own thread;
 * its destructor undoes this in reverse. Client requests take their headers from headers() and
 * return through finish(), which keeps the session cookie, so one sign-in carries over to later
 * calls. The SQL helpers borrow connections from the running service's own pool and so see the
 * data it works on.
 */
#include "test_support.hpp"

#include <sodium.h>

#include <codecvt>
#include <locale>
#include <random>

#include "base/util.hpp"
#include "seed/seed.hpp"

namespace ombrel::testing {

namespace fs = std::filesystem;

namespace {
// The process id, a counter and a random number keep parallel runs and several servers in one
// process apart. The TLS files must be in place before a Service is constructed, which fails
// without them.
fs::path fresh_dir() {
  static std::atomic<int> n{0};
  std::random_device rd;
  fs::path dir =
      fs::temp_directory_path() / ("ombrel-service-test-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(n++) + "-" + std::to_string(rd() % 100000));
  fs::remove_all(dir);
  fs::create_directories(dir / "tls");
  fs::copy_file(fs::path(OMBREL_TEST_TLS_DIR) / "server.pem", dir / "tls" / "server.pem");
  fs::copy_file(fs::path(OMBREL_TEST_TLS_DIR) / "server-key.pem", dir / "tls" / "server-key.pem");
  return dir;
}
}  // namespace

TestServer::TestServer(const std::string& seed, const std::function<void(Settings&)>& tweak)
    : dir_(fresh_dir()) {
  // Port 0 lets the system pick a free port. The real one is unknown until bind(), so the public
  // origin is given a fixed value.
  Settings s = parse_settings({"--data-dir", dir_.string(), "--listen", "127.0.0.1:0", "--quiet",
                               "--password-hash", "min", "--demo-password", kPassword, "--threads",
                               "16", "--public-origin", "https://localhost:1"});
  s.seed = seed;
  // Runs after the defaults and the seed are set, so it can override either, and before the
  // Service is built from them.
  if (tweak) tweak(s);
  service_ = std::make_unique<Service>(s);
  {
    // The block returns the connection to the pool before serving begins.
    auto db = service_->app().pool.acquire();
    seed_if_empty(*db, s, s.seed);
  }
  // Binding comes before the thread starts, so `port_` is set by the time a Client asks for it.
  // The constructor returns only once the service is running.
  port_ = service_->bind();
  thread_ = std::thread([this] { service_->run(); });
  service_->wait_until_running();
}

TestServer::~TestServer() {
  // run() has to return and the thread be joined before the service it uses is destroyed, and the
  // folder goes last. The error_code form keeps a failed delete from throwing out of the
  // destructor.
  service_->stop();
  thread_.join();
  service_.reset();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::string TestServer::org(const std::string& slug) {
  auto db = app().pool.acquire();
  auto s = db->query("SELECT id FROM organizations WHERE slug = ?", slug);
  return s.step() ? s.text(0) : "";
}

std::string TestServer::user(const std::string& email) {
  auto db = app().pool.acquire();
  auto s = db->query("SELECT id FROM users WHERE email = ?", email);
  return s.step() ? s.text(0) : "";
}

int64_t TestServer::count(const std::string& sql, const std::string& arg) {
  auto db = app().pool.acquire();
  // An empty `arg` means nothing is bound, so an empty string can't be passed as a value. No row
  // gives -1, which no COUNT(*) yields.
  auto s = arg.empty() ? db->query(sql) : db->query(sql, arg);
  return s.step() ? s.int64(0) : -1;
}

json Reply::data() const {
  return json::parse(body, nullptr, false);
}

std::string Reply::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

Client::Client(TestServer& server)
    : http_(std::make_unique<httplib::SSLClient>("localhost", server.port())) {
  // The server's certificate is checked against the test CA, and for the name "localhost" used
  // above.
  http_->set_ca_cert_path((std::string(OMBREL_TEST_TLS_DIR) + "/ca.pem").c_str());
  http_->enable_server_certificate_verification(true);
  http_->set_keep_alive(true);
  http_->set_read_timeout(60, 0);
}

httplib::Headers Client::headers() const {
  httplib::Headers h = {{"origin", "app://."}};
  if (!cookie.empty()) h.emplace("Cookie", cookie);
  return h;
}

Reply Client::finish(httplib::Result r) {
  Reply out;
  // Without an answer the status stays 0 and the cookie is left alone.
  if (!r) return out;
  out.status = r->status;
  out.body = r->body;
  out.headers = r->headers;
  auto set_cookie = r->get_header_value("Set-Cookie");
  if (!set_cookie.empty()) {
    auto semi = set_cookie.find(';');
    // Only the part before the first semicolon is kept: "a=1; Path=/" becomes "a=1". A pair that
    // ends in its equals sign, as in "a=; Max-Age=0", clears the cookie, as signing out does in a
    // browser.
    std::string pair = set_cookie.substr(0, semi);
    auto eq = pair.find('=');
    if (eq != std::string::npos && eq + 1 == pair.size())
      cookie.clear();  // expired
    else
      cookie = pair;
  }
  return out;
}

int Client::sign_in(const std::string& email, const std::string& password) {
  return post("/api/auth/sign-in/email", json{{"email", email}, {"password", password}}).status;
}

Reply Client::get(const std::string& path) {
  return finish(http_->Get(path.c_str(), headers()));
}

Reply Client::post(const std::string& path, const std::string& body, const std::string& type) {
  return finish(http_->Post(path.c_str(), headers(), body, type.c_str()));
}

Reply Client::patch(const std::string& path, const json& body) {
  return finish(http_->Patch(path.c_str(), headers(), body.dump(), "application/json"));
}

Reply Client::del(const std::string& path) {
  // The case page's label DELETE carries a JSON content type without a body.
  httplib::Headers h = headers();
  h.emplace("Content-Type", "application/json");
  return finish(http_->Delete(path.c_str(), h));
}

Reply Client::send(const std::string& method, const std::string& path, const std::string& body,
                   const std::string& type) {
  if (method == "GET") return get(path);
  if (method == "POST") return post(path, body, type);
  // Sends the text unchanged, where patch() would dump a json value, so a test can send a
  // malformed body. GET and DELETE ignore `body` and `type`, and an unknown method gives status 0.
  if (method == "PATCH") return finish(http_->Patch(path.c_str(), headers(), body, type.c_str()));
  if (method == "DELETE") return del(path);
  return {};
}

std::string url_encode(const std::string& s) {
  std::string out;
  // Unsigned, because isalnum() must not get a negative value and a byte such as 0xC3 has to print
  // as %C3.
  for (unsigned char c : s) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string utf16_slice(const std::string& text, size_t start, size_t end) {
  std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> conv;
  std::u16string u = conv.from_bytes(text);
  // With this check start <= end <= size holds, so substr() can't throw. Offsets count UTF-16
  // units: a character above U+FFFF takes two, so the letter after a leading one is at 2.
  if (end > u.size() || start > end) return "<out of range>";
  return conv.to_bytes(u.substr(start, end - start));
}

}  // namespace ombrel::testing
