// Making a command's answer ready for the page: where its bytes become Base64.

#include "ombrel/core/base64.h"
#include "ombrel/shell/bridge.h"

namespace ombrel::shell {

// Measured on the encoded length, about four characters for every three bytes: 3,000 bytes count
// as 4,000.
bool carry_as_bytes(std::size_t byte_count) {
  return core::base64_encoded_size(byte_count) >= kBytesCarrierThreshold;
}

Reply prepare_reply(CommandValue value, bool carrier) {
  Reply reply{std::move(value.json), {}};
  reply.members.reserve(value.bytes_members.size());
  for (BytesMember& member : value.bytes_members) {
    ReplyMember out;
    out.name = std::move(member.name);
    if (member.to_outlet) {
      // The bytes already went through the outlet, so this member carries neither text nor bytes.
      out.in_parts = true;
    } else if (carrier && carry_as_bytes(member.bytes.size())) {
      out.bytes = std::move(member.bytes);
      out.carried = true;
    } else {
      out.text = core::base64_encode(member.bytes);
      // Swapping with an empty string releases the buffer, which clear() need not do.
      std::string().swap(member.bytes);
    }
    reply.members.push_back(std::move(out));
  }
  return reply;
}

void send_as_text(ReplyMember& member) {
  // A member already in text form is left as it is.
  if (!member.carried && !member.in_parts) return;
  member.text = core::base64_encode(member.bytes);
  std::string().swap(member.bytes);
  member.carried = false;
  member.in_parts = false;
}

}  // namespace ombrel::shell
