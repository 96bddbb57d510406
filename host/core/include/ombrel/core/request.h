// Turning an ApiRequest into the HTTP request that goes to the service.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ombrel/core/records.h"

namespace ombrel::core {

inline constexpr std::string_view kOriginHeaderValue = "app://.";
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/128.0.0.0 Safari/537.36";

// The method upper-cased (ASCII letters only) when it is GET, PUT, POST, PATCH or DELETE.
std::optional<std::string> normalize_method(std::string_view method);

// Whether a service path may be sent at all (leading "/", no "//", "..", "@", "\", "://",
// no ":" before the query string).
bool path_allowed(std::string_view path);

// Resolves an allowed path against the service origin; std::nullopt when the result would leave
// the origin or cannot be formed.
std::optional<std::string> resolve_target(std::string_view service_origin, std::string_view path);

// Keeps "accept" and "content-type" (names lower-cased) whose values hold no control character
// other than tab; a later entry replaces an earlier one of the same name.
HeaderList filter_headers(const HeaderList& headers);

// type "/" subtype with optional parameters, tokens and quoted strings as in RFC 9110.
bool is_media_type(std::string_view text);

// Fresh boundary: four random 64-bit numbers in 16 lower-case hex digits each, joined by "-".
std::string random_boundary();

// The multipart/form-data body of `parts` with the given boundary; std::nullopt when a file's
// data is not valid Base64 or its type is not a media type.
std::optional<std::string> build_multipart_body(std::span<const FormPart> parts,
                                                std::string_view boundary);

// What goes on the wire.
struct PreparedRequest {
  std::string method;               // upper-case
  std::string url;                  // absolute URL at the service origin
  HeaderList headers;               // lower-case names, final values
  std::optional<std::string> body;  // std::nullopt: no body at all
};

// Builds the request; std::nullopt is a refusal ("Request failed.", nothing sent).
std::optional<PreparedRequest> build_request(const ApiRequest& request,
                                             std::string_view service_origin);
// The same for a request whose method was normalised already (`upper_method` is what
// normalize_method gave for `request.method`), so that the command checks it only once.
std::optional<PreparedRequest> build_request(std::string upper_method, const ApiRequest& request,
                                             std::string_view service_origin);

}  // namespace ombrel::core
