/*
 * Turns an API request into one ready to send to a given service origin. The method, path, headers
 * and body are handled in turn, and a refused method, path or form makes the result empty, whereas
 * a refused header is merely dropped. The path is checked as text first, then resolved against the
 * origin by libcurl's URL parser, and the outcome must still have that origin. Form parts are
 * encoded into a single buffer under a fresh random boundary, which the content-type header then
 * repeats. Fixed headers are added last, after the caller's have been filtered.
 */
#include "ombrel/core/request.h"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <random>

#include "ombrel/core/base64.h"
#include "prefault.h"

namespace ombrel::core {
namespace {

// Works on ASCII ranges alone, so the process locale cannot change how methods are compared.
char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The characters of an HTTP token, used for both halves of a media type and for its parameters.
bool is_tchar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// RFC 8187 attr-char: sent as is in an extended parameter value; everything else is %XX.
bool is_attr_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '&':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Writes one byte as three characters: 0xE9 gives "%E9", from 14 in the high half and 9 in the
// low.
void append_percent(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kUpperHex[c >> 4]);
  out.push_back(kUpperHex[c & 15]);
}

// A field name that cannot stand plainly inside a quoted parameter: control characters,
// bytes outside ASCII, the double quote and the backslash.
bool name_needs_extended_notation(std::string_view name) {
  for (const char ch : name) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed, and would be
    // taken for control characters.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return true;
  }
  return false;
}

// Takes the name's bytes as UTF-8 without checking them. The name a"b becomes name*=utf-8''a%22b,
// while a plain name, spaces included, is merely quoted. A byte grows to three at most, which the
// size estimate in build_multipart_body counts on.
void append_name_parameter(std::string& out, std::string_view name) {
  if (!name_needs_extended_notation(name)) {
    out.append("name=\"").append(name).push_back('"');
    return;
  }
  out.append("name*=utf-8''");
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_attr_char(c)) {
      out.push_back(ch);
    } else {
      append_percent(out, c);
    }
  }
}

// Backslash and double quote are preceded by a backslash. A carriage return or line feed would
// end the part's header line and let a file name inject headers, so they are sent
// percent-encoded ("%0D", "%0A"), as browsers send them.
void append_filename_parameter(std::string& out, std::string_view filename) {
  // Opens with a separator because it must follow the name parameter on the same header line.
  out.append("; filename=\"");
  for (const char ch : filename) {
    switch (ch) {
      case '\\':
        out.append("\\\\");
        break;
      case '"':
        out.append("\\\"");
        break;
      case '\r':
        out.append("%0D");
        break;
      case '\n':
        out.append("%0A");
        break;
      default:
        out.push_back(ch);
    }
  }
  out.push_back('"');
}

// Bytes that a URL may not hold as they are; the service path is sent with them
// percent-encoded.
bool needs_url_encoding(unsigned char c) {
  // The percent sign is not listed, so an escape already in the path, such as %20, is not encoded
  // twice.
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' ||
         c == '}' || c == '|' || c == '^';
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Gives nullopt when the part is absent as well as on other errors. The text is allocated by
// libcurl and must be released with curl_free, so it is copied into a string first.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return std::nullopt;
  std::string result(value);
  curl_free(value);
  return result;
}

struct Origin {
  std::string scheme, host, port;
};

std::optional<Origin> origin_of(CURLU* url) {
  auto scheme = url_part(url, CURLUPART_SCHEME);
  auto host = url_part(url, CURLUPART_HOST);
  auto port = url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Origin{*scheme, *host, *port};
}

bool has_credentials(CURLU* url) {
  return url_part(url, CURLUPART_USER).has_value() || url_part(url, CURLUPART_PASSWORD).has_value();
}

// Takes what follows "type/subtype". An empty tail is accepted; otherwise the loop consumes one
// semicolon and at most one parameter per turn, and succeeds only at the end of the text.
bool media_type_tail_ok(std::string_view s) {
  // *( OWS ";" OWS [ token "=" ( token / quoted-string ) ] )
  std::size_t i = 0;
  const auto skip_ows = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  const auto token = [&] {
    const std::size_t from = i;
    while (i < s.size() && is_tchar(static_cast<unsigned char>(s[i]))) ++i;
    return i > from;
  };
  while (true) {
    skip_ows();
    if (i == s.size()) return true;
    if (s[i] != ';') return false;
    ++i;
    skip_ows();
    // Empty parameters are allowed, so a doubled or trailing semicolon passes.
    if (i == s.size() || s[i] == ';') continue;
    if (!token()) return false;
    // No space is allowed around the equals sign: in "charset = x" the token stops at the space
    // and the text is refused.
    if (i == s.size() || s[i] != '=') return false;
    ++i;
    if (i < s.size() && s[i] == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"') {
          closed = true;
          ++i;
          break;
        }
        if (c == '\\') {
          // A backslash takes the next byte with it, so an escaped quote does not close the
          // string, and a backslash at the very end is an error.
          if (i + 1 >= s.size()) return false;
          const auto q = static_cast<unsigned char>(s[i + 1]);
          if (!(q == '\t' || (q >= 0x20 && q != 0x7F))) return false;
          i += 2;
          continue;
        }
        // Control characters other than tab are refused, which keeps line breaks out of the header
        // line that will carry this text.
        if (!(c == '\t' || (c >= 0x20 && c != 0x7F))) return false;
        ++i;
      }
      if (!closed) return false;
    } else if (!token()) {
      return false;
    }
  }
}

}  // namespace

