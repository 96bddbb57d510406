/*
 * Decides when an idle collection may be asked for: activity arms it, due() opens one question
 * once the quiet and spacing times have passed, and answered() closes it, a busy answer counting
 * as fresh activity.
 */
#include "ombrel/shell/collection.h"

namespace ombrel::shell {

void IdleCollection::activity(std::int64_t now) {
  if (now > last_activity_) last_activity_ = now;
  active_since_ = true;
}

bool IdleCollection::due(std::int64_t now) {
  if (asking_ || !active_since_) return false;
  if (now - last_activity_ < kQuietUs) return false;
  if (now - last_collection_ < kSpacingUs) return false;
  asking_ = true;
  releasing_ = now - last_release_ >= kReleaseSpacingUs;
  return true;
}

void IdleCollection::answered(std::int64_t now, bool busy) {
  if (!asking_) return;
  asking_ = false;
  if (busy) {
    releasing_ = false;
    activity(now);
    return;
  }
  last_collection_ = now;
  if (releasing_) last_release_ = now;
  releasing_ = false;
  active_since_ = false;
}

}  // namespace ombrel::shell
