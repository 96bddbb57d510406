// Turning the service's HTTP response into an ApiResponse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ombrel/core/records.h"

namespace ombrel::core {

// A response as received: header lines in arrival order, names as the service wrote them.
struct RawResponse {
  std::uint16_t status = 0;
  HeaderList headers;
  std::string body;
};

// The host's reason phrase for a status; "" for a code outside its table.
std::string_view status_text(std::uint16_t status);

// Status, status text, filtered and grouped headers, the body's bytes (none for 204 and 304).
ApiResponse to_api_response(RawResponse&& raw);

}  // namespace ombrel::core
