#pragma once
// Registration of the program's URL schemes for the current user (freedesktop.org).

#include <optional>
#include <string>
#include <vector>

namespace ombrel::shell {

// The desktop entry that opens `schemes` with the executable at `executable`.
// nullopt when the path cannot be written in an Exec line (a newline in it).
std::optional<std::string> desktop_entry(const std::string& product_name,
                                         const std::string& executable,
                                         const std::vector<std::string>& schemes);

// Writes $XDG_DATA_HOME/applications/<app_id>.desktop for the running executable and makes it
// the default handler of each scheme. The error text on failure.
std::optional<std::string> register_url_schemes(const std::string& app_id,
                                                const std::string& product_name,
                                                const std::vector<std::string>& schemes);

}  // namespace ombrel::shell
