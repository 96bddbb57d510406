#include "ombrel/core/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "ombrel/core/build_config.h"
#include "ombrel/core/request.h"

// The public root certificates, embedded at build time (ca_bundle.cpp, generated).
extern "C" const char ombrel_ca_bundle_start[];
extern "C" const char ombrel_ca_bundle_end[];

namespace ombrel::core {
namespace {

// Adds every certificate of a PEM text to the store; the number added, or -1 on a parse error.
int add_pem_certificates(X509_STORE* store, const char* data, std::size_t size) {
  BIO* bio = BIO_new_mem_buf(data, static_cast<int>(size));
  if (bio == nullptr) return -1;
  int added = 0;
  while (true) {
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    if (cert == nullptr) break;
    const int ok = X509_STORE_add_cert(store, cert);
    X509_free(cert);
    if (ok != 1) {
      // A certificate listed twice is not an error.
      const unsigned long err = ERR_peek_last_error();
      if (ERR_GET_REASON(err) != X509_R_CERT_ALREADY_IN_HASH_TABLE) {
        BIO_free(bio);
        return -1;
      }
    }
    ERR_clear_error();
    ++added;
  }
  // The end of the text ends the loop with a "no start line" error; anything else is damage.
  const unsigned long err = ERR_peek_last_error();
  const bool clean_end = err == 0 || ERR_GET_REASON(err) == PEM_R_NO_START_LINE;
  ERR_clear_error();
  BIO_free(bio);
  return clean_end ? added : -1;
}

std::optional<std::string> read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string data;
  char buffer[16384];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!ok) return std::nullopt;
  return data;
}

// Both spellings of a proxy variable; the lower-case one first, as other programs read them.
std::string proxy_variable(const char* lower, const char* upper) {
  if (const char* v = std::getenv(lower); v != nullptr && *v != '\0') return v;
  if (const char* v = std::getenv(upper); v != nullptr && *v != '\0') return v;
  return {};
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

constexpr std::size_t kMaxReserve = std::size_t{256} << 20;

struct Transfer {
  RawResponse response;
  const BodySink* sink = nullptr;  // takes the body in place of response.body
  bool overflow = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    if (line.starts_with("HTTP/")) {
      // A new status line: interim (1xx) responses before it are forgotten.
      transfer->response.headers.clear();
      return length;
    }
    if (line.empty()) return length;
    if (line.front() == ' ' || line.front() == '\t') {
      // Obsolete line folding continues the previous value.
      if (!transfer->response.headers.empty()) {
        auto& value = transfer->response.headers.back().second;
        const auto text = line.substr(line.find_first_not_of(" \t"));
        value.append(" ").append(text);
      }
      return length;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    std::string_view value = line.substr(colon + 1);
    const auto first = value.find_first_not_of(" \t");
    value = first == std::string_view::npos ? std::string_view{} : value.substr(first);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    const std::string_view name = line.substr(0, colon);
    if (name.size() == 14 && strncasecmp(name.data(), "content-length", 14) == 0) {
      // One allocation for the whole body when its length is announced (bounded, so that a
      // false announcement cannot take the memory).
      std::size_t announced = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), announced);
      if (ec == std::errc{} && end == value.data() + value.size() && !transfer->sink) {
        transfer->response.body.reserve(std::min<std::size_t>(announced, kMaxReserve));
      }
    }
    transfer->response.headers.emplace_back(std::string(name), std::string(value));
  } catch (...) {
    transfer->overflow = true;
    return 0;  // aborts the transfer
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  try {
    if (transfer->sink) return (*transfer->sink)(std::string_view(data, length)) ? length : 0;
    transfer->response.body.append(data, length);
  } catch (...) {
    transfer->overflow = true;
    return 0;
  }
  return length;
}

// Whether a transfer failed on a connection kept from an earlier request before any byte of an
// answer arrived: what a client sees when the server closed that connection as it was reused.
bool dropped_before_answer(CURL* h, CURLcode result) {
  if (result != CURLE_SEND_ERROR && result != CURLE_RECV_ERROR && result != CURLE_GOT_NOTHING) {
    return false;
  }
  long connects = -1;
  long header_bytes = -1;
  curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
  curl_easy_getinfo(h, CURLINFO_HEADER_SIZE, &header_bytes);
  return connects == 0 && header_bytes == 0;
}

