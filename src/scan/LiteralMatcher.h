// The literal search: every place where a pattern's bytes stand in the file,
// across the chunks they span.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "control/FindPatterns.h"
#include "scan/ChunkCopy.h"
#include "scan/LineRoutine.h"
#include "scan/Match.h"
#include "scan/MatchEngine.h"

namespace glimra::scan {

// Looks for the patterns in the chunks fed to it in file order. Every chunk
// costs a few vector compares: each pattern is looked for by two neighbouring
// bytes of its own, the rarest pair it has, and only a chunk where such a pair
// stands is looked at byte by byte. The chunks a pattern can reach back to are
// kept, so that a match is found whichever chunks it spans; matches may
// overlap, and each one counts where it starts. A match is reported with the
// chunk it ends in, never later.
class LiteralMatcher final : public MatchEngine {
 public:
  // ignoreCase: the letters of text patterns match in either case. firstOffset:
  // the file offset of the first chunk's first byte.
  LiteralMatcher(const std::vector<control::FindPattern>& patterns, bool ignoreCase,
                 std::uint64_t firstOffset = 0);

  // The next whole chunk of 80 bytes: true when matches end in it (found()).
  bool feed(const std::uint8_t* chunk) override {
    std::uint8_t* kept = history_[chunkIndex_ % kKeptChunks].data();
    copyChunk(kept, chunk);
    const bool pairs = pairsIn(chunk);
    if (pairs || !pending_.empty() || everyPlace_) [[unlikely]]
      return settle(kept, kChunkSize, pairs || everyPlace_);
    ++chunkIndex_;
    found_.clear();
    return false;
  }

  // The last chunk, length bytes of it (0 to 80): true when matches end in it.
  bool feedLast(const std::uint8_t* chunk, std::size_t length) override;

  // The matches that end in the chunk fed last, in Match order.
  std::span<const Match> found() const override { return found_; }
  std::size_t longestMatch() const override { return longest_; }
  // A match reported later ends in a later chunk.
  std::size_t horizon() const override { return longest_; }

 private:
  // Enough chunks for the longest pattern to start in the oldest and end in the
  // newest, as a power of two.
  static constexpr std::size_t kKeptChunks = 8;
  static_assert((kKeptChunks - 1) * kChunkSize >= control::kLongestPattern + kChunkSize);

  // One pattern, its bytes compared under a mask: 0 for any byte, 0xDF for a
  // letter of either case, 0xFF for the byte itself.
  struct Sought {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> masks;
    std::uint32_t at = 0;  // the later byte of the pair it is looked for by
    bool keyed = false;    // it has a pair; else every place may start it
    bool paired = false;   // its pair has an earlier byte: else it is one byte alone
  };
  // A pair of neighbouring bytes: a byte b stands for value when b | fold is
  // value; the earlier byte of the pair alike.
  struct Pair {
    std::uint8_t value = 0, fold = 0, earlierValue = 0, earlierFold = 0;
  };
  static constexpr std::size_t kMostPairs = 8;

  // Whether any pair stands in the chunk (the earlier byte of a pair at its
  // start is the last one of the chunk before); keeps its last 16 bytes.
  bool pairsIn(const std::uint8_t* chunk);
  // The slow way for a chunk where a pair stands (look) or a match may end: the
  // places in it that may start a match, then the matches that end in it.
  bool settle(const std::uint8_t* chunk, std::size_t length, bool look);
  bool standsAt(const Sought& sought, std::uint64_t start) const;
  std::uint8_t byteAt(std::uint64_t offset) const;

  std::vector<Sought> patterns_;
  std::size_t longest_ = 0;
  std::array<Pair, kMostPairs> pairs_{};
  std::size_t pairCount_ = 0;
  bool everyPlace_ = false;  // some pattern has no pair to be looked for by
  std::uint64_t firstOffset_ = 0;
  std::uint64_t chunkIndex_ = 0;  // of the chunk being fed
  std::array<std::uint8_t, 16> lastBytes_{};
  // The places that may start a match whose end has not come yet.
  std::vector<Match> pending_;
  std::vector<Match> found_;
  std::array<std::array<std::uint8_t, kChunkSize>, kKeptChunks> history_{};
};

}  // namespace glimra::scan
