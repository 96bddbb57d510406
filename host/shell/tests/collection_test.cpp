/*
 * Plays scripted days against the scheduler that decides when an idle page should collect its
 * garbage. One parameterised test walks through the steps of a day, reports activity and answers
 * to the scheduler, and compares its reply each time it is asked. Time comes solely from the
 * steps, so a day of many minutes runs at once and the result does not depend on the machine.
 */
#include "ombrel/shell/collection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrel::shell {
namespace {

// One step of a day, at `ms` after the window was made: some activity, the regular
// question with the answer expected (and, when due, whether the collection comes with the memory
// release), or the page's answer (done, or busy with input of its own).
struct Step {
  std::int64_t ms;
  enum { kActivity, kAsk, kDone, kBusy } what;
  // Both expectations matter for kAsk steps alone, and release is compared only where due is true.
  bool due = false;
  bool release = false;
};
struct Day {
  // Also serves as the suffix of the generated test's name, so it must be unique and free of
  // spaces and punctuation.
  std::string name;
  std::vector<Step> steps;
};

// Being constexpr, these short names can serve both in the tables and as case labels in the
// switch.
constexpr auto A = Step::kActivity;
constexpr auto Q = Step::kAsk;
constexpr auto D = Step::kDone;
constexpr auto B = Step::kBusy;

class IdleCollectionDays : public testing::TestWithParam<Day> {};

TEST_P(IdleCollectionDays, AsksOnlyWhenQuietSpacedAndAfterActivity) {
  // Far from zero, so that logic confusing a point in time with the time since the start would
  // give wrong answers.
  constexpr std::int64_t kStart = 5'000'000'000;  // any monotonic origin
  IdleCollection collection(kStart);
  for (const Step& step : GetParam().steps) {
    // Steps are written in milliseconds, while the scheduler is given microseconds.
    const std::int64_t now = kStart + step.ms * 1000;
    switch (step.what) {
      case A:
        collection.activity(now);
        break;
      case Q:
        // A due question counts as put to the page, and later ones are declined until an answer
        // arrives, so leaving out or adding an ask step can change the rest of the day.
        EXPECT_EQ(collection.due(now), step.due) << "asked at " << step.ms << " ms";
        if (step.due) {
          EXPECT_EQ(collection.releasing(), step.release) << "release at " << step.ms << " ms";
        }
        break;
      case D:
      case B:
        collection.answered(now, step.what == B);
        break;
    }
  }
}

// The limits can be read from the neighbouring steps. Quiet lasts 500 ms: activity at 40'000 is
// still too recent at 40'499 and fine at 40'500. Collections are spaced from the answer, so done
// at 41'030 allows the next at 71'030. Releases follow the same pattern with five minutes: done at
// 330'560 still withholds one at 630'559.
INSTANTIATE_TEST_SUITE_P(
    Days, IdleCollectionDays,
    testing::Values(
        Day{"NothingEverHappened", {{29'000, Q}, {31'000, Q}, {600'000, Q}}},
        Day{"NotBeforeHalfAMinuteFromTheStart",
            {{1'000, A}, {5'000, Q}, {29'999, Q}, {30'000, Q, true}}},
        Day{"WaitsForAQuietMoment", {{40'000, A}, {40'200, Q}, {40'499, Q}, {40'500, Q, true}}},
        Day{"ABridgeCommandOrKeyStartsTheQuietMomentAgain",
            {{40'000, A}, {40'400, A}, {40'600, Q}, {40'899, Q}, {40'900, Q, true}}},
        Day{"NotAskedTwiceWhileTheAnswerIsOut",
            {{40'000, A}, {41'000, Q, true}, {42'000, Q}, {43'000, A}, {50'000, Q}}},
        Day{"OnceDoneNotAgainWithoutActivity",
            {{40'000, A}, {41'000, Q, true}, {41'030, D}, {42'000, Q}, {200'000, Q}}},
        Day{"SpacedHalfAMinuteApart",
            {{40'000, A},
             {41'000, Q, true},
             {41'030, D},
             {45'000, A},
             {50'000, Q},
             {71'029, Q},
             {71'030, Q, true}}},
        Day{"ABusyPageIsAskedAgainAfterTheNextQuietMoment",
            {{40'000, A},
             {41'000, Q, true},
             {41'010, B},
             {41'300, Q},
             {41'509, Q},
             {41'510, Q, true},
             {41'540, D},
             {43'000, A},
             {44'000, Q}}},
        Day{"AnAnswerNobodyWaitsForChangesNothing", {{40'000, A}, {40'500, D}, {41'000, Q, true}}},
        Day{"BusyWithoutPauseNeverAsks",
            {{40'000, A}, {40'450, Q}, {40'450, A}, {40'900, Q}, {40'900, A}, {41'350, Q}}},
        Day{"AnOlderActivityTimeDoesNotMoveTheQuietBack",
            {{40'000, A}, {39'000, A}, {41'000, Q, true}}},
        Day{"ReleasesFromFiveMinutesOnAndAtMostEveryFiveMinutes",
            {{299'000, A},
             {299'500, Q, true, false},
             {299'530, D},
             {330'000, A},
             {330'500, Q, true, true},
             {330'560, D},
             {400'000, A},
             {400'500, Q, true, false},
             {400'530, D},
             {630'000, A},
             {630'559, Q, true, false},
             {630'590, D},
             {661'000, A},
             {661'500, Q, true, true}}},
        Day{"ABusyPageLeavesTheReleaseToTheNextCollection",
            {{330'000, A},
             {330'500, Q, true, true},
             {330'510, B},
             {331'010, Q, true, true},
             {331'070, D},
             {370'000, A},
             {370'500, Q, true, false}}}),
    [](const testing::TestParamInfo<Day>& day) { return day.param.name; });

}  // namespace
}  // namespace ombrel::shell