// Methods that mean the same whether sent once or twice.
bool is_idempotent(const std::string& method) {
  return method == "GET" || method == "PUT" || method == "DELETE";
}

}  // namespace

struct HttpClient::Impl {
  std::string origin;
  X509_STORE* roots = nullptr;
  CURLSH* share = nullptr;
  // One mutex per kind of shared data (cookies, DNS, TLS sessions, the share itself).
  std::mutex share_locks[CURL_LOCK_DATA_LAST];
  // Idle easy handles: each is used by one thread at a time and keeps its own connections,
  // so a worker thread that sends again reuses a warm handle.
  std::mutex pool_mutex;
  std::vector<EasyHandle> pool;

  ~Impl() {
    pool.clear();
    if (share != nullptr) curl_share_cleanup(share);
    if (roots != nullptr) X509_STORE_free(roots);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->share_locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->share_locks[data].unlock();
  }

  // Replaces the TLS context's trust store with the built-in roots (and the extra
  // certificate); the operating system's store is never read.
  static CURLcode install_roots(CURL*, void* ssl_ctx, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (X509_STORE_up_ref(self->roots) != 1) return CURLE_SSL_CERTPROBLEM;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), self->roots);
    return CURLE_OK;
  }

  // The options every request shares.
  bool configure(CURL* h) {
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) {
      if (curl_easy_setopt(h, option, value) != CURLE_OK) ok = false;
    };
    set(CURLOPT_SHARE, share);
    set(CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_TIMEOUT_MS, 0L);
    set(CURLOPT_CONNECTTIMEOUT_MS, LONG_MAX / 2);  // libcurl's own 300 s limit is lifted
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &Impl::install_roots);
    set(CURLOPT_SSL_CTX_DATA, this);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_WRITEFUNCTION, &on_body);
    return ok;
  }

  // An idle handle, or a new one (`fresh` tells which).
  EasyHandle acquire(bool& fresh) {
    {
      std::lock_guard guard(pool_mutex);
      if (!pool.empty()) {
        EasyHandle easy = std::move(pool.back());
        pool.pop_back();
        fresh = false;
        return easy;
      }
    }
    fresh = true;
    return EasyHandle(curl_easy_init());
  }

  void release(EasyHandle easy) {
    std::lock_guard guard(pool_mutex);
    pool.push_back(std::move(easy));
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

const std::string& HttpClient::service_origin() const {
  return impl_->origin;
}

std::optional<RawResponse> HttpClient::send(const PreparedRequest& request, const BodySink& sink) {
  bool fresh = false;
  EasyHandle easy = impl_->acquire(fresh);
  if (!easy) return std::nullopt;
  CURL* h = easy.get();
  // The options that never change are set once per handle; the others are set for every
  // request below. (No curl_easy_reset: libcurl 7.88 loses the cookie file list on a reset
  // without freeing it.)
  if (fresh && !impl_->configure(h)) return std::nullopt;

  std::unique_ptr<curl_slist, HeaderListDeleter> header_list;
  const auto add_header = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(header_list.get(), line.c_str());
    if (next == nullptr) return false;
    (void)header_list.release();
    header_list.reset(next);
    return true;
  };
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    // A value that is empty must be written "name;" or libcurl drops the header.
    if (!add_header(value.empty() ? name + ";" : name + ": " + value)) return std::nullopt;
    if (name == "content-type") has_content_type = true;
  }
  // No "Expect: 100-continue" on large bodies, and no default content type for bodies.
  if (!add_header("Expect:")) return std::nullopt;
  if (!has_content_type && !add_header("Content-Type:")) return std::nullopt;

  const std::string https_proxy = proxy_variable("https_proxy", "HTTPS_PROXY");
  const std::string http_proxy = proxy_variable("http_proxy", "HTTP_PROXY");
  const std::string all_proxy = proxy_variable("all_proxy", "ALL_PROXY");
  const std::string no_proxy = proxy_variable("no_proxy", "NO_PROXY");
  const bool secure = request.url.starts_with("https:");
  std::string proxy = secure ? https_proxy : http_proxy;
  if (proxy.empty()) proxy = all_proxy;

  Transfer transfer;
  if (sink) transfer.sink = &sink;
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) {
    if (curl_easy_setopt(h, option, value) != CURLE_OK) ok = false;
  };
  set(CURLOPT_PROXY, proxy.c_str());
  set(CURLOPT_NOPROXY, no_proxy.c_str());
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_HTTPHEADER, header_list.get());
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_HTTPGET, 1L);  // forgets the previous request's body
  if (request.body) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    set(CURLOPT_POSTFIELDS, request.body->data());
  } else if (request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
    // An empty body, announced with "content-length: 0".
    set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    set(CURLOPT_POSTFIELDS, "");
  }
  const bool custom = request.method != "GET" || request.body;
  set(CURLOPT_CUSTOMREQUEST, custom ? request.method.c_str() : static_cast<const char*>(nullptr));
  if (!ok) return std::nullopt;

  CURLcode result = curl_easy_perform(h);
  if (dropped_before_answer(h, result) &&
      (result == CURLE_SEND_ERROR || is_idempotent(request.method))) {
    // The kept connection was closed by the service as the request went out on it (its idle
    // time-out ended then), so the request goes once more on a new connection: always when it
    // could not be sent whole (the service cannot have acted on it), and for a request that
    // means the same sent twice when the answer is what failed.
    // Nothing of the body came (no header did), so a sink has taken nothing yet.
    transfer = Transfer{};
    if (sink) transfer.sink = &sink;
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    result = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 0L);
  }
  // Nothing set for this request may outlive it on the pooled handle.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(h, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  if (result != CURLE_OK || transfer.overflow) {
    // The page only learns that the request failed; the reason goes to the log. The path is
    // left out: its query can hold what the user searched for.
    std::fprintf(
        stderr, "ombrel: a %s request to the service failed: %s\n", request.method.c_str(),
        transfer.overflow ? "the answer did not fit in memory" : curl_easy_strerror(result));
    impl_->release(std::move(easy));
    return std::nullopt;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  impl_->release(std::move(easy));
  if (status < 100 || status > 999) return std::nullopt;
  transfer.response.status = static_cast<std::uint16_t>(status);
  return std::move(transfer.response);
}

