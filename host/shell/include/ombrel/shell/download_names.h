#pragma once
// Where a download started by the page is saved.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ombrel::shell {

// A plain file name from the name the page suggested: the last path component, without
// control characters, without leading or trailing dots and spaces; "download" when nothing
// is left.
std::string safe_download_name(std::string_view suggested);

// `dir / name`, or the first of "stem (1).ext", "stem (2).ext", ... for which `exists` is
// false. Empty when no free name was found.
std::filesystem::path unique_download_path(
    const std::filesystem::path& dir, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace ombrel::shell
