// The client against a real HTTPS server on loopback: what actually crosses the wire.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ombrel/core/api.h"
#include "ombrel/core/base64.h"
#include "ombrel/core/http_client.h"
#include "test_server.h"

namespace ombrel::core {
namespace {

using testing::Received;
using testing::test_file;
using testing::TestServer;

// Drives api_request against HTTPS servers on loopback and compares exactly what reached the
// server and what came back. A typical test starts a server, builds a client from that server's
// origin and the test CA, wraps the client in an ApiState, sends requests and then reads the
// server's record of them. Cookies set by one response travel with later requests through the same
// state, so tests that need an empty jar build a new state and client. Where exact bytes matter, a
// raw TLS server replaces the HTTP one, and a small listener plays the proxy.
std::shared_ptr<HttpClient> client_for(const TestServer& server) {
  auto client = make_http_client({server.origin(), test_file("tls/ca.pem")});
  EXPECT_NE(client, nullptr);
  return client;
}

// An error result is recorded as a non-fatal failure and becomes a default ApiResponse, so the
// calling test runs on to its other checks instead of std::get throwing.
ApiResponse expect_response(const ApiResult& result) {
  if (const auto* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << "failed: " << *error;
    return {};
  }
  return std::get<ApiResponse>(result);
}

// One fixed text is expected whatever the cause: a refused request, a cut-off body, a bad
// certificate or no connection. The ASSERT leaves only this helper, so the calling test continues
// after a mismatch.
void expect_failed(const ApiResult& result) {
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), "Request failed.");
}

ApiRequest get(std::string path) {
  return ApiRequest{"GET", std::move(path), {}, {}};
}

// Accept and Content-Type pass through from the request, Origin and User-Agent are replaced by the
// host's own values, and the other names given here are dropped.
TEST(Wire, HeadersKeptAndAdded) {
  TestServer server;
  ApiState state(client_for(server));
  const ApiRequest request{"POST",
                           "/api/auth/sign-in?x=1",
                           {{"Accept", "application/json"},
                            {"Content-Type", "application/json"},
                            {"Authorization", "Bearer stolen"},
                            {"Cookie", "session=forged"},
                            {"Origin", "https://evil.example"},
                            {"User-Agent", "curl"},
                            {"X-Custom", "1"}},
                           ApiBody{ApiBody::Json{"{\"email\":\"a@b.c\"}"}}};
  expect_response(api_request(state, request));
  // Fatal, because the next line indexes the first record.
  ASSERT_EQ(server.request_count(), 1u);
  const Received got = server.received()[0];
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.target, "/api/auth/sign-in?x=1");
  EXPECT_EQ(got.body, "{\"email\":\"a@b.c\"}");
  EXPECT_EQ(got.header("accept"), "application/json");
  EXPECT_EQ(got.header("content-type"), "application/json");
  EXPECT_EQ(got.header("origin"), "app://.");
  EXPECT_EQ(got.header("user-agent"), kUserAgent);
  // The first three names were in the request and must be stripped. The last three were not, so
  // finding one would mean that the client had added it by itself.
  for (const char* name :
       {"authorization", "cookie", "x-custom", "accept-encoding", "expect", "transfer-encoding"}) {
    EXPECT_EQ(got.count(name), 0u) << name;
  }
  // Exactly one of each: a replaced header such as origin must not go out beside the value the
  // request gave.
  for (const char* name : {"accept", "content-type", "origin", "user-agent"}) {
    EXPECT_EQ(got.count(name), 1u) << name;
  }
  // The names go out in lower case, as the host set them.
  for (const std::string& name : got.names()) {
    // The comparison is case-sensitive, so a name sent as "Accept" would fall through and be
    // reported as unexpected.
    if (name == "accept" || name == "content-type" || name == "origin" || name == "user-agent") {
      continue;
    }
    // Host and Content-Length belong to the HTTP exchange itself. The REMOTE_ and LOCAL_ names
    // never cross the wire: httplib's server adds them to the request it has parsed.
    EXPECT_TRUE(name == "Host" || name == "Content-Length" || name == "REMOTE_ADDR" ||
                name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
        << "unexpected header " << name;
  }
}

