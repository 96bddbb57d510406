/*
 * Builds the service configuration in layers: built-in defaults, then environment variables, then
 * command-line flags, then values derived from the result. Variables and flags that take a value
 * go through one function that checks the value and writes the matching field, so both sources
 * obey the same limits. A bad value stops the whole parse with an exception, and the caller gets
 * no half-filled settings. Paths and the public origin are derived last because they depend on the
 * final data directory and port.
 */
#include "base/settings.hpp"

#include <cstdlib>
#include <stdexcept>

namespace ombrel {

// The defaults are written out by hand here, so a change to an initializer in `Settings`, or to an
// option name in `apply`, has to be repeated in this text.
std::string usage_text() {
  return R"(Usage:
  ombrel-service --data-dir DIR [--listen HOST:PORT] [--seed demo|large|none]
                 [--tls-cert FILE --tls-key FILE] [options]
  ombrel-service demo-accounts --data-dir DIR [--table]

Options (environment variable in brackets; flags win):
  --listen HOST:PORT              default 127.0.0.1:8443
  --seed demo|large|none          seed an empty database (default none)
  --tls-cert FILE                 default DIR/tls/server.pem
  --tls-key FILE                  default DIR/tls/server-key.pem
  --public-origin URL             [OMBREL_PUBLIC_ORIGIN] origin of password-reset links,
                                  default https://localhost:PORT
  --session-idle-seconds N        [OMBREL_SESSION_IDLE_SECONDS] default 43200 (12 hours)
  --session-absolute-seconds N    [OMBREL_SESSION_ABSOLUTE_SECONDS] default 604800 (7 days)
  --signin-max-failures N         [OMBREL_SIGNIN_MAX_FAILURES] default 5
  --signin-lockout-seconds N      [OMBREL_SIGNIN_LOCKOUT_SECONDS] default 900
  --reset-token-seconds N         [OMBREL_RESET_TOKEN_SECONDS] default 3600
  --demo-password TEXT            [OMBREL_DEMO_PASSWORD] default "ombrel-demo"
  --password-hash min|interactive|moderate
                                  [OMBREL_PASSWORD_HASH] Argon2id limits, default interactive
  --document-storage on|off       [OMBREL_DOCUMENT_STORAGE] default on
  --max-upload-bytes N            [OMBREL_MAX_UPLOAD_BYTES] default 26214400 (25 MiB)
  --threads N                     [OMBREL_THREADS] worker threads, default 64
  --quiet                         [OMBREL_QUIET=1] no request log
  --test-faults                   the fault control POST/GET/DELETE /__test/faults for
                                  end-to-end tests (never in normal use; no environment variable)
)";
}

namespace {

// Accepts `v` when the number uses up the whole string and lies within `min` and `max`, both
// inclusive. "12h" fails because two of its three characters are used.
int64_t parse_int(const std::string& name, const std::string& v, int64_t min, int64_t max) {
  size_t used = 0;
  long long n = 0;
  try {
    n = std::stoll(v, &used, 10);
  } catch (...) {
    // Text that is no number and a number too large for long long both end here, so they get the
    // same message as a value out of range.
    used = 0;
  }
  if (used == 0 || used != v.size() || n < min || n > max)
    throw std::invalid_argument(name + ": expected a whole number from " + std::to_string(min) +
                                " to " + std::to_string(max) + ", got \"" + v + "\"");
  return n;
}

// The spellings are matched exactly, so "ON" is refused.
bool parse_switch(const std::string& name, const std::string& v) {
  if (v == "on" || v == "1" || v == "true" || v == "yes") return true;
  if (v == "off" || v == "0" || v == "false" || v == "no") return false;
  throw std::invalid_argument(name + ": expected on or off, got \"" + v + "\"");
}

PasswordHashStrength parse_strength(const std::string& name, const std::string& v) {
  if (v == "min") return PasswordHashStrength::kMin;
  if (v == "interactive") return PasswordHashStrength::kInteractive;
  if (v == "moderate") return PasswordHashStrength::kModerate;
  throw std::invalid_argument(name + ": expected min, interactive or moderate, got \"" + v + "\"");
}

// Checks one option and stores it. `key` is the flag name even when the value came from the
// environment; a new option needs a branch here, and a row in the table of `parse_settings` if it
// also has a variable.
void apply(Settings& s, const std::string& key, const std::string& v) {
  if (key == "--data-dir") {
    s.data_dir = v;
  } else if (key == "--listen") {
    // Splits at the last colon because an IPv6 host has colons of its own: "[::1]:8443" gives the
    // host "[::1]" and the port "8443". The brackets then come off, leaving "::1".
    auto colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0)
      throw std::invalid_argument("--listen: expected HOST:PORT, got \"" + v + "\"");
    s.host = v.substr(0, colon);
    if (s.host.size() > 2 && s.host.front() == '[' && s.host.back() == ']')
      s.host = s.host.substr(1, s.host.size() - 2);
    // An empty port, as in "localhost:", is refused because no digits are read.
    s.port = static_cast<int>(parse_int("--listen", v.substr(colon + 1), 0, 65535));
  } else if (key == "--seed") {
    if (v != "demo" && v != "large" && v != "none")
      throw std::invalid_argument("--seed: expected demo, large or none, got \"" + v + "\"");
    s.seed = v;
  } else if (key == "--tls-cert") {
    s.tls_cert = v;
  } else if (key == "--tls-key") {
    s.tls_key = v;
  } else if (key == "--public-origin") {
    // `rfind` with position 0 looks at the start of the string alone, which makes it a prefix
    // test.
    if (v.rfind("https://", 0) != 0 && v.rfind("http://", 0) != 0)
      throw std::invalid_argument("--public-origin: expected an http(s) origin");
    s.public_origin = v;
  } else if (key == "--session-idle-seconds") {
    s.session_idle_seconds = parse_int(key, v, 1, 365LL * 24 * 3600);
  } else if (key == "--session-absolute-seconds") {
    s.session_absolute_seconds = parse_int(key, v, 1, 365LL * 24 * 3600);
  } else if (key == "--signin-max-failures") {
    s.signin_max_failures = static_cast<int>(parse_int(key, v, 1, 1000));
  } else if (key == "--signin-lockout-seconds") {
    s.signin_lockout_seconds = parse_int(key, v, 1, 24 * 3600);
  } else if (key == "--reset-token-seconds") {
    s.reset_token_seconds = parse_int(key, v, 60, 7 * 24 * 3600);
  } else if (key == "--demo-password") {
    if (v.size() < 8) throw std::invalid_argument("--demo-password: at least 8 characters");
    s.demo_password = v;
  } else if (key == "--password-hash") {
    s.hash_strength = parse_strength(key, v);
  } else if (key == "--document-storage") {
    s.document_storage = parse_switch(key, v);
  } else if (key == "--max-upload-bytes") {
    // The upper limit is 4 GiB. The LL suffix matters, as shifting a 32-bit int by 32 is
    // undefined.
    s.max_upload_bytes = parse_int(key, v, 1, 1LL << 32);
  } else if (key == "--threads") {
    // The range check comes before the cast, so narrowing to int loses nothing.
    s.threads = static_cast<int>(parse_int(key, v, 2, 1024));
  } else {
    throw std::invalid_argument("unknown option " + key);
  }
}

}  // namespace

