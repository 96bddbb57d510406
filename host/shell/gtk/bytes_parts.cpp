// A large member handed to the page in parts while the command is still reading it (a download's
// body as it arrives): the transfer, the hand-over and the page's own work on the parts overlap,
// instead of following one another for the whole body. The bytes are copied once here, from the
// transfer into the part's memory file; the web process extension reads each part into the page.

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "bytes_message.h"
#include "shell.h"

namespace ombrel::shell {

PartsOutlet::~PartsOutlet() {
  if (map_) munmap(map_, kBytesPartSize);
  if (fd_ >= 0) close(fd_);
  for (const Part& p : ready_) close(p.fd);
  for (const Part& p : sent_) close(p.fd);
}

bool PartsOutlet::open_part() {
  fd_ = memfd_create("ombrel-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd_ < 0) return false;
  if (ftruncate(fd_, static_cast<off_t>(kBytesPartSize)) != 0) return false;
  void* map =
      mmap(nullptr, kBytesPartSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, 0);
  if (map == MAP_FAILED) return false;
  map_ = static_cast<std::uint8_t*>(map);
  filled_ = 0;
  return true;
}

bool PartsOutlet::close_part() {
  munmap(map_, kBytesPartSize);
  map_ = nullptr;
  const Part part{fd_, filled_};
  fd_ = -1;
  if (part.size == 0) {
    close(part.fd);
    return true;
  }
  if ((part.size < kBytesPartSize && ftruncate(part.fd, static_cast<off_t>(part.size)) != 0) ||
      !seal_bytes_file(part.fd)) {
    close(part.fd);
    return false;
  }
  ++parts_;
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(part);
    schedule = !due_;
    due_ = true;
  }
  if (schedule) g_main_context_invoke(nullptr, &PartsOutlet::on_due, this);
  return true;
}

bool PartsOutlet::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!map_ && !open_part()) return false;
    const std::size_t n = std::min(kBytesPartSize - filled_, bytes.size());
    std::memcpy(map_ + filled_, bytes.data(), n);
    filled_ += n;
    bytes.remove_prefix(n);
    if (filled_ == kBytesPartSize && !close_part()) return false;
  }
  return true;
}

std::string PartsOutlet::take_gathered() {
  std::string bytes;
  if (map_) {
    bytes.assign(reinterpret_cast<const char*>(map_), filled_);
    abandon();
  }
  return bytes;
}

bool PartsOutlet::end() {
  return !map_ || close_part();
}

void PartsOutlet::abandon() {
  if (map_) munmap(map_, kBytesPartSize);
  map_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  filled_ = 0;
}

gboolean PartsOutlet::on_due(gpointer self) {
  static_cast<PartsOutlet*>(self)->send_ready();
  return G_SOURCE_REMOVE;
}

// Parts go out in the order they were made; the page takes them in that order.
void PartsOutlet::send_ready() {
  std::deque<Part> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(ready_);
    due_ = false;
  }
  PendingReply* pending = pending_;
  for (const Part& part : ready) {
    sent_.push_back(part);
    if (refused_) continue;  // the member goes as text; the rest is kept for reading back
    GUnixFDList* fds = g_unix_fd_list_new();
    if (g_unix_fd_list_append(fds, part.fd, nullptr) < 0) {
      g_object_unref(fds);
      refused_ = true;
      continue;
    }
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
        kBytesPartMessage, g_variant_new("(st)", id_.c_str(), static_cast<guint64>(part.size)),
        fds);
    g_object_unref(fds);
    ++pending->outstanding;
    webkit_web_view_send_message_to_page(pending->view, message, nullptr, &PartsOutlet::on_sent,
                                         this);
  }
  finish_when_settled(pending);
}

void PartsOutlet::on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<PartsOutlet*>(data);
  GError* error = nullptr;
  WebKitUserMessage* answer =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  bool taken = false;
  if (answer) {
    GVariant* value = webkit_user_message_get_parameters(answer);
    taken = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
            g_variant_get_boolean(value);
    g_object_unref(answer);
  }
  if (error) g_error_free(error);
  if (!taken) self->refused_ = true;
  PendingReply* pending = self->pending_;
  --pending->outstanding;
  finish_when_settled(pending);
}

bool PartsOutlet::idle() {
  std::lock_guard lock(mutex_);
  return !due_ && ready_.empty();
}

std::optional<std::string> PartsOutlet::read_back() const {
  std::size_t total = 0;
  for (const Part& p : sent_) total += p.size;
  std::string bytes;
  bytes.reserve(total);
  for (const Part& p : sent_) {
    void* map = mmap(nullptr, p.size, PROT_READ, MAP_SHARED, p.fd, 0);
    if (map == MAP_FAILED) return std::nullopt;
    bytes.append(static_cast<const char*>(map), p.size);
    munmap(map, p.size);
  }
  return bytes;
}

// Sent without waiting for the page: it arrives before the answer all the same, on the same way.
void PartsOutlet::drop() {
  WebKitUserMessage* message =
      webkit_user_message_new(kBytesDropMessage, g_variant_new("(s)", id_.c_str()));
  webkit_web_view_send_message_to_page(pending_->view, message, nullptr, nullptr, nullptr);
}

}  // namespace ombrel::shell
