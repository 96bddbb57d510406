#pragma once
// Sign-in deep link and second launches: the decisions, free of any window system.
//
// The window shell examines command lines and delivers reports; the host acts on the
// HostAction lists computed here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::core {

inline constexpr std::string_view kDeepLinkScheme = "ombrel";
inline constexpr std::string_view kSignInHost = "sign-in";
inline constexpr std::string_view kSignInEvent = "ombrel://sign-in";
inline constexpr std::string_view kMainWindowLabel = "main";

// A URL split into the parts the deep-link rules look at. The scheme is lower case; the host
// is kept as written (absent when the URL has no "//" authority).
struct ParsedUrl {
  std::string scheme;
  std::optional<std::string> host;
  std::optional<std::string> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// Parses an absolute URL the way a browser does for schemes without special handling.
// nullopt: the text is not an absolute URL.
std::optional<ParsedUrl> parse_url(std::string_view text);

// Examines a command line (program path first): exactly one further argument that parses as a
// URL whose scheme is one of `schemes` gives the list holding that URL; anything else nullopt.
std::optional<std::vector<std::string>> examine_command_line(
    const std::vector<std::string>& argv, const std::vector<std::string>& schemes);

// A deep-link report travels as a JSON array of URL strings.
std::string write_deep_link_report(const std::vector<std::string>& urls);
// nullopt: the payload is not a JSON array of strings.
std::optional<std::vector<std::string>> read_deep_link_report(std::string_view payload);

// True for a URL of the ombrel scheme whose host is exactly "sign-in".
bool is_sign_in_link(std::string_view url);

enum class HostAction {
  kFocusMainWindow,  // un-minimise, show and focus the window "main"
  kEmitSignIn,       // send the event "ombrel://sign-in" to the window "main", payload null
};

// What handling one deep-link report does: focus first, whatever the URLs, then at most one
// sign-in event for the first sign-in link.
std::vector<HostAction> plan_deep_links(const std::vector<std::string>& urls);

}  // namespace ombrel::core
