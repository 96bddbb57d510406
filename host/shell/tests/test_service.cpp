// A tiny HTTPS service for the program tests and the benchmark: answers what the page asks
// through the host, and counts the requests it saw.
//   ombrel_test_service <certificate.pem> <key.pem> <port>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <certificate.pem> <key.pem> <port>\n", argv[0]);
    return 2;
  }
  httplib::SSLServer server(argv[1], argv[2]);
  if (!server.is_valid()) {
    std::fprintf(stderr, "cannot load the certificate or key\n");
    return 1;
  }
  server.set_tcp_nodelay(true);
  // SO_REUSEADDR in place of the library's SO_REUSEPORT: connections this service leaves in
  // TIME-WAIT would otherwise keep the stand-in service (SO_REUSEADDR) from binding the same
  // port for a minute after the program test.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // One line per request on standard output: milliseconds since the epoch, method, path.
  server.set_logger([](const httplib::Request& req, const httplib::Response&) {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    std::printf("%lld %s %s\n", static_cast<long long>(now), req.method.c_str(), req.path.c_str());
    std::fflush(stdout);
  });
  std::atomic<long> served{0};
  const std::string filler(256 * 1024, 'x');

  // Cross-origin reads are allowed, so that only the page's own policy can refuse a fetch.
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
  });
  server.Get("/api/me", [&](const httplib::Request&, httplib::Response& res) {
    ++served;
    res.set_content(R"({"user":{"name":"Test User"}})", "application/json");
  });
  // Nobody is signed in.
  server.Get("/api/auth/get-session", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("null", "application/json");
  });
  server.Get("/count", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::to_string(served.load()), "text/plain");
  });
  // A body of the given size in KiB, e.g. /bytes?kib=1024; "/bytes/download" is the same
  // under a path the host never caches.
  server.Get(R"(/bytes(/download)?)", [&](const httplib::Request& req, httplib::Response& res) {
    ++served;
    long kib = 1;
    try {
      kib = std::stol(req.get_param_value("kib"));
    } catch (...) {
      res.status = 400;
      return;
    }
    if (kib < 0 || kib > 256 * 1024) {
      res.status = 400;
      return;
    }
    const std::size_t size = static_cast<std::size_t>(kib) * 1024;
    if (req.has_param("numbered") || req.has_param("cut")) {
      // Byte o of the body is o % 251, so that a piece out of place shows; with "cut", the
      // connection ends after half of the announced body.
      const bool cut = req.has_param("cut");
      res.set_content_provider(
          size, "application/octet-stream",
          [size, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (cut && offset >= size / 2) return false;
            char piece[65536];
            const std::size_t n = std::min(length, sizeof piece);
            for (std::size_t i = 0; i < n; ++i) piece[i] = static_cast<char>((offset + i) % 251);
            return sink.write(piece, n);
          });
      return;
    }
    // Served from one buffer made at start, so that the figures measure the program rather
    // than this service making and copying large strings.
    res.set_content_provider(size, "application/octet-stream",
                             [&filler](std::size_t, std::size_t length, httplib::DataSink& sink) {
                               return sink.write(filler.data(),
                                                 std::min(length, filler.size()));  // all 'x'
                             });
  });
  int port = std::atoi(argv[3]);
  if (!server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "cannot listen on port %d\n", port);
    return 1;
  }
  std::printf("listening on %d\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
