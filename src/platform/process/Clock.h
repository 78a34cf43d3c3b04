// The one clock the platform and the scan time things by.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace glimra::platform {

// A time, in nanoseconds of the steady clock, that never comes: the deadline of
// nothing that waits on the clock.
inline constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

// The steady clock's time in nanoseconds, as the keys, the refreshes and the
// scan's pace count it.
inline std::int64_t monotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace glimra::platform