// Accepts the five methods in any letter case and returns them in upper case; others, such as
// HEAD, give nullopt.
std::optional<std::string> normalize_method(std::string_view method) {
  std::string upper(method);
  for (char& c : upper) c = ascii_upper(c);
  if (upper == "GET" || upper == "PUT" || upper == "POST" || upper == "PATCH" ||
      upper == "DELETE") {
    return upper;
  }
  return std::nullopt;
}

// The listed sequences are refused anywhere, query included, but a lone colon only before the
// question mark: "/a?t=1:2" passes and "/a:b" does not. Without a question mark, the whole path
// counts as the part before the query.
bool path_allowed(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (const std::string_view bad : {"//", "..", "@", "\\", "://"}) {
    if (path.find(bad) != std::string_view::npos) return false;
  }
  const std::string_view before_query = path.substr(0, path.find('?'));
  return before_query.find(':') == std::string_view::npos;
}

// Returns the full URL for a path, or nullopt if it would leave the service's scheme, host or
// port. Encoding comes first, so "/a b" is resolved as "/a%20b".
std::optional<std::string> resolve_target(std::string_view service_origin, std::string_view path) {
  std::string reference;
  reference.reserve(path.size());
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (needs_url_encoding(c)) {
      append_percent(reference, c);
    } else {
      reference.push_back(ch);
    }
  }

  const UrlHandle base(curl_url());
  const UrlHandle target(curl_url());
  if (!base || !target) return std::nullopt;
  const std::string origin(service_origin);
  if (curl_url_set(base.get(), CURLUPART_URL, origin.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(target.get(), CURLUPART_URL, origin.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  // The handle already holds the origin, so libcurl resolves this reference against it; without
  // the previous step a bare path would have no base.
  if (curl_url_set(target.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  // A fragment is meant for the client and is not part of an HTTP request, so it is removed.
  curl_url_set(target.get(), CURLUPART_FRAGMENT, nullptr, 0);

  const auto want = origin_of(base.get());
  const auto got = origin_of(target.get());
  if (!want || !got || want->scheme != got->scheme || want->host != got->host ||
      want->port != got->port || has_credentials(target.get())) {
    return std::nullopt;
  }
  return url_part(target.get(), CURLUPART_URL);
}

// Keeps accept and content-type, with names in lower case, and at most one entry for each. On
// repeats the last accepted value takes the first one's place: "Accept: a" then "ACCEPT: b" leaves
// a single accept with b.
HeaderList filter_headers(const HeaderList& headers) {
  HeaderList kept;
  for (const auto& [raw_name, value] : headers) {
    std::string name(raw_name);
    for (char& c : name) c = ascii_lower(c);
    if (name != "accept" && name != "content-type") continue;
    bool clean = true;
    for (const char ch : value) {
      const auto c = static_cast<unsigned char>(ch);
      // A line break inside a value would start a new header line. Tab and bytes from 0x80 up are
      // let through.
      if ((c < 0x20 && c != '\t') || c == 0x7F) {
        clean = false;
        break;
      }
    }
    // Skipped before the replacement step, so a refused repeat leaves an earlier accepted value in
    // force.
    if (!clean) continue;
    bool replaced = false;
    for (auto& entry : kept) {
      if (entry.first == name) {
        entry.second = value;
        replaced = true;
      }
    }
    if (!replaced) kept.emplace_back(std::move(name), value);
  }
  return kept;
}

// The whole text must match: in "text/plain; charset=utf-8" the two tokens end at index 10 and the
// rest goes to media_type_tail_ok. A bare "text" fails for want of a slash.
bool is_media_type(std::string_view text) {
  std::size_t i = 0;
  const auto token = [&] {
    const std::size_t from = i;
    while (i < text.size() && is_tchar(static_cast<unsigned char>(text[i]))) ++i;
    return i > from;
  };
  if (!token()) return false;
  if (i == text.size() || text[i] != '/') return false;
  ++i;
  if (!token()) return false;
  return media_type_tail_ok(text.substr(i));
}

// Gives four groups of 16 hex digits joined by three hyphens, 67 characters in all, which is
// within the 70 that multipart allows for a boundary.
std::string random_boundary() {
  // std::random_device reads the kernel's random source here; each boundary is fresh.
  thread_local std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary;
  boundary.reserve(67);
  for (int n = 0; n < 4; ++n) {
    // Each draw supplies 32 bits, so two are joined into 64; shifts from 60 down to 0 then yield
    // 16 digits.
    const std::uint64_t value = (std::uint64_t{device()} << 32) | device();
    if (n > 0) boundary.push_back('-');
    for (int shift = 60; shift >= 0; shift -= 4) boundary.push_back(kHex[(value >> shift) & 15]);
  }
  return boundary;
}

// The boundary must not occur inside a part. The contents are not searched for it, so this rests
// on its randomness. Returns nullopt if any part is unusable, dropping what was built so far.
std::optional<std::string> build_multipart_body(std::span<const FormPart> parts,
                                                std::string_view boundary) {
  std::size_t estimate = boundary.size() + 8;
  for (const FormPart& part : parts) {
    estimate += boundary.size() + 128;
    if (const auto* field = std::get_if<FormPart::Field>(&part.kind)) {
      estimate += field->name.size() * 3 + field->value.size();
    } else {
      const auto& file = std::get<FormPart::File>(part.kind);
      // Four Base64 characters decode to three bytes, so 8 characters count as 6.
      estimate += file.name.size() * 3 + file.filename.size() * 3 + file.type.size() +
                  (file.bytes ? file.bytes->size() : file.data.size() / 4 * 3);
    }
  }
  std::string body;
  // Reserving must precede prefault, which needs the final buffer. A good estimate also spares a
  // reallocation, which would copy the body and lose the pages already mapped.
  body.reserve(estimate);
  prefault(body.data(), body.data() + estimate);
  for (const FormPart& part : parts) {
    body.append("--").append(boundary).append("\r\nContent-Disposition: form-data; ");
    if (const auto* field = std::get_if<FormPart::Field>(&part.kind)) {
      append_name_parameter(body, field->name);
      body.append("\r\n\r\n").append(field->value);
    } else {
      const auto& file = std::get<FormPart::File>(part.kind);
      append_name_parameter(body, file.name);
      append_filename_parameter(body, file.filename);
      if (!file.type.empty()) {
        // The type is written into the part's header block, so it must be well formed. An empty
        // type just omits the line.
        if (!is_media_type(file.type)) return std::nullopt;
        body.append("\r\nContent-Type: ").append(file.type);
      }
      body.append("\r\n\r\n");
      if (file.handed) {
        // Handed over as bytes: there only if the command could take them by their id.
        if (!file.bytes) return std::nullopt;
        body.append(*file.bytes);
      } else if (!base64_decode_append(file.data, body)) {
        return std::nullopt;
      }
    }
    body.append("\r\n");
  }
  // The two extra hyphens mark the end of the body. With no parts, this line is the entire body.
  body.append("--").append(boundary).append("--\r\n");
  return body;
}

std::optional<PreparedRequest> build_request(const ApiRequest& request,
                                             std::string_view service_origin) {
  auto method = normalize_method(request.method);
  if (!method) return std::nullopt;
  return build_request(std::move(*method), request, service_origin);
}

// Expects a method already normalised, as the other overload passes it; it is not checked again
// here.
std::optional<PreparedRequest> build_request(std::string upper_method, const ApiRequest& request,
                                             std::string_view service_origin) {
  PreparedRequest prepared;
  prepared.method = std::move(upper_method);
  if (!path_allowed(request.path)) return std::nullopt;
  auto url = resolve_target(service_origin, request.path);
  if (!url) return std::nullopt;
  prepared.url = std::move(*url);

  HeaderList headers = filter_headers(request.headers);
  // Compares names exactly, so ask in lower case, as filter_headers stores them. It refers to
  // headers itself and sees later changes, so it must not be used once they are moved out.
  const auto has = [&](std::string_view name) {
    for (const auto& entry : headers) {
      if (entry.first == name) return true;
    }
    return false;
  };

  if (request.body) {
    if (const auto* json = std::get_if<ApiBody::Json>(&request.body->kind)) {
      // For JSON the caller's own content type wins; the default fills a gap.
      if (!has("content-type")) headers.emplace_back("content-type", "application/json");
      prepared.body = json->text;
    } else {
      const auto& form = std::get<ApiBody::Form>(request.body->kind);
      // A caller's content type could not name the boundary generated below, and the receiver
      // would fail to split the parts, so it is replaced.
      std::erase_if(headers, [](const auto& entry) { return entry.first == "content-type"; });
      const std::string boundary = random_boundary();
      auto body = build_multipart_body(form.parts, boundary);
      if (!body) return std::nullopt;
      prepared.body = std::move(*body);
      headers.emplace_back("content-type", "multipart/form-data; boundary=" + boundary);
    }
  }
  if (!has("accept")) headers.emplace(headers.begin(), "accept", "*/*");
  // These two need no check for duplicates, because filter_headers lets neither name through from
  // the caller.
  headers.emplace_back("origin", std::string(kOriginHeaderValue));
  headers.emplace_back("user-agent", std::string(kUserAgent));
  prepared.headers = std::move(headers);
  return prepared;
}

}  // namespace ombrel::core
