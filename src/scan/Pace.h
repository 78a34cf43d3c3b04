// The scan's pace: at most so many chunks a second, or as fast as the scan goes,
// and the moment each next chunk may be shown.
#pragma once

#include <cstdint>

#include "control/CommandLine.h"

namespace glimra::scan {

class Pace {
 public:
  // What "-" gives at full speed.
  static constexpr std::uint32_t kSlowedFromFullSpeed = 1000;
  // A wait shorter than this is not made: the chunks that fit in it are shown at
  // once and the wait that follows is the longer. Waits that short would cost
  // more than they keep, and the schedule keeps the rate all the same.
  static constexpr std::int64_t kShortestWait = 1'000'000;  // 1 ms
  // A scan held up for longer than this (a slow read, a pause) starts afresh
  // from there: it does not rush to catch up.
  static constexpr std::int64_t kMostBehind = 50'000'000;  // 50 ms

  // chunksPerSecond from 1 to control::kMostChunksPerSecond, or 0 for full speed.
  explicit Pace(std::uint32_t chunksPerSecond = 0) { set(chunksPerSecond); }

  bool on() const { return chunksPerSecond_ != 0; }
  // 0 at full speed.
  std::uint32_t chunksPerSecond() const { return chunksPerSecond_; }

  // The keys: "+" twice as fast (full speed stays), "-" half as fast (from full
  // speed kSlowedFromFullSpeed), "*" full speed. The bounds hold.
  void faster();
  void slower();
  void fullSpeed() { set(0); }

  // A chunk has been shown at now (nanoseconds of a monotonic clock): the moment
  // the next one may be shown, or 0 when it may be shown at once.
  std::int64_t shown(std::int64_t now);

  // The next chunk shown starts the schedule afresh (the scan was held up).
  void restart() { started_ = false; }

 private:
  void set(std::uint32_t chunksPerSecond);

  std::uint32_t chunksPerSecond_ = 0;
  std::int64_t interval_ = 0;  // nanoseconds from one chunk to the next, rounded up
  std::int64_t due_ = 0;       // when the next chunk is due
  bool started_ = false;
};

}  // namespace glimra::scan
