// The scan's pace: its keys and the moments it gives the chunks.
#include <gtest/gtest.h>

#include <string>

#include "scan/Pace.h"

namespace glimra::scan {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(Pace, KeysDoubleHalveAndRestoreFullSpeedWithinTheBounds) {
  const struct {
    std::uint32_t start;
    std::string keys;
    std::uint32_t after;  // 0: full speed
  } cases[] = {
      {10, "+", 20},
      {10, "++-", 20},
      {10, "-", 5},
      {5, "-", 2},  // halved downwards
      {1, "-", 1},
      {3, "--", 1},
      {0, "-", 1000},
      {0, "--", 500},
      {0, "+", 0},  // full speed is already the fastest
      {1000, "*", 0},
      {0, "-*", 0},
      {500'000, "+", 1'000'000},
      {600'000, "+", 1'000'000},
      {1'000'000, "+", 1'000'000},
      {1'000'000, "-", 500'000},
      {1, "++++++++++++++++++++++", 1'000'000},
  };
  for (const auto& c : cases) {
    Pace pace(c.start);
    for (const char key : c.keys) {
      if (key == '+') pace.faster();
      if (key == '-') pace.slower();
      if (key == '*') pace.fullSpeed();
    }
    EXPECT_EQ(pace.chunksPerSecond(), c.after) << c.start << " then " << c.keys;
    EXPECT_EQ(pace.on(), c.after != 0) << c.start << " then " << c.keys;
  }
}

TEST(Pace, EachChunkWaitsForItsMomentOnAScheduleThatKeepsTheRate) {
  Pace pace(10);  // 100 ms a chunk
  const std::int64_t t0 = 5'000 * kMs;
  EXPECT_EQ(pace.shown(t0), t0 + 100 * kMs);
  // Woken late, or early by a key: the schedule holds all the same.
  EXPECT_EQ(pace.shown(t0 + 103 * kMs), t0 + 200 * kMs);
  EXPECT_EQ(pace.shown(t0 + 120 * kMs), t0 + 300 * kMs);
  // Held up for longer than it may catch up: afresh from there.
  EXPECT_EQ(pace.shown(t0 + 1'000 * kMs), t0 + 1'100 * kMs);
  // A pause or a new pace starts afresh too.
  pace.restart();
  EXPECT_EQ(pace.shown(t0 + 1'150 * kMs), t0 + 1'250 * kMs);
  pace.faster();
  EXPECT_EQ(pace.shown(t0 + 1'160 * kMs), t0 + 1'210 * kMs);
}

TEST(Pace, ShortWaitsAreGatheredIntoOneAndTheRateNeverPassesThePace) {
  // 3 chunks a second: the interval rounds up to 333,333,334 ns.
  Pace third(3);
  EXPECT_EQ(third.shown(0), 333'333'334);
  // 1,000,000 a second: one wait per 1,000 chunks shown in no time.
  Pace fastest(1'000'000);
  int waits = 0;
  std::int64_t moment = 0;
  for (int chunk = 1; chunk <= 10'000; ++chunk) {
    if (const std::int64_t m = fastest.shown(moment); m != 0) {
      ++waits;
      moment = m;
    }
  }
  EXPECT_EQ(waits, 10);
  EXPECT_EQ(moment, 10 * kMs);
  // Full speed never waits.
  Pace full;
  EXPECT_EQ(full.shown(0), 0);
  EXPECT_EQ(full.shown(1), 0);
}

}  // namespace
}  // namespace glimra::scan
