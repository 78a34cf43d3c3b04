// Where the scan's chunks come from: one read a chunk, straight into the chunk,
// or reads of a larger block that are cut into chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "platform/files/FileSystem.h"
#include "scan/ChunkCopy.h"
#include "support/FileHandles.h"

namespace glimra::scan {

// The input of a scan, read for it. By default each call reads what is asked
// straight from the file, one read a call: no byte is read before it is wanted.
// With a block size the file is read a block a call (a pipe's read takes what
// it holds, up to a block) and the calls are served from the block; the file
// then stands up to a block ahead of what the scan has taken. Either way a call
// gives what readFile gives: the bytes asked for, the end of the input
// (kShortTransfer, with the bytes before it), nothing yet (kNothingYet, with the
// bytes already moved: the caller waits for data and asks for the rest), or an
// error once every byte before it has been taken.
class ChunkReader {
 public:
  explicit ChunkReader(platform::FileSystem& files) : files_(&files) {}

  // The input to read, and the block size: 0 for one read a call.
  void setUp(support::Handle handle, std::size_t blockSize);

  // Whether it reads a block a call.
  bool readsBlocks() const { return block_ != nullptr; }

  // Reads want bytes into into, as readFile does.
  support::TransferResult read(std::uint8_t* into, std::uint16_t want) {
    if (block_ == nullptr) [[likely]]
      return support::readFile(*files_, handle_, into, want);
    if (static_cast<std::size_t>(stop_ - at_) >= want) [[likely]] {
      if (want == kChunkSize) {
        copyChunk(into, at_);
      } else {
        std::memcpy(into, at_, want);
      }
      at_ += want;
      return {want, 0};
    }
    return readOn(into, want);
  }

  // The chunk the latest read gave and the bytes after it that the block holds
  // for the scan, where that chunk stands whole in the block; else nothing (one
  // read a chunk, or a chunk that two reads made).
  std::span<const std::uint8_t> chunkAndAhead() const {
    if (block_ == nullptr || at_ - block_.get() < static_cast<std::ptrdiff_t>(kChunkSize))
      return {};
    return {at_ - kChunkSize, stop_};
  }

  // From here on at most bytes more are given or skipped, the rest of a chunk
  // being the end of the input: a block never asks for bytes past them.
  void endAfter(std::uint64_t bytes);

  // Moves the input on by count bytes from the next byte a read gives, as
  // skipFile does: 0, or the system's error code (ESPIPE for an input that cannot
  // seek, which is then where it was).
  support::ErrorValue skip(std::uint64_t count);

  // Moves the input to offset from its start, the bytes held dropped: 0, or the
  // system's error code (ESPIPE for an input that cannot seek, which is then where
  // it was, its bytes held too).
  support::ErrorValue seekTo(std::uint64_t offset);

 private:
  // A block that holds fewer bytes than asked: its bytes, then the next block's.
  support::TransferResult readOn(std::uint8_t* into, std::uint16_t want);
  // The bytes still to give or skip: those of the block up to stop_, the rest after it.
  void allow(std::uint64_t bytes);

  platform::FileSystem* files_;
  support::Handle handle_ = 0;
  std::unique_ptr<std::uint8_t[]> block_;  // none: one read a call
  std::size_t blockSize_ = 0;
  const std::uint8_t* at_ = nullptr;    // the next byte to give
  const std::uint8_t* stop_ = nullptr;  // past the last byte of the block to give
  const std::uint8_t* end_ = nullptr;   // past the last byte read into the block
  std::uint64_t left_ = UINT64_MAX;     // the most bytes to give or skip after stop_
  bool ended_ = false;                  // a read found the end of the input
};

}  // namespace glimra::scan
