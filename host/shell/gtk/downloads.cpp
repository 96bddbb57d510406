// Downloads started by the page (documents, the CSV export): saved in the download folder under
// a plain, unused name.

#include <filesystem>

#include "ombrel/shell/download_names.h"
#include "shell.h"

namespace ombrel::shell {

namespace {

// Every path returns TRUE, having either set a destination or cancelled the download.
gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const gchar* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path dir = special ? std::filesystem::path(special)
                                      : std::filesystem::path(g_get_home_dir()) / "Downloads";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto path = unique_download_path(dir, safe_download_name(suggested ? suggested : ""),
                                   [](const std::filesystem::path& p) {
                                     std::error_code e;
                                     // A failed check counts as a taken name, so a path whose
                                     // state is unknown is not treated as free.
                                     return std::filesystem::exists(p, e) || e;
                                   });
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The destination is passed as a file URI, not a plain path. The conversion needs an absolute
  // path and gives null for a relative one, which cancels the download.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // Backs up the name check: a file created under the chosen name after that check makes the
  // download fail instead of being replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void watch_downloads(Builder::Impl& impl) {
  g_signal_connect(impl.web_context, "download-started", G_CALLBACK(on_download_started), &impl);
}

}  // namespace ombrel::shell
