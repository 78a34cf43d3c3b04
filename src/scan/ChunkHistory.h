// The history: the bytes of the latest chunks read, from any input, each with its
// offset in the file, kept in a ring that the scan reads each chunk straight into.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "scan/LineRoutine.h"

namespace glimra::scan {

// The 80 bytes of one chunk, a short last chunk padded with blanks.
using ChunkBytes = std::array<std::uint8_t, kChunkSize>;

// The chunks of one run of the scan, in file order from the offset it started at,
// counted from 0 there. The latest chunks are kept: at least the number asked for,
// and one more, so that even the oldest of those has the chunk before it, whose
// left context its text line needs. Reading a chunk into the ring costs no copy:
// the slot of the next chunk is handed out, and adding it only counts it.
class ChunkHistory {
 public:
  // The fewest chunks kept, whatever is asked: 320 KiB.
  static constexpr std::size_t kLeastChunks = 4096;

  // The chunks that hold bytes bytes wherever they start: a partial chunk at either end.
  static constexpr std::size_t chunksFor(std::uint64_t bytes) {
    return static_cast<std::size_t>((bytes + kChunkSize - 1) / kChunkSize) + 1;
  }

  // Keeps at least chunks chunks (kLeastChunks at the fewest) from now on; the
  // history starts again at offset.
  void setUp(std::size_t chunks, std::uint64_t offset);

  // The history starts again at offset: the chunks kept so far are dropped.
  void restart(std::uint64_t offset) {
    firstOffset_ = offset;
    count_ = 0;
    next_ = 0;
    lastLength_ = kChunkSize;
  }

  // The slot the next chunk is read into.
  ChunkBytes& next() { return ring_[next_]; }
  // The chunk read into next() is whole: it is kept.
  void add() {
    if (++next_ == capacity_) [[unlikely]]
      next_ = 0;
    ++count_;
  }
  // The chunk read into next() is the last, length bytes of it (0 to 80): kept,
  // and no chunk follows it.
  void addLast(std::size_t length) {
    lastLength_ = length;
    add();
  }

  // How many chunks were added since the start: the index the next one gets.
  std::uint64_t count() const { return count_; }
  // The index of the oldest chunk kept (count() when none is).
  std::uint64_t oldest() const { return count_ > capacity_ ? count_ - capacity_ : 0; }
  // The oldest chunk whose rows can be put again exactly: the one before it is kept
  // too, or it is the first.
  std::uint64_t oldestShowable() const { return count_ > capacity_ ? oldest() + 1 : 0; }
  bool kept(std::uint64_t index) const { return index >= oldest() && index < count_; }

  // A kept chunk, its offset in the file and its length (less than 80 for a short last one).
  const ChunkBytes& chunk(std::uint64_t index) const {
    return ring_[static_cast<std::size_t>(index % capacity_)];
  }
  std::uint64_t offsetOf(std::uint64_t index) const { return firstOffset_ + index * kChunkSize; }
  std::size_t lengthOf(std::uint64_t index) const {
    return index + 1 == count_ ? lastLength_ : kChunkSize;
  }

  // The offsets of the bytes kept: from the oldest kept to past the latest.
  std::uint64_t oldestOffset() const { return offsetOf(oldest()); }
  std::uint64_t endOffset() const {
    return count_ == 0 ? firstOffset_ : offsetOf(count_ - 1) + lengthOf(count_ - 1);
  }

  // Copies the kept bytes from offset on into out, as many as are kept and fit;
  // gives how many (0 when the byte at offset is not kept).
  std::size_t copy(std::uint64_t offset, std::span<std::uint8_t> out) const;

  std::size_t capacity() const { return capacity_; }

 private:
  std::size_t next_ = 0;  // the slot of the next chunk
  std::uint64_t count_ = 0;
  std::size_t capacity_ = 0;
  std::uint64_t firstOffset_ = 0;
  std::size_t lastLength_ = kChunkSize;
  std::unique_ptr<ChunkBytes[]> ring_;
};

}  // namespace glimra::scan
