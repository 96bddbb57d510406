/*
 * Splits URLs into their parts and uses scheme and host to decide what the host does with links it
 * is handed. parse_url is the base: examine_command_line uses it to accept a single link argument,
 * and is_sign_in_link uses it to recognise the link that plan_deep_links turns into an extra
 * action. write_deep_link_report and read_deep_link_report carry a list of links as JSON text.
 * Links travel as text and are parsed again where their parts are needed; no state is kept between
 * calls.
 */
#include "ombrel/core/deeplink.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

namespace ombrel::core {
namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char to_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_special_scheme(std::string_view s) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp",   "file", "http",
                                                               "https", "ws",   "wss"};
  return std::find(kSpecial.begin(), kSpecial.end(), s) != kSpecial.end();
}

// Code points that may not appear in a host at all.
bool is_forbidden_host_char(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Escapes control bytes, DEL and everything above ASCII, byte by byte: "é" in UTF-8 becomes
// "%C3%A9". Spaces and "%" pass unchanged, so an escape already in the text is not encoded twice.
std::string percent_encode_controls(std::string_view in) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : in) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte >= 0x7f) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<std::string> parse_host(std::string_view host, bool special) {
  // A bracketed host is checked for its characters only, not for being a well-formed address. The
  // size test refuses "[]".
  if (!host.empty() && host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    std::string out = "[";
    for (char c : host.substr(1, host.size() - 2)) {
      if (!is_hex(c) && c != ':' && c != '.') return std::nullopt;
      out += to_lower(c);
    }
    return out + "]";
  }
  for (char c : host) {
    if (is_forbidden_host_char(c)) return std::nullopt;
  }
  if (special) {
    if (host.empty()) return std::nullopt;
    std::string out(host);
    std::transform(out.begin(), out.end(), out.begin(), to_lower);
    return out;
  }
  // Hosts of other schemes keep their case and may be empty, so comparing one is case-sensitive.
  return percent_encode_controls(host);
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces are dropped; tabs and newlines anywhere.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  input.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }

  // The first character must be a letter; the scan for the colon can therefore start at 1. Text
  // without a scheme is refused: "docs/a:b" stops at the slash, which is not a colon.
  if (input.empty() || !is_alpha(input[0])) return std::nullopt;
  std::size_t colon = 1;
  while (colon < input.size() &&
         (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' ||
          input[colon] == '-' || input[colon] == '.')) {
    ++colon;
  }
  if (colon >= input.size() || input[colon] != ':') return std::nullopt;

  ParsedUrl url;
  url.scheme = input.substr(0, colon);
  std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(), to_lower);
  const bool special = is_special_scheme(url.scheme);
  // A view into `input`, like the pieces cut from it below; whatever goes into `url` is copied.
  std::string_view rest = std::string_view(input).substr(colon + 1);

  // Fragment and query come off the end first; what is left is authority and path.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    // A "?" with nothing after it gives an empty query, which differs from no query. Since the
    // fragment is already gone, "x:p#a?b" has the fragment "a?b" and no query.
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  // Without an authority, as in "x:abc", host and port stay unset and the whole rest is the path.
  bool has_authority = rest.substr(0, 2) == "//";
  if (special && url.scheme != "file") {
    // Browsers read any run of slashes or backslashes after these schemes as the authority.
    has_authority = true;
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  } else if (has_authority) {
    rest.remove_prefix(2);
  }

  if (has_authority) {
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '/' && !(special && rest[end] == '\\')) ++end;
    std::string_view authority = rest.substr(0, end);
    rest = rest.substr(end);
    // Everything up to the last "@" is user information and is dropped, so "a@b@c" leaves the host
    // "c".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      authority = authority.substr(at + 1);
    }
    std::string_view host_text = authority;
    std::size_t port_colon = std::string_view::npos;
    bool in_brackets = false;
    // Colons inside brackets belong to the address: "[::1]:80" splits before "80". The first colon
    // outside them starts the port, so "a:1:2" is refused because "1:2" is not all digits.
    for (std::size_t i = 0; i < authority.size(); ++i) {
      if (authority[i] == '[') in_brackets = true;
      if (authority[i] == ']') in_brackets = false;
      if (authority[i] == ':' && !in_brackets) {
        port_colon = i;
        break;
      }
    }
    if (port_colon != std::string_view::npos) {
      host_text = authority.substr(0, port_colon);
      std::string_view port = authority.substr(port_colon + 1);
      if (!std::all_of(port.begin(), port.end(), is_digit)) return std::nullopt;
      if (!port.empty()) {
        // Leading zeros are removed: "0080" becomes "80" and "000" becomes "0". The length test
        // comes before std::stoul, so a very long number is refused instead of making it throw. A
        // colon with no digits leaves the port unset.
        std::size_t first = port.find_first_not_of('0');
        std::string_view digits = first == std::string_view::npos ? "0" : port.substr(first);
        if (digits.size() > 5 || std::stoul(std::string(digits)) > 65535) return std::nullopt;
        url.port = std::string(digits);
      }
    }
    auto host = parse_host(host_text, special);
    if (!host) return std::nullopt;
    url.host = std::move(*host);
  }
  // Encoding waits until the parts are separated, so that the delimiters are looked for in the
  // text as given.
  url.path = percent_encode_controls(rest);
  if (url.query) url.query = percent_encode_controls(*url.query);
  if (url.fragment) url.fragment = percent_encode_controls(*url.fragment);
  return url;
}