std::shared_ptr<HttpClient> make_http_client(const HttpClientConfig& config) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  auto impl = std::make_unique<HttpClient::Impl>();

  // The origin must be an https origin: scheme, host and optional port only.
  {
    auto target = resolve_target(config.service_origin, "/");
    if (!target || !config.service_origin.starts_with("https://")) return nullptr;
    std::string origin = config.service_origin;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    if (*target != origin + "/") return nullptr;
    impl->origin = std::move(origin);
  }

  impl->roots = X509_STORE_new();
  if (impl->roots == nullptr) return nullptr;
  const std::size_t bundle_size =
      static_cast<std::size_t>(ombrel_ca_bundle_end - ombrel_ca_bundle_start);
  if (add_pem_certificates(impl->roots, ombrel_ca_bundle_start, bundle_size) <= 0) {
    return nullptr;
  }
  if (!config.extra_ca_pem_path.empty()) {
    const auto pem = read_file(config.extra_ca_pem_path);
    if (!pem || add_pem_certificates(impl->roots, pem->data(), pem->size()) <= 0) {
      return nullptr;
    }
  }

  impl->share = curl_share_init();
  if (impl->share == nullptr) return nullptr;
  bool ok =
      curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &HttpClient::Impl::lock) == CURLSHE_OK &&
      curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &HttpClient::Impl::unlock) ==
          CURLSHE_OK &&
      curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get()) == CURLSHE_OK;
  for (const auto data : {CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    ok = ok && curl_share_setopt(impl->share, CURLSHOPT_SHARE, data) == CURLSHE_OK;
  }
  if (!ok) return nullptr;
  return std::make_shared<HttpClient>(std::move(impl));
}

HttpClientConfig http_client_config_from_build() {
  return HttpClientConfig{std::string(build::kServiceOrigin), std::string(build::kExtraCaPath)};
}

}  // namespace ombrel::core
