// The history of the chunks read.
#include "scan/ChunkHistory.h"

#include <algorithm>
#include <cstring>

namespace glimra::scan {

void ChunkHistory::setUp(std::size_t chunks, std::uint64_t offset) {
  const std::size_t wanted = std::max(chunks, kLeastChunks) + 1;
  if (wanted != capacity_) {
    // Left as the system gives it: its pages are taken only as chunks fill them.
    ring_ = std::make_unique_for_overwrite<ChunkBytes[]>(wanted);
    capacity_ = wanted;
  }
  restart(offset);
}

std::size_t ChunkHistory::copy(std::uint64_t offset, std::span<std::uint8_t> out) const {
  const std::uint64_t end = endOffset();
  if (offset < oldestOffset() || offset >= end) return 0;
  const auto total = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), end - offset));
  std::size_t done = 0;
  while (done < total) {
    const std::uint64_t at = offset + done - firstOffset_;
    const std::uint64_t index = at / kChunkSize;
    const auto within = static_cast<std::size_t>(at % kChunkSize);
    const std::size_t piece = std::min(total - done, kChunkSize - within);
    std::memcpy(out.data() + done, chunk(index).data() + within, piece);
    done += piece;
  }
  return done;
}

}  // namespace glimra::scan
