// Large members of an answer (a document download, say) go to the page as bytes: each in a
// sealed memory file sent to the page's web process, where the web process extension hands the
// bytes to the page before the answer arrives. Which members go this way is the bridge's rule
// (carry_as_bytes); this file only carries them.

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <filesystem>

#include "bytes_message.h"
#include "shell.h"

namespace ombrel::shell {

namespace {

constexpr const char* kWebExtensionFile = "ombrel-web-extension.so";

struct Sent {
  PendingReply* pending;
  std::size_t k;
};

void on_handed_over(GObject* source, GAsyncResult* result, gpointer data) {
  auto* sent = static_cast<Sent*>(data);
  GError* error = nullptr;
  WebKitUserMessage* answer =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (answer) {
    GVariant* taken = webkit_user_message_get_parameters(answer);
    sent->pending->carried[sent->k].delivered =
        taken && g_variant_is_of_type(taken, G_VARIANT_TYPE_BOOLEAN) &&
        g_variant_get_boolean(taken);
    g_object_unref(answer);
  }
  if (error) g_error_free(error);
  PendingReply* pending = sent->pending;
  delete sent;
  --pending->outstanding;
  finish_when_settled(pending);
}

}  // namespace

// The extension lives in "web-extensions" beside the executable. Without it every answer
// travels in the script-message reply.
void load_web_extension(Builder::Impl& impl) {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return;
  std::filesystem::path dir = std::filesystem::path(exe).parent_path() / "web-extensions";
  g_free(exe);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dir / kWebExtensionFile, ec)) return;
  webkit_web_context_set_web_extensions_directory(impl.web_context, dir.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      impl.web_context, g_variant_new_string(impl.context.origin.c_str()));
  impl.bytes_carrier = true;
}

void prepare_carried(PendingReply& pending) {
  if (!pending.answer) return;
  for (std::size_t i = 0; i < pending.answer->members.size(); ++i) {
    ReplyMember& member = pending.answer->members[i];
    if (!member.carried) continue;
    PendingReply::Carried c;
    c.member = i;
    c.fd = bytes_file(member.bytes);
    if (c.fd < 0) {
      send_as_text(member);
      continue;
    }
    pending.carried.push_back(std::move(c));
  }
}

void hand_over_then_reply(Builder::Impl& impl, PendingReply* pending) {
  if (pending->carried.empty()) {
    finish_when_settled(pending);
    return;
  }
  pending->outstanding += pending->carried.size();
  for (std::size_t k = 0; k < pending->carried.size(); ++k) {
    PendingReply::Carried& c = pending->carried[k];
    c.id = "b" + std::to_string(++impl.next_bytes_id);
    const auto size = static_cast<guint64>(pending->answer->members[c.member].bytes.size());
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&c.fd, 1);  // takes the descriptor
    c.fd = -1;
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
        kBytesMessage, g_variant_new("(st)", c.id.c_str(), size), fds);
    g_object_unref(fds);
    webkit_web_view_send_message_to_page(pending->view, message, nullptr, on_handed_over,
                                         new Sent{pending, k});
  }
}

}  // namespace ombrel::shell
