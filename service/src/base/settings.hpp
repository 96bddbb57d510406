// Every setting of the service, from flags and environment variables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ombrel {

enum class PasswordHashStrength { kMin, kInteractive, kModerate };

struct Settings {
  std::string data_dir;
  std::string host = "127.0.0.1";
  int port = 8443;
  std::string seed = "none";  // "demo", "large" or "none"
  std::string tls_cert;       // default DATA_DIR/tls/server.pem
  std::string tls_key;        // default DATA_DIR/tls/server-key.pem
  // Origin written into password-reset links; default https://localhost:PORT.
  std::string public_origin;

  int64_t session_idle_seconds = 12 * 3600;
  int64_t session_absolute_seconds = 7 * 24 * 3600;
  int signin_max_failures = 5;
  int64_t signin_lockout_seconds = 15 * 60;
  int64_t reset_token_seconds = 60 * 60;
  std::string demo_password = "ombrel-demo";
  PasswordHashStrength hash_strength = PasswordHashStrength::kInteractive;
  bool document_storage = true;
  int64_t max_upload_bytes = 25LL * 1024 * 1024;
  int threads = 64;
  bool log_requests = true;
  // The fault control of the end-to-end tests (http/faults.hpp); only from the flag.
  bool test_faults = false;

  std::string database_path() const { return data_dir + "/casework.db"; }
  std::string documents_dir() const { return data_dir + "/documents"; }
  std::string outbox_path() const { return data_dir + "/outbox/password-reset.txt"; }
};

// The usage text printed by --help.
std::string usage_text();

// Reads environment variables first, then flags (flags win). Throws std::invalid_argument
// with a message naming the bad flag or value.
Settings parse_settings(const std::vector<std::string>& args);

}  // namespace ombrel
