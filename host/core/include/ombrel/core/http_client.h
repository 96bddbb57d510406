// The service HTTP client: one per process, shared by every request.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ombrel/core/request.h"
#include "ombrel/core/response.h"

namespace ombrel::core {

// Takes a response's body as it arrives, piece by piece and in order, in place of the response
// holding it. Answering false stops the transfer, which then fails.
using BodySink = std::function<bool(std::string_view piece)>;

struct HttpClientConfig {
  std::string service_origin;     // "https://host[:port]"
  std::string extra_ca_pem_path;  // one more trusted PEM certificate; "" = none
};

// Thread-safe. Holds the in-memory cookie jar (never written to disk), trusts the built-in
// public roots plus the optional extra certificate, follows no redirects, has no time-outs and
// takes proxies from the environment.
class HttpClient {
 public:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const std::string& service_origin() const;

  // Sends the request and reads the whole response; std::nullopt on any failure (name
  // resolution, connection, TLS, a broken or cut-off response). With a sink, the body goes to
  // the sink as it arrives and the response's body stays empty; on a failure the sink may have
  // taken part of it.
  std::optional<RawResponse> send(const PreparedRequest& request, const BodySink& sink = {});

 private:
  std::unique_ptr<Impl> impl_;
};

// Builds the client; returns nullptr when it cannot be built (the program then stops with
// "HTTP client").
std::shared_ptr<HttpClient> make_http_client(const HttpClientConfig& config);

// The build settings: the service origin and the extra certificate of this build.
HttpClientConfig http_client_config_from_build();

}  // namespace ombrel::core
