// Bytes handed to the host ahead of a command, kept until the command takes them.

#include <algorithm>
#include <charconv>
#include <random>

#include "ombrel/shell/bridge.h"

namespace ombrel::shell {

namespace {

// 128 random bits in 32 lower-case hexadecimal digits.
std::string fresh_id() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string id;
  id.reserve(32);
  for (int n = 0; n < 4; ++n) {
    const std::uint32_t value = device();
    // Each draw gives eight digits from the highest four bits down, leading zeros included: 0x2a
    // is written "0000002a". That keeps the length at 32, which handover_query insists on.
    for (int shift = 28; shift >= 0; shift -= 4) id.push_back(kHex[(value >> shift) & 15]);
  }
  return id;
}

}  // namespace

HandedBytes::HandedBytes(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

// The caller must hold mutex_. Age counts from the last put or append, and total_ is lowered
// before the erase, while the entry can still be read.
void HandedBytes::drop_stale_locked() {
  const auto now = clock_();
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (now - it->second.at >= kKeep) {
      total_ -= it->second.bytes.size();
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
}

std::optional<std::string> HandedBytes::put(std::string bytes) {
  std::string id = fresh_id();
  std::lock_guard lock(mutex_);
  drop_stale_locked();
  // total_ never exceeds kMaxTotal, so the subtraction cannot wrap, whereas adding the sizes
  // could. When there is no room nothing is stored.
  if (bytes.size() > kMaxTotal - total_) return std::nullopt;
  total_ += bytes.size();
  kept_.insert_or_assign(id, Kept{std::move(bytes), clock_()});
  return id;
}

// Fails for an id that is unknown, taken or stale. When the new part does not fit, the earlier
// parts are dropped too, since an incomplete file is of no use.
bool HandedBytes::append(std::string_view id, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  drop_stale_locked();
  auto it = kept_.find(id);
  if (it == kept_.end()) return false;
  if (bytes.size() > kMaxTotal - total_) {
    total_ -= it->second.bytes.size();
    kept_.erase(it);
    return false;
  }
  it->second.bytes.append(bytes);
  // Restarts the entry's age, so a long upload lasts as long as each gap between parts stays below
  // kKeep.
  it->second.at = clock_();
  total_ += bytes.size();
  return true;
}

// Bytes can be taken once: a second call with the same id gets nullopt.
std::optional<std::string> HandedBytes::take(std::string_view id) {
  std::lock_guard lock(mutex_);
  drop_stale_locked();
  auto it = kept_.find(id);
  if (it == kept_.end()) return std::nullopt;
  std::string bytes = std::move(it->second.bytes);
  // Measured on the local string, because the stored one has been moved from and its size is no
  // longer defined.
  total_ -= bytes.size();
  kept_.erase(it);
  return bytes;
}

// Stale entries still count here until the next put, append or take drops them.
std::size_t HandedBytes::total() const {
  std::lock_guard lock(mutex_);
  return total_;
}

bool is_bytes_handover(std::string_view method, std::string_view path) {
  return method == "POST" && path == kHandOverPath;
}

// Accepts just "?size=N" or "?size=N&to=ID", in that order and with nothing further; a fragment is
// ignored. An empty "to" in the result means a first part.
std::optional<HandOverQuery> handover_query(std::string_view uri) {
  const auto query = uri.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  std::string_view rest = uri.substr(query + 1);
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (!rest.starts_with("size=")) return std::nullopt;
  rest.remove_prefix(5);
  std::string_view to;
  if (const auto amp = rest.find('&'); amp != std::string_view::npos) {
    to = rest.substr(amp + 1);
    rest = rest.substr(0, amp);
    if (!to.starts_with("to=")) return std::nullopt;
    to.remove_prefix(3);
    // The same alphabet as fresh_id, so upper-case digits are refused.
    const bool hex = std::all_of(to.begin(), to.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (to.size() != 32 || !hex) return std::nullopt;
  }
  HandOverQuery parsed;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), parsed.size);
  // The number must fill the whole value: for "12x" parsing stops before the x, and the query is
  // refused.
  if (ec != std::errc{} || end != rest.data() + rest.size() || rest.empty()) return std::nullopt;
  parsed.to = std::string(to);
  return parsed;
}

}  // namespace ombrel::shell
