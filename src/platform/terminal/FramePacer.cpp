// The frame pacer's rules.
#include "platform/terminal/FramePacer.h"

#include <algorithm>

namespace glimra::platform {

bool FramePacer::offer(std::int64_t now, bool behind) {
  owed_ = !mayGo(now, behind);
  return !owed_;
}

bool FramePacer::sent(std::int64_t now, std::size_t bytes, bool awaitingKey) {
  nextFrameAt_ = now + static_cast<std::int64_t>(bytes) * 1'000'000'000 / kMostBytesPerSecond;
  if (bytes == 0 || !asking_ || awaitingKey) return false;
  ++awaited_;
  requestUnsent_ = true;
  askedAt_ = now;
  return true;
}

void FramePacer::answered(int count) {
  awaited_ = std::max(0, awaited_ - count);
  // An answer, however late: the terminal answers, and frames wait for it again.
  answering_ = true;
  asking_ = readable_;
}

bool FramePacer::mayGo(std::int64_t now, bool behind) {
  if (behind || now < nextFrameAt_) return false;
  if (!asking_ || awaited_ == 0) return true;
  if (now - askedAt_ < answerWait()) return false;
  // No answer in time: a terminal that has never answered is paced by the budget.
  if (!answering_) asking_ = false;
  return true;
}

std::int64_t FramePacer::nextLook(bool behind) const {
  if (!owed_ || behind) return kNoDeadline;
  const std::int64_t answer = asking_ && awaited_ > 0 ? askedAt_ + answerWait() : nextFrameAt_;
  return std::max(answer, nextFrameAt_);
}

}  // namespace glimra::platform
