/*
 * Reduces a suggested download name to a plain file name and then finds a path for it that is not
 * taken; the name has to be cleaned first, because the second step joins it to the directory as it
 * stands.
 */
#include "ombrel/shell/download_names.h"

namespace ombrel::shell {

std::string safe_download_name(std::string_view suggested) {
  if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
    suggested = suggested.substr(slash + 1);
  }
  std::string name;
  for (char c : suggested) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) continue;
    name += c;
  }
  // With the folders already cut off, "../..a.txt." has become "..a.txt." and ends up as "a.txt".
  // A name of nothing but dots and spaces, or an empty one, becomes "download".
  auto first = name.find_first_not_of(". ");
  if (first == std::string::npos) return "download";
  auto last = name.find_last_not_of(". ");
  name = name.substr(first, last - first + 1);
  // Keep names within the usual 255-byte limit of file systems, cutting at a UTF-8 boundary.
  if (name.size() > 200) {
    std::size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

std::filesystem::path unique_download_path(
    const std::filesystem::path& dir, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  std::filesystem::path candidate = dir / name;
  if (!exists(candidate)) return candidate;
  auto dot = name.rfind('.');
  // "a.tar.gz" is tried next as "a.tar (1).gz". A name whose only dot comes first, such as
  // ".profile", has no extension and gives ".profile (1)".
  std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  std::string ext = (dot == std::string::npos || dot == 0) ? "" : name.substr(dot);
  for (int i = 1; i < 10000; ++i) {
    candidate = dir / (stem + " (" + std::to_string(i) + ")" + ext);
    if (!exists(candidate)) return candidate;
  }
  // An empty path tells the caller that the plain name and all 9999 numbered ones are taken.
  return {};
}

}  // namespace ombrel::shell