// Accepts exactly two entries and reads the second, so any further argument means no link.
// `schemes` must be in lower case, because parse_url lowers the scheme it is compared with. The
// argument is returned as it came, not in its parsed form.
std::optional<std::vector<std::string>> examine_command_line(
    const std::vector<std::string>& argv, const std::vector<std::string>& schemes) {
  if (argv.size() != 2) return std::nullopt;
  auto url = parse_url(argv[1]);
  if (!url) return std::nullopt;
  if (std::find(schemes.begin(), schemes.end(), url->scheme) == schemes.end()) return std::nullopt;
  return std::vector<std::string>{argv[1]};
}

std::string write_deep_link_report(const std::vector<std::string>& urls) {
  // Starting from an explicit array makes an empty list "[]"; a default value would be written as
  // "null", which read_deep_link_report refuses.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& url : urls) list.push_back(url);
  // Writes one line. Invalid UTF-8 in a link is replaced by U+FFFD, where the default handler
  // would throw.
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// All or nothing: text that is not JSON, a value that is not an array, or a single item that is
// not a string refuses the whole report. An empty array is valid and gives an empty list.
std::optional<std::vector<std::string>> read_deep_link_report(std::string_view payload) {
  auto value = nlohmann::json::parse(payload, nullptr, false);
  if (value.is_discarded() || !value.is_array()) return std::nullopt;
  std::vector<std::string> urls;
  for (const auto& item : value) {
    if (!item.is_string()) return std::nullopt;
    urls.push_back(item.get<std::string>());
  }
  return urls;
}

// Path, query and port play no part in the decision, and a link that parse_url refuses is simply
// not a sign-in link.
bool is_sign_in_link(std::string_view text) {
  auto url = parse_url(text);
  return url && url->scheme == kDeepLinkScheme && url->host && *url->host == kSignInHost;
}

// Focusing comes first and is planned even for an empty list. Several sign-in links still add just
// one kEmitSignIn.
std::vector<HostAction> plan_deep_links(const std::vector<std::string>& urls) {
  std::vector<HostAction> actions{HostAction::kFocusMainWindow};
  if (std::any_of(urls.begin(), urls.end(),
                  [](const std::string& u) { return is_sign_in_link(u); })) {
    actions.push_back(HostAction::kEmitSignIn);
  }
  return actions;
}

}  // namespace ombrel::core