Settings parse_settings(const std::vector<std::string>& args) {
  Settings s;
  struct Env {
    const char* var;
    const char* flag;
  };
  // Maps each variable to the flag whose check it shares. The data directory, listen address, seed
  // and TLS files have no row, so they come from flags alone.
  static const Env envs[] = {
      {"OMBREL_SESSION_IDLE_SECONDS", "--session-idle-seconds"},
      {"OMBREL_SESSION_ABSOLUTE_SECONDS", "--session-absolute-seconds"},
      {"OMBREL_SIGNIN_MAX_FAILURES", "--signin-max-failures"},
      {"OMBREL_SIGNIN_LOCKOUT_SECONDS", "--signin-lockout-seconds"},
      {"OMBREL_RESET_TOKEN_SECONDS", "--reset-token-seconds"},
      {"OMBREL_DEMO_PASSWORD", "--demo-password"},
      {"OMBREL_PASSWORD_HASH", "--password-hash"},
      {"OMBREL_DOCUMENT_STORAGE", "--document-storage"},
      {"OMBREL_MAX_UPLOAD_BYTES", "--max-upload-bytes"},
      {"OMBREL_THREADS", "--threads"},
      {"OMBREL_PUBLIC_ORIGIN", "--public-origin"},
  };
  for (const auto& e : envs) {
    // A variable set to an empty string counts as unset and leaves the default in place.
    if (const char* v = std::getenv(e.var); v && *v) {
      try {
        apply(s, e.flag, v);
      } catch (const std::invalid_argument& err) {
        // Puts the variable name in front, because the inner message speaks of a flag the user may
        // not have typed: "OMBREL_THREADS (--threads: expected ...)".
        throw std::invalid_argument(std::string(e.var) + " (" + err.what() + ")");
      }
    }
  }
  if (const char* q = std::getenv("OMBREL_QUIET"); q && std::string(q) == "1")
    s.log_requests = false;

  for (size_t i = 0; i < args.size(); ++i) {
    std::string key = args[i];
    // Flags without a value are handled before a value is looked for; otherwise they would swallow
    // the next argument. "--quiet=1" does not match here and ends as an unknown option.
    if (key == "--quiet") {
      s.log_requests = false;
      continue;
    }
    if (key == "--test-faults") {
      s.test_faults = true;
      continue;
    }
    std::string value;
    // Splits at the first "=", so the value may hold more of them: "--data-dir=a=b" gives "a=b".
    if (auto eq = key.find('='); key.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = key.substr(eq + 1);
      key = key.substr(0, eq);
    } else {
      if (i + 1 >= args.size()) throw std::invalid_argument(key + ": missing value");
      // Takes the next argument as the value whatever it looks like, and the increment keeps the
      // loop from reading it as a flag. A repeated flag overwrites the earlier value.
      value = args[++i];
    }
    apply(s, key, value);
  }
  // Has to come before the TLS defaults, which are built from this directory.
  if (s.data_dir.empty()) throw std::invalid_argument("--data-dir is required");
  if (s.tls_cert.empty()) s.tls_cert = s.data_dir + "/tls/server.pem";
  if (s.tls_key.empty()) s.tls_key = s.data_dir + "/tls/server-key.pem";
  if (s.public_origin.empty())
    s.public_origin = "https://localhost" + (s.port == 443 ? "" : ":" + std::to_string(s.port));
  while (!s.public_origin.empty() && s.public_origin.back() == '/') s.public_origin.pop_back();
  return s;
}

}  // namespace ombrel
