#pragma once
// The window shell's rules outside the command bridge, apart from any window system: which
// links stay in the window and which leave the program, what the app scheme answers for a
// request, the automation switches, the program's version as numbers, and the portable half of
// the deep-link facility. No GTK, WebKit or GLib here.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel::shell {

// --- Links --------------------------------------------------------------------------------------
enum class Navigation {
  kStay,         // the view goes on loading it
  kLoadHere,     // a page of the app asked for "in a new window": loaded in this window instead
  kOpenOutside,  // handed to the desktop's handler (mail, browser); the view stays where it is
  kIgnore,       // nothing happens
};
// `origin`: the app's own origin. `new_window`: the page asked for a new window
// (window.open, target="_blank"). `user_gesture`: the user followed the link.
// Pages of the app, about:, blob: and data: stay in the view; mailto: goes to the mail handler;
// http(s) goes to the browser only when the user followed the link; anything else is ignored.
// The program keeps its one window.
Navigation decide_navigation(std::string_view origin, std::string_view uri, bool new_window,
                             bool user_gesture);

// --- The app scheme -----------------------------------------------------------------------------
// One file answered to the web view for a path under the app's own origin.
struct ServedFile {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
using FileServer = std::function<ServedFile(std::string_view path)>;

// The host that the app scheme serves: "app://localhost".
inline constexpr std::string_view kAppSchemeOrigin = "app://localhost";
// The answer to an app-scheme request for `uri` with the path `path`: the file server's answer
// for the app's own host, "Not found" (404) for any other host or without a file server.
ServedFile answer_app_scheme(const FileServer& serve, std::string_view uri, std::string_view path);

// --- Automation (WebDriver) ---------------------------------------------------------------------
enum class Automation {
  kOff,
  kSession,                // "--automation": no single instance, sessions run side by side
  kSessionSingleInstance,  // "--automation-single-instance": keeps the single instance
};
// The switch, first argument after the program path. Builds without automation have no switches.
Automation automation_switch(const std::vector<std::string>& argv, bool automation_build);

// "major.minor.micro" as three numbers; nullopt for anything else.
std::optional<std::array<unsigned, 3>> version_numbers(std::string_view version);

// --- A page whose process ended ----------------------------------------------------------------
// The engine runs each page in a process of its own, which can end under the program (a crash,
// the memory limit). The window then loads its page again where it was, unless the page has
// ended kPageEndsInARow times within kPageEndsWindowMs: a page that dies as soon as it loads
// would otherwise be loaded again for ever, and the window shows a notice instead.
class PageRestarts {
 public:
  static constexpr int kPageEndsInARow = 3;
  static constexpr std::int64_t kPageEndsWindowMs = 60'000;
  // Counts an end at `now_ms` (a monotonic clock): true to load the page again, false for the
  // notice.
  bool reload_after_end(std::int64_t now_ms);

 private:
  std::deque<std::int64_t> ends_;
};

// The notice a window shows in place of a page that kept ending: a complete document without
// scripts, with a link that loads `address` (the page that ended) again.
std::string page_ended_notice(std::string_view address);

// --- Deep links ---------------------------------------------------------------------------------
// Examining a command line for a link of a configured scheme and reporting it to the subscribers
// (each report a JSON array of URL strings, delivered synchronously). The registration of the
// schemes with the operating system is the platform's part.
class DeepLinkReports {
 public:
  void set_schemes(std::vector<std::string> schemes) { schemes_ = std::move(schemes); }
  const std::vector<std::string>& schemes() const { return schemes_; }
  void examine(const std::vector<std::string>& argv) const;
  void subscribe(std::function<void(const std::string& payload)> handler);

 private:
  std::vector<std::string> schemes_;
  std::vector<std::function<void(const std::string&)>> subscribers_;
};

}  // namespace ombrel::shell
