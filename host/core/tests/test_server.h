// A local HTTPS server on loopback for the wire tests, with the throwaway test CA of tls/.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ombrel::core::testing {

inline std::string test_file(const std::string& name) {
  return std::string(OMBREL_CORE_TEST_DIR) + "/" + name;
}

// What one request brought to the server.
struct Received {
  std::string method;
  std::string target;  // path and query as sent
  httplib::Headers headers;
  std::string body;
  int remote_port = -1;

  std::size_t count(const std::string& name) const { return headers.count(name); }
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  // Header names exactly as they were written on the wire.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : headers) out.push_back(entry.first);
    return out;
  }
};

class TestServer {
 public:
  using Handler = std::function<void(const Received&, httplib::Response&)>;

  // Every request is recorded, then answered by `handler` (status 200, empty body by default).
  explicit TestServer(Handler handler = {})
      : server_(test_file("tls/server.pem").c_str(), test_file("tls/server-key.pem").c_str()),
        handler_(std::move(handler)) {
    const auto plain = [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, req.body, res);
    };
    const auto with_body = [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
      std::string body;
      reader([&](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
      });
      handle(req, body, res);
    };
    server_.Get(".*", plain);
    server_.Post(".*", with_body);
    server_.Put(".*", with_body);
    server_.Patch(".*", with_body);
    server_.Delete(".*", with_body);
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~TestServer() {
    server_.stop();
    thread_.join();
  }

  std::string origin() const { return "https://localhost:" + std::to_string(port_); }
  int port() const { return port_; }

  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::size_t request_count() const {
    std::lock_guard lock(mutex_);
    return received_.size();
  }

 private:
  void handle(const httplib::Request& req, const std::string& body, httplib::Response& res) {
    Received got{req.method, req.target, req.headers, body, req.remote_port};
    {
      std::lock_guard lock(mutex_);
      received_.push_back(got);
    }
    res.status = 200;
    if (handler_) handler_(got, res);
  }

  httplib::SSLServer server_;
  Handler handler_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
};

}  // namespace ombrel::core::testing

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ombrel::core::testing {

// A bare TLS listener that hands over the exact bytes of each request and writes back the exact
// bytes the test gives: for what a full HTTP server would parse away or refuse to send.
// By default one request per connection, closed after the answer. With `keep_alive_ms` above 0,
// requests are read one after another on a connection, which is closed once it has been idle
// that long (as a server with a keep-alive time-out closes it) or when the client closes it.
class RawTlsServer {
 public:
  struct Exchange {
    std::string head;       // request line and header lines, up to and including the blank line
    std::string body;       // as many bytes as content-length announced
    int on_connection = 1;  // 1 for the first request of its connection, 2 for the next, ...
  };
  using Responder = std::function<std::string(const Exchange&)>;

  explicit RawTlsServer(Responder responder, int keep_alive_ms = 0)
      : responder_(std::move(responder)), keep_alive_ms_(keep_alive_ms) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx_, test_file("tls/server.pem").c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, test_file("tls/server-key.pem").c_str(), SSL_FILETYPE_PEM);
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }

  ~RawTlsServer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
    SSL_CTX_free(ctx_);
  }

  std::string origin() const { return "https://localhost:" + std::to_string(port_); }

  std::vector<Exchange> exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
  }

 private:
  // Reads one request from the connection into `exchange`, `data` holding what was read past
  // the previous one; false when the connection ended first.
  bool read_request(SSL* ssl, int conn, std::string& data, Exchange& exchange) const {
    char buffer[16384];
    std::size_t head_end = std::string::npos;
    std::size_t body_length = 0;
    while (true) {
      if (head_end == std::string::npos) {
        head_end = data.find("\r\n\r\n");
        if (head_end != std::string::npos) {
          head_end += 4;
          exchange.head = data.substr(0, head_end);
          std::string lower = exchange.head;
          for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          const auto at = lower.find("\r\ncontent-length:");
          if (at != std::string::npos) body_length = std::stoul(lower.substr(at + 17));
        }
      }
      if (head_end != std::string::npos && data.size() >= head_end + body_length) break;
      if (keep_alive_ms_ > 0 && data.empty() && SSL_pending(ssl) == 0) {
        pollfd waiting{conn, POLLIN, 0};
        if (poll(&waiting, 1, keep_alive_ms_) == 0) return false;
      }
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    exchange.body = data.substr(head_end, body_length);
    data.erase(0, head_end + body_length);
    return true;
  }

  void serve() {
    while (true) {
      const int conn = accept(fd_, nullptr, nullptr);
      if (conn < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, conn);
      if (SSL_accept(ssl) == 1) {
        std::string data;
        for (int index = 1;; ++index) {
          Exchange exchange;
          exchange.on_connection = index;
          if (!read_request(ssl, conn, data, exchange)) break;
          {
            std::lock_guard lock(mutex_);
            exchanges_.push_back(exchange);
          }
          const std::string answer = responder_(exchange);
          SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
          if (keep_alive_ms_ <= 0) break;
        }
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      close(conn);
    }
  }

  Responder responder_;
  int keep_alive_ms_ = 0;
  SSL_CTX* ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Exchange> exchanges_;
};

}  // namespace ombrel::core::testing
