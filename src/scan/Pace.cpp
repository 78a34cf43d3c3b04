// The scan's pace.
#include "scan/Pace.h"

#include <algorithm>

namespace glimra::scan {

void Pace::set(std::uint32_t chunksPerSecond) {
  chunksPerSecond_ = std::min(chunksPerSecond, control::kMostChunksPerSecond);
  constexpr std::int64_t kSecond = 1'000'000'000;
  // Rounded up, so that the rate never passes the pace.
  interval_ = on() ? (kSecond + chunksPerSecond_ - 1) / chunksPerSecond_ : 0;
  started_ = false;
}

void Pace::faster() {
  if (on()) set(chunksPerSecond_ * 2);  // at most 2,000,000: no overflow
}

void Pace::slower() {
  set(on() ? std::max<std::uint32_t>(chunksPerSecond_ / 2, 1) : kSlowedFromFullSpeed);
}

std::int64_t Pace::shown(std::int64_t now) {
  if (!started_) {
    started_ = true;
    due_ = now;
  }
  due_ += interval_;
  if (now - due_ > kMostBehind) due_ = now + interval_;
  return due_ - now >= kShortestWait ? due_ : 0;
}

}  // namespace glimra::scan
