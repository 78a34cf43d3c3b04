// The one clock the platform and the scan time things by.
#pragma once

#include <chrono>
#include <cstdint>

namespace glimra::platform {

// The steady clock's time in nanoseconds, as the keys, the refreshes and the
// scan's pace count it.
inline std::int64_t monotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace glimra::platform
