/*
 * Makes the running executable the current user's handler for a list of URL schemes. Its path is
 * quoted into the text of a desktop entry, which is written to the user's applications directory,
 * loaded back from there and set as default for each scheme's MIME type. Each step depends on the
 * one before, so the first failure ends the work and returns its text; an empty optional means
 * success.
 */
#include "scheme_registration.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace ombrel::shell {
namespace {

// One argument of an Exec line: quoted, with the quoting rules of the Exec key, then escaped as
// a desktop-entry string value.
std::string exec_argument(const std::string& arg) {
  // Two passes, because a reader undoes the string escapes first and the Exec quoting second. For
  // /a$b the first pass gives "/a\$b" and the second "/a\\$b"; a backslash in the path ends up as
  // four. A percent sign is doubled so that it isn't read as a field code like %u.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string executable_path() {
  gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  if (!path) return {};
  std::string result(path);
  g_free(path);
  return result;
}

}  // namespace

std::optional<std::string> desktop_entry(const std::string& product_name,
                                         const std::string& executable,
                                         const std::vector<std::string>& schemes) {
  // A line break would end the Exec line early and turn the rest of the path into further lines of
  // the entry.
  if (executable.find_first_of("\n\r") != std::string::npos) return std::nullopt;
  std::string mime;
  for (const auto& scheme : schemes) mime += "x-scheme-handler/" + scheme + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         product_name +
         "\n"
         "Exec=" +
         exec_argument(executable) +
         " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=" +
         mime + "\n";
}

std::optional<std::string> register_url_schemes(const std::string& app_id,
                                                const std::string& product_name,
                                                const std::vector<std::string>& schemes) {
  const std::string executable = executable_path();
  if (executable.empty()) return "cannot find the path of the running program";
  auto entry = desktop_entry(product_name, executable, schemes);
  if (!entry) return "the program's path cannot be written in a desktop entry";

  std::unique_ptr<gchar, decltype(&g_free)> dir(
      g_build_filename(g_get_user_data_dir(), "applications", nullptr), g_free);
  if (g_mkdir_with_parents(dir.get(), 0700) != 0) {
    return std::string("cannot create ") + dir.get();
  }
  const std::string file_name = app_id + ".desktop";
  std::unique_ptr<gchar, decltype(&g_free)> path(
      g_build_filename(dir.get(), file_name.c_str(), nullptr), g_free);
  GError* error = nullptr;
  // Replaces an entry left by an earlier registration, so repeated calls are fine.
  if (!g_file_set_contents(path.get(), entry->c_str(), static_cast<gssize>(entry->size()),
                           &error)) {
    std::string message = error->message;
    g_error_free(error);
    return message;
  }
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.get());
  if (!info) return std::string("cannot read back ") + path.get();
  std::optional<std::string> failure;
  for (const auto& scheme : schemes) {
    const std::string type = "x-scheme-handler/" + scheme;
    // Stops at the first scheme that fails; defaults already set for earlier schemes stay in
    // place.
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &error)) {
      failure = error->message;
      g_error_free(error);
      error = nullptr;
      break;
    }
  }
  g_object_unref(info);
  return failure;
}

}  // namespace ombrel::shell
