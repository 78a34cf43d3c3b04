// The scan's input read a chunk a call or a block a call.
#include "scan/ChunkReader.h"

#include <algorithm>

namespace glimra::scan {

void ChunkReader::setUp(support::Handle handle, std::size_t blockSize) {
  handle_ = handle;
  blockSize_ = blockSize;
  // Left uninitialised: only the pages a read fills are ever touched.
  if (blockSize > 0) block_ = std::make_unique_for_overwrite<std::uint8_t[]>(blockSize);
  at_ = stop_ = end_ = block_.get();
}

void ChunkReader::allow(std::uint64_t bytes) {
  stop_ = at_ + std::min<std::uint64_t>(bytes, end_ - at_);
  left_ = bytes - static_cast<std::uint64_t>(stop_ - at_);
}

void ChunkReader::endAfter(std::uint64_t bytes) {
  if (block_ != nullptr) allow(bytes);
}

support::ErrorValue ChunkReader::skip(std::uint64_t count) {
  if (block_ == nullptr) return support::skipFile(*files_, handle_, count);
  const std::uint64_t allowed = static_cast<std::uint64_t>(stop_ - at_) + left_;
  const auto held = static_cast<std::uint64_t>(end_ - at_);
  if (count <= held) {
    at_ += count;
  } else {
    const support::ErrorValue sought = support::skipFile(*files_, handle_, count - held);
    if (sought != 0) return sought;
    at_ = end_ = block_.get();
    ended_ = false;  // a file that grew may hold more there
  }
  allow(allowed - std::min(allowed, count));
  return 0;
}

support::ErrorValue ChunkReader::seekTo(std::uint64_t offset) {
  const support::ErrorValue sought = support::seekFile(*files_, handle_, offset);
  if (sought == 0) {
    at_ = stop_ = end_ = block_.get();
    ended_ = false;
  }
  return sought;
}

support::TransferResult ChunkReader::readOn(std::uint8_t* into, std::uint16_t want) {
  std::size_t moved = 0;
  // As much of the chunk as the block holds up to its stop.
  const auto take = [&] {
    const std::size_t taken = std::min<std::size_t>(want - moved, stop_ - at_);
    std::memcpy(into + moved, at_, taken);
    at_ += taken;
    moved += taken;
  };
  for (;;) {
    take();
    const auto movedSoFar = static_cast<std::uint16_t>(moved);
    if (moved == want) return {want, 0};
    if (ended_ || left_ == 0) return {movedSoFar, support::kShortTransfer};
    // The block is spent (with bytes left to give, stop_ is end_). Only an empty
    // read is the end: a read of a file that stops short of a block may have met
    // a fault, which the next read then reports where it stands, after every
    // byte before it.
    const std::size_t asked = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, left_));
    const platform::Transfer t = files_->read(handle_, block_.get(), asked);
    at_ = stop_ = end_ = block_.get();
    if (t.error > 0) return {0, support::unfinishedTransfer(t).error};
    end_ += t.moved;
    allow(left_);
    if (t.error == platform::kNothingYet) {
      // What the pipe held is taken; the caller waits for the rest.
      take();
      if (moved == want) return {want, 0};
      return {static_cast<std::uint16_t>(moved), support::kNothingYet};
    }
    if (t.moved == 0) ended_ = true;
  }
}

}  // namespace glimra::scan
