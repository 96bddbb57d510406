// The window's rules outside the bridge: links, the app scheme, automation switches, the
// version, and deep-link reports.

#include "ombrel/shell/window_rules.h"

#include <charconv>

#include "ombrel/core/deeplink.h"
#include "ombrel/shell/origin.h"

namespace ombrel::shell {

namespace {

std::string lower_scheme(std::string_view uri) {
  std::string scheme(uri.substr(0, uri.find(':')));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme;
}

// An empty origin owns nothing, whatever origin_of makes of the address.
bool is_own(std::string_view origin, std::string_view uri) {
  return !origin.empty() && origin_of(uri) == origin;
}

}  // namespace

// A new window for an own page is loaded in the existing one. Web links go outside only after a
// user gesture, so a script opening an https address by itself gets kIgnore, while mailto needs no
// gesture. The schemes about, blob and data are accepted only within the window; as new windows
// they are ignored.
Navigation decide_navigation(std::string_view origin, std::string_view uri, bool new_window,
                             bool user_gesture) {
  const std::string scheme = lower_scheme(uri);
  if (new_window && is_own(origin, uri)) return Navigation::kLoadHere;
  if (!new_window &&
      (is_own(origin, uri) || scheme == "about" || scheme == "blob" || scheme == "data")) {
    return Navigation::kStay;
  }
  if (scheme == "mailto" || ((scheme == "http" || scheme == "https") && user_gesture)) {
    return Navigation::kOpenOutside;
  }
  return Navigation::kIgnore;
}

ServedFile answer_app_scheme(const FileServer& serve, std::string_view uri, std::string_view path) {
  // The origin is compared before the path is used, so another host under the app scheme gets the
  // same 404 as a missing file server.
  if (origin_of(uri) != kAppSchemeOrigin || !serve) {
    return ServedFile{404, "text/plain; charset=utf-8", {}, "Not found"};
  }
  return serve(path);
}

Automation automation_switch(const std::vector<std::string>& argv, bool automation_build) {
  // Only the first argument after the program's name counts; a switch further along is ignored.
  if (!automation_build || argv.size() < 2) return Automation::kOff;
  if (argv[1] == "--automation") return Automation::kSession;
  if (argv[1] == "--automation-single-instance") return Automation::kSessionSingleInstance;
  return Automation::kOff;
}

std::optional<std::array<unsigned, 3>> version_numbers(std::string_view version) {
  std::array<unsigned, 3> numbers{};
  const char* at = version.data();
  const char* end = version.data() + version.size();
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    if (at == end || *at < '0' || *at > '9') return std::nullopt;
    auto [next, ec] = std::from_chars(at, end, numbers[i]);
    // A number too large for unsigned ends up here and makes the whole version invalid.
    if (ec != std::errc{}) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  return numbers;
}

// Records this end and tells whether the page may be loaded again. Ends that are kPageEndsWindowMs
// old or older are forgotten first, and the current one counts: with a limit of 3, the first two
// ends in the window return true and the third false. The times must not run backwards, as the
// oldest is expected in front.
bool PageRestarts::reload_after_end(std::int64_t now_ms) {
  while (!ends_.empty() && now_ms - ends_.front() >= kPageEndsWindowMs) ends_.pop_front();
  ends_.push_back(now_ms);
  return static_cast<int>(ends_.size()) < kPageEndsInARow;
}

std::string page_ended_notice(std::string_view address) {
  // The address is the app's own and is written into an attribute: escape what could end it.
  std::string href;
  // "?a=1&b=2" becomes "?a=1&amp;b=2". An apostrophe may stay, because the attribute is enclosed
  // in double quotes.
  for (char c : address) {
    switch (c) {
      case '&':
        href += "&amp;";
        break;
      case '"':
        href += "&quot;";
        break;
      case '<':
        href += "&lt;";
        break;
      case '>':
        href += "&gt;";
        break;
      default:
        href += c;
    }
  }
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<title>Ombrel</title><style>"
         "body{font:16px/1.5 system-ui,sans-serif;margin:0;display:grid;place-items:center;"
         "min-height:100vh;background:#f6f7f9;color:#1f2328}"
         "main{max-width:28rem;padding:2rem;text-align:center}"
         "a{display:inline-block;margin-top:1rem;padding:.5rem 1rem;border-radius:6px;"
         "background:#1f4fd1;color:#fff;text-decoration:none}"
         "a:focus-visible{outline:3px solid #1f2328;outline-offset:2px}"
         "</style></head><body><main><h1>Ombrel stopped working</h1>"
         "<p>This window's page ended unexpectedly several times in a row.</p><a href=\"" +
         href + "\">Start again</a></main></body></html>";
}

// When the command line holds nothing to report, nobody is called. Otherwise the report is written
// once and passed to the subscribers in the order they joined. It is not kept, so whoever
// subscribes later misses it.
void DeepLinkReports::examine(const std::vector<std::string>& argv) const {
  auto urls = core::examine_command_line(argv, schemes_);
  if (!urls) return;
  const std::string payload = core::write_deep_link_report(*urls);
  for (const auto& subscriber : subscribers_) subscriber(payload);
}

void DeepLinkReports::subscribe(std::function<void(const std::string&)> handler) {
  subscribers_.push_back(std::move(handler));
}

}  // namespace ombrel::shell
