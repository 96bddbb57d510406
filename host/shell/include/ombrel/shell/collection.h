#pragma once
// When the page's script heap is collected in full, beside the engine's own schedule.
//
// The engine collects the page's garbage on a schedule of its own that lets the web process swell
// by tens of MiB between full collections, and lets the level it falls back to creep up over a
// working day. A full collection of the page's small heap takes a few tens of ms, so the program
// asks for one when the page has been quiet for a moment: no input and no bridge command for half
// a second, at most every half minute, and only after something happened since the last one. The
// page runs it only if it saw no input itself in that half second (input the window never sees,
// such as a WebDriver session's, reaches the page all the same); otherwise its answer counts as
// activity and the question comes again after the next quiet moment.
// At most every five minutes the collection also releases what the engine keeps beside the heap
// (its caches and the compiled script code: see gtk/full_collection.h), which the full collection
// alone leaves: the level the web process fell back to after each collection still crept up. Not
// at every collection: the code thrown away is compiled again as the page runs, and releasing at
// every one left the day's trend higher, not lower (bench/soak).
// No GTK, WebKit or GLib here; times are microseconds of a monotonic clock.

#include <cstdint>

namespace ombrel::shell {

class IdleCollection {
 public:
  static constexpr std::int64_t kQuietUs = 500'000;               // since the last input or command
  static constexpr std::int64_t kSpacingUs = 30'000'000;          // since the last collection
  static constexpr std::int64_t kReleaseSpacingUs = 300'000'000;  // since the last release

  // `now`: when the window was made; the first collection comes a spacing later at the earliest,
  // the first release a release spacing later.
  explicit IdleCollection(std::int64_t now) : last_collection_(now), last_release_(now) {}

  // The user pressed a key, clicked, scrolled or moved the pointer in the window, or the page
  // sent a bridge command.
  void activity(std::int64_t now);

  // Asked a few times a second: whether to ask the page for a collection now. After a true answer
  // nothing is due until the page's answer is in.
  bool due(std::int64_t now);

  // After a true `due`: whether the collection asked for also releases the engine's caches and
  // compiled code. Counts as done once the page answers that it collected.
  bool releasing() const { return releasing_; }

  // The page's answer: `busy` when it had input within the quiet moment and did not collect.
  // Any other answer, or none (its process is gone, say), waits a spacing like a collection.
  void answered(std::int64_t now, bool busy);

 private:
  std::int64_t last_collection_;
  std::int64_t last_activity_ = 0;
  bool active_since_ = false;
  bool asking_ = false;
  std::int64_t last_release_;
  bool releasing_ = false;
};

}  // namespace ombrel::shell