TEST(Wire, DefaultsWithoutUiHeaders) {
  TestServer server;
  ApiState state(client_for(server));
  expect_response(api_request(state, get("/api/me")));
  // The method is given in lower case and must arrive as DELETE.
  expect_response(api_request(state, ApiRequest{"delete", "/api/x", {}, {}}));
  expect_response(api_request(state, ApiRequest{"PATCH", "/api/y", {}, {}}));
  const auto got = server.received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].header("accept"), "*/*");
  EXPECT_EQ(got[0].count("content-type"), 0u);
  EXPECT_EQ(got[0].count("cookie"), 0u);
  EXPECT_EQ(got[1].method, "DELETE");
  EXPECT_EQ(got[1].count("content-type"), 0u);
  EXPECT_EQ(got[2].method, "PATCH");
  // A PATCH without a body is still sent, with an empty body and no content type made up for it.
  EXPECT_EQ(got[2].body, "");
  EXPECT_EQ(got[2].count("content-type"), 0u);
}

TEST(Wire, CookiesKeptAcrossRequestsAndThreads) {
  TestServer server([](const Received& got, httplib::Response& res) {
    if (got.target == "/api/auth/sign-in") {
      res.set_header("Set-Cookie", "session=s3cr3t; Path=/; Secure; HttpOnly");
      res.set_header("Set-Cookie", "office=o1; Path=/api");
    }
  });
  ApiState state(client_for(server));
  // Sign-in finishes before the threads start, so the jar is already filled when they send.
  const ApiResponse signed_in =
      expect_response(api_request(state, ApiRequest{"POST", "/api/auth/sign-in", {}, {}}));
  std::vector<std::string> cookies;
  // The two Set-Cookie lines must come back as separate entries, in order and unmerged, with their
  // attributes untouched.
  for (const auto& [name, value] : signed_in.headers) {
    if (name == "set-cookie") cookies.push_back(value);
  }
  EXPECT_EQ(cookies, (std::vector<std::string>{"session=s3cr3t; Path=/; Secure; HttpOnly",
                                               "office=o1; Path=/api"}));

  // Any number of requests at once, each on its own thread, all carry the jar's cookies.
  std::vector<std::thread> threads;
  // Atomic because the six threads share it.
  std::atomic<int> failures = 0;
  for (int t = 0; t < 6; ++t) {
    // t is captured by value because the loop changes it while earlier threads are still running.
    // The shared state is captured by reference, which holds because the threads are joined before
    // it goes away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        const auto result =
            api_request(state, ApiRequest{"POST", "/api/n/" + std::to_string(t), {}, {}});
        if (!std::holds_alternative<ApiResponse>(result)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  // nullopt means success. The two requests that follow show that clearing the cache leaves the
  // cookies in place.
  EXPECT_EQ(clear_api_cache(state), std::nullopt);
  expect_response(api_request(state, get("/api/me")));
  expect_response(api_request(state, get("/other")));

  const auto got = server.received();
  // One sign-in, 6 × 4 = 24 from the threads, then /api/me and /other make 27.
  ASSERT_EQ(got.size(), 27u);
  // Index 0 is the sign-in, sent before there were cookies, 1 to 24 are the threads' requests in
  // whatever order they arrived, and 25 is /api/me. Searching for each cookie leaves their order
  // within the header open.
  for (std::size_t i = 1; i < 26; ++i) {
    const std::string cookie = got[i].header("cookie");
    EXPECT_NE(cookie.find("session=s3cr3t"), std::string::npos) << got[i].target;
    EXPECT_NE(cookie.find("office=o1"), std::string::npos) << got[i].target;
  }
  EXPECT_EQ(got[26].header("cookie"), "session=s3cr3t");  // office is only for /api

  // A fresh client (a new start of the program) has an empty jar.
  ApiState fresh(client_for(server));
  expect_response(api_request(fresh, get("/api/me")));
  EXPECT_EQ(server.received().back().count("cookie"), 0u);
}

TEST(Wire, RedirectIsReturnedUnfollowed) {
  TestServer server([](const Received& got, httplib::Response& res) {
    if (got.target == "/api/old") {
      res.status = 302;
      res.set_header("Location", "/api/new");
    }
  });
  ApiState state(client_for(server));
  const ApiResponse r = expect_response(api_request(state, get("/api/old")));
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.statusText, "Found");
  bool has_location = false;
  for (const auto& [name, value] : r.headers) {
    // The value must be the relative path just as the server wrote it, not resolved against the
    // origin.
    if (name == "location") has_location = value == "/api/new";
  }
  EXPECT_TRUE(has_location);
  EXPECT_EQ(server.request_count(), 1u);
}

// The raw server keeps the request head and body as they came, so the multipart framing can be
// compared byte for byte.
TEST(Wire, MultipartBytesOnTheWire) {
  testing::RawTlsServer server([](const testing::RawTlsServer::Exchange&) {
    return std::string("HTTP/1.1 201 Created\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  });
  auto client = make_http_client({server.origin(), test_file("tls/ca.pem")});
  ASSERT_NE(client, nullptr);
  ApiState state(client);
  std::string file(70000, '\0');
  // 7 shares no factor with 256, so any 256 successive bytes take on every value once, NUL, CR and
  // LF included. Index 37, for example, gives 259, which is stored as 3.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  const std::vector<FormPart> parts{
      {FormPart::Field{"caseId", "c-42"}},
      {FormPart::File{"file", "r\xc3\xa9sum\xc3\xa9 \"final\".pdf", "application/pdf",
                      base64_encode(file)}},
  };
  // The JSON content type given here does not fit a form body. It must be replaced by the
  // multipart one, which the search for "application/json" below confirms.
  const ApiRequest request{"POST",
                           "/api/crm/documents?organizationId=o1",
                           {{"content-type", "application/json"}},
                           ApiBody{ApiBody::Form{parts}}};
  const ApiResponse r = expect_response(api_request(state, request));
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.statusText, "Created");
  ASSERT_EQ(server.exchanges().size(), 1u);
  const auto got = server.exchanges()[0];
  EXPECT_EQ(got.head.rfind("POST /api/crm/documents?organizationId=o1 HTTP/1.1\r\n", 0), 0u)
      << got.head;
  // The leading line break ties the match to the start of a header line, and the lower-case name
  // is part of what is checked.
  const std::string prefix = "\r\ncontent-type: multipart/form-data; boundary=";
  const auto at = got.head.find(prefix);
  ASSERT_NE(at, std::string::npos) << got.head;
  // Searching from at + 2 skips the line break that opens the prefix and finds the one that ends
  // this header. With at = 100 and the 46-character prefix the value starts at 146; a line ending
  // at 213 then gives 213 - 100 - 46 = 67 characters.
  const std::string boundary =
      got.head.substr(at + prefix.size(), got.head.find("\r\n", at + 2) - at - prefix.size());
  EXPECT_EQ(boundary.size(), 67u);
  EXPECT_EQ(got.head.find("application/json"), std::string::npos) << got.head;
  EXPECT_EQ(got.head.find("Expect"), std::string::npos) << got.head;
  // The boundary is the one read from the head. The plain field has no Content-Type line, quotes
  // in the file name are escaped with a backslash, its UTF-8 bytes go out unchanged, and the file
  // is sent as raw bytes rather than Base64.
  const std::string expected =
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"caseId\"\r\n\r\nc-42\r\n--" +
      boundary +
      "\r\nContent-Disposition: form-data; name=\"file\"; "
      "filename=\"r\xc3\xa9sum\xc3\xa9 \\\"final\\\".pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n" +
      file + "\r\n--" + boundary + "--\r\n";
  // Compared as a bool, so a mismatch does not print 70,000 binary bytes.
  EXPECT_TRUE(got.body == expected);
  EXPECT_NE(got.head.find("\r\nContent-Length: " + std::to_string(expected.size()) + "\r\n"),
            std::string::npos)
      << got.head;
}

// A 204 has no body by definition, so the five stray bytes must not surface even though
// Content-Length announces them.
TEST(Wire, NoContentWithABodyGivesAnEmptyBody) {
  testing::RawTlsServer server([](const testing::RawTlsServer::Exchange&) {
    return std::string(
        "HTTP/1.1 204 No Content\r\nX-Good: yes\r\nX-Bad: caf\xc3\xa9\r\nX-Good: again\r\n"
        "Content-Length: 5\r\nConnection: close\r\n\r\nstray");
  });
  auto client = make_http_client({server.origin(), test_file("tls/ca.pem")});
  ASSERT_NE(client, nullptr);
  ApiState state(client);
  const ApiResponse r = expect_response(api_request(state, get("/api/notes/1")));
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  // X-Bad is left out because its value is not ASCII. The others keep their order with names in
  // lower case, and the repeated x-good stays as two entries.
  const HeaderList expected{
      {"x-good", "yes"}, {"x-good", "again"}, {"content-length", "5"}, {"connection", "close"}};
  EXPECT_EQ(r.headers, expected);
}

TEST(Wire, ResponseConversion) {
  TestServer server([](const Received& got, httplib::Response& res) {
    if (got.target == "/no-content") {
      res.status = 204;
    } else if (got.target == "/headers") {
      res.set_header("X-Name", "caf\xc3\xa9");
      res.set_header("X-Plain", "ok");
      res.set_content("body", "text/plain");
    } else if (got.target == "/accepted") {
      res.status = 202;
      res.set_content("{}", "application/json");
    } else if (got.target == "/big") {
      std::string big(3 << 20, 'x');
      // Each 4096-byte block starts with its own number, cut to a char, so lost or shifted data
      // would show. The 3 MiB make 768 blocks; block 5 starts at 20480 and must hold 5, with 'x'
      // right after it.
      for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
      res.set_content(big, "application/octet-stream");
    }
  });
  ApiState state(client_for(server));
  const ApiResponse none = expect_response(api_request(state, get("/no-content")));
  EXPECT_EQ(none.status, 204);
  EXPECT_EQ(none.statusText, "No Content");
  EXPECT_EQ(none.body, "");

  const ApiResponse headers = expect_response(api_request(state, get("/headers")));
  bool plain = false;
  for (const auto& [name, value] : headers.headers) {
    // The header with the non-ASCII value is dropped alone; the rest of the response still
    // arrives.
    EXPECT_NE(name, "x-name");
    if (name == "x-plain") plain = value == "ok";
  }
  EXPECT_TRUE(plain);
  EXPECT_EQ(headers.body, "body");

  const ApiResponse accepted = expect_response(api_request(state, get("/accepted")));
  EXPECT_EQ(accepted.status, 202);
  // A 202 is expected to have an empty statusText, unlike the 201, 204 and 302 checked in this
  // suite.
  EXPECT_EQ(accepted.statusText, "");

  const ApiResponse big = expect_response(api_request(state, get("/big")));
  ASSERT_EQ(big.body.size(), 3u << 20);
  EXPECT_EQ(big.body[4096 * 5], 5);
  EXPECT_EQ(big.body[4096 * 5 + 1], 'x');
}

TEST(Wire, CutOffBodyFails) {
  TestServer server([](const Received&, httplib::Response& res) {
    // The first call has offset 0 and writes ten bytes. The next has offset 10 and returns false,
    // which makes httplib end the response short of the promised 1000.
    res.set_content_provider(1000, "text/plain",
                             [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;  // stops after 10 of 1000 bytes
                               sink.write("0123456789", 10);
                               return true;
                             });
  });
  ApiState state(client_for(server));
  expect_failed(api_request(state, get("/api/cut")));
  // The truncated response must not leave an entry behind in the cache.
  EXPECT_EQ(state.cache().size(), 0u);
}

TEST(Wire, RefusedRequestsSendNothing) {
  TestServer server;
  ApiState state(client_for(server));
  // In turn: methods that are not accepted, paths that climb, name another host, lack the leading
  // slash or are empty, and an "@" in the query. In the last two, "YWJj=" is malformed Base64,
  // while "YWJj" decodes to "abc", leaving the type "image" without a subtype as the fault.
  const ApiRequest refused[] = {
      ApiRequest{"HEAD", "/api/me", {}, {}},
      ApiRequest{"OPTIONS", "/api/me", {}, {}},
      ApiRequest{"", "/api/me", {}, {}},
      ApiRequest{"GET", "/api/../admin", {}, {}},
      ApiRequest{"GET", "//evil.example/api", {}, {}},
      ApiRequest{"GET", "api/me", {}, {}},
      ApiRequest{"GET", "", {}, {}},
      ApiRequest{"GET", "/api/search?q=a@b", {}, {}},
      ApiRequest{"POST",
                 "/api/files",
                 {},
                 ApiBody{ApiBody::Form{{{FormPart::File{"f", "a", "", "YWJj="}}}}}},
      ApiRequest{"POST",
                 "/api/files",
                 {},
                 ApiBody{ApiBody::Form{{{FormPart::File{"f", "a", "image", "YWJj"}}}}}},
  };
  for (const ApiRequest& request : refused) expect_failed(api_request(state, request));
  // Zero requests shows that the refusal comes before anything is sent, not from the server's
  // answer.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(Wire, ARequestMeetingTheServersKeepAliveTimeOutIsSentAgainOnAFreshConnection) {
  // The server closes a connection idle for 20 ms; the requests come 18 to 22 ms apart, so some
  // go out on a connection the server is closing at that moment. Each must still be answered,
  // and reach the server once: a request whose sending failed never reached it.
  testing::RawTlsServer server(
      [](const testing::RawTlsServer::Exchange&) {
        // No "Connection: close" here, unlike the other raw responses, so the client may reuse the
        // connection.
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      },
      /*keep_alive_ms=*/20);
  auto client = make_http_client({server.origin(), test_file("tls/ca.pem")});
  ASSERT_NE(client, nullptr);
  ApiState state(client);
  constexpr int kRequests = 200;
  std::vector<std::string> sent;
  for (int i = 0; i < kRequests; ++i) {
    // Reads and changes alike.
    const ApiRequest request{i % 2 ? "POST" : "GET", "/api/r" + std::to_string(i), {}, {}};
    EXPECT_EQ(expect_response(api_request(state, request)).body, "ok") << request.path;
    sent.push_back(request.method + " " + request.path);
    // The pause runs from 18.0 to 21.9 ms in steps of 0.1 ms, and the 200 requests go through that
    // range five times.
    std::this_thread::sleep_for(std::chrono::microseconds(18000 + (i % 40) * 100));
  }
  std::vector<std::string> received;
  for (const auto& exchange : server.exchanges()) {
    // Cuts the request line before the version, leaving for example "GET /api/r0", the same form
    // as the entries in sent.
    received.push_back(exchange.head.substr(0, exchange.head.find(" HTTP/")));
  }
  // Each path is unique and the requests go one at a time, so comparing the whole lists catches a
  // lost, repeated or reordered request.
  EXPECT_EQ(received, sent);
}

TEST(Wire, UntrustedCertificateFails) {
  TestServer server;
  // Only the built-in public roots: the test CA is unknown to them.
  auto client = make_http_client({server.origin(), ""});
  // The client is still built; the missing trust shows only when a request attempts the TLS
  // handshake.
  ASSERT_NE(client, nullptr);
  ApiState state(client);
  expect_failed(api_request(state, get("/api/me")));
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(Wire, NoConnectionFails) {
  // A port held by a socket that does not listen: connections to it are refused, and no other
  // test can take it meanwhile.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at zero, so the kernel picks a free one, and getsockname reads it back.
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
  auto client = make_http_client(
      {"https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), test_file("tls/ca.pem")});
  ASSERT_NE(client, nullptr);
  ApiState state(client);
  expect_failed(api_request(state, get("/api/me")));
  close(holder);
}

TEST(Wire, ClientConfigurationRefusals) {
  const std::string ca = test_file("tls/ca.pem");
  // Nothing needs to listen at these origins, since building a client does not connect.
  EXPECT_NE(make_http_client({"https://localhost:8443", ca}), nullptr);
  EXPECT_NE(make_http_client({"https://casework.example", ""}), nullptr);
  EXPECT_NE(make_http_client({"https://casework.example/", ""}), nullptr);
  // Only a bare https origin passes: a lone trailing slash is accepted above, but a path, user
  // info or query is not. The last two entries keep a good origin and vary the CA path, so an
  // unusable extra CA must fail the build rather than be ignored.
  const HttpClientConfig refused[] = {
      {"http://localhost:8443", ca},
      {"https://localhost:8443/api", ca},
      {"https://user:pw@localhost:8443", ca},
      {"https://localhost:8443?x=1", ca},
      {"localhost:8443", ca},
      {"", ca},
      {"https://localhost:8443", test_file("tls/missing.pem")},
      {"https://localhost:8443", test_file("tls/README")},
  };
  for (const auto& config : refused) {
    EXPECT_EQ(make_http_client(config), nullptr)
        << config.service_origin << " " << config.extra_ca_pem_path;
  }
}

// A listener that records the first line it is sent and closes: stands in for a proxy.
class LineCatcher {
 public:
  // Binds to a port chosen by the kernel and listens before the thread starts. port() is therefore
  // valid at once, and a connection made before the thread reaches accept waits in the queue.
  LineCatcher() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 4);
    thread_ = std::thread([this] {
      const int conn = accept(fd_, nullptr, nullptr);
      // Reached when the listener is shut down before a connection came; line_ then stays empty.
      if (conn < 0) return;
      char buffer[512];
      const ssize_t n = read(conn, buffer, sizeof buffer);
      if (n > 0) {
        const std::string text(buffer, static_cast<std::size_t>(n));
        line_ = text.substr(0, text.find("\r\n"));
      }
      close(conn);
    });
  }
  // The shutdown wakes a thread still blocked in accept, and the join comes before close so that
  // the thread cannot use a descriptor that is already closed.
  ~LineCatcher() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  // Ends the listening, so call it only after the request under test has finished. The join is
  // what makes reading line_ free of a race, and a second call skips it and returns the same text.
  std::string line() {
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    return line_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string line_;
};

TEST(Wire, ProxiesFromTheEnvironmentInEitherCase) {
  for (const char* variable : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY"}) {
    TestServer server;
    LineCatcher proxy;
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    // Set before the client is built and removed only after the request, then cleared so that the
    // next round tests its own variable alone.
    setenv(variable, proxy_url.c_str(), 1);
    ApiState state(client_for(server));
    expect_failed(api_request(state, get("/api/me")));  // the stand-in proxy just hangs up
    unsetenv(variable);
    // For an https origin the proxy is asked only for a tunnel to host and port; the path /api/me
    // does not appear.
    EXPECT_EQ(proxy.line(), "CONNECT localhost:" + std::to_string(server.port()) + " HTTP/1.1")
        << variable;
    // When the proxy hangs up, the client must not fall back to a direct connection.
    EXPECT_EQ(server.request_count(), 0u);
  }
  // NO_PROXY lets the service be reached directly.
  TestServer server;
  LineCatcher proxy;
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
  setenv("HTTPS_PROXY", proxy_url.c_str(), 1);
  // Matches the host name in the service's origin, so the proxy that is also set must be bypassed.
  setenv("NO_PROXY", "localhost", 1);
  ApiState state(client_for(server));
  expect_response(api_request(state, get("/api/me")));
  unsetenv("HTTPS_PROXY");
  unsetenv("NO_PROXY");
  EXPECT_EQ(server.request_count(), 1u);
  // Nobody connected, so line() itself releases the waiting thread and returns the empty text.
  EXPECT_EQ(proxy.line(), "");
}

}  // namespace
}  // namespace ombrel::core
