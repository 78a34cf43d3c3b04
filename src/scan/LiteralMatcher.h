// The literal search: every place where a pattern's bytes stand in the file,
// across the chunks they span.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "control/FindPatterns.h"
#include "scan/LineRoutine.h"
#include "scan/Match.h"
#include "scan/MatchEngine.h"

namespace glimra::scan {

// Looks for the patterns in the chunks fed to it in file order. Every chunk
// costs a few vector compares: each pattern is looked for by two neighbouring
// bytes of its own (its key), the rarest pair it has, and only a chunk where a
// key stands is looked at byte by byte. A match is read back from the chunks
// fed, which stay in place (MatchEngine::feed), so that it is found whichever
// chunks it spans; matches may overlap, and each one counts where it starts. A
// match is reported with the chunk it ends in, never later.
class LiteralMatcher final : public MatchEngine {
 public:
  // The vectors the keys are looked for in: 16 bytes in the compiler's generic
  // vectors (any processor), or 32 where the processor has AVX2.
  enum class Vectors : std::uint8_t { portable, avx2 };
  // The widest this processor has.
  static Vectors fastest();
  // The most patterns it looks for more cheaply than the search library does,
  // on this processor: eight in 32-byte vectors, two in 16-byte ones.
  static std::size_t mostPatterns() { return fastest() == Vectors::avx2 ? 8 : 2; }

  // ignoreCase: the letters of text patterns match in either case. firstOffset:
  // the file offset of the first chunk's first byte.
  LiteralMatcher(const std::vector<control::FindPattern>& patterns, bool ignoreCase,
                 std::uint64_t firstOffset = 0, Vectors vectors = fastest());

  // The next whole chunk of 80 bytes: true when matches end in it (found()).
  bool feed(const std::uint8_t* chunk) override {
    fed_[chunkIndex_ % kKeptChunks] = chunk;
    return feed_(*this, chunk);
  }

  // The last chunk, length bytes of it (0 to 80): true when matches end in it.
  bool feedLast(const std::uint8_t* chunk, std::size_t length) override;

  // The matches that end in the chunk fed last, in Match order.
  std::span<const Match> found() const override { return found_; }
  std::size_t longestMatch() const override { return longest_; }
  // A match reported later ends in a later chunk.
  std::size_t horizon() const override { return longest_; }

  // The most keys looked for at once; patterns beyond them are looked for at
  // every place, the slow way.
  static constexpr std::size_t kMostKeys = 8;

 private:
  // Enough chunks for the longest pattern to start in the oldest and end in the
  // newest, as a power of two.
  static constexpr std::size_t kKeptChunks = 8;
  static_assert((kKeptChunks - 1) * kChunkSize >= control::kLongestPattern + kChunkSize);
  static_assert(kKeptChunks <= kFedChunksKept);

  // One pattern, its bytes compared under a mask: 0 for any byte, 0xDF for a
  // letter of either case, 0xF0 or 0x0F for a nibble, 0xFF for the byte itself.
  struct Sought {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> masks;
    std::uint32_t at = 0;  // the later byte of its key
    bool keyed = false;    // it has a key; else every place may start it
    bool paired = false;   // its key has an earlier byte: else it is one byte alone
  };

 public:
  // A key as the filters read it: a byte b stands for it where b & mask is
  // value, and the byte before it where that byte & earlierMask is
  // earlierValue (mask 0: any byte); each repeated over 16 lanes.
  struct alignas(16) Key {
    std::array<std::uint8_t, 16> value{}, mask{}, earlierValue{}, earlierMask{};
  };
  // The keys of a run and what the filter carries from one chunk to the next.
  struct Keys {
    std::array<Key, kMostKeys> keys{};
    // Bit k: a byte whose low (high) nibble this is may stand for key k's later
    // (earlier) byte.
    alignas(16) std::array<std::uint8_t, 16> laterLow{}, laterHigh{}, earlierLow{}, earlierHigh{};
    std::size_t count = 0;
    std::uint8_t lastByte = 0;  // of the chunk before
    // Where keys may end in the chunk a filter found some in: bits 0-63 for its
    // bytes 0-63, bits 0-15 of the second for 64-79. A filter that cannot tell
    // leaves every bit set.
    std::array<std::uint64_t, 2> hits{~std::uint64_t{0}, 0xFFFF};
  };

 private:
  // The slow way for a chunk where a key stands (look) or a match may end: the
  // places in it that may start a match, then the matches that end in it.
  bool settle(const std::uint8_t* chunk, std::size_t length, bool look);
  // The rest of a whole chunk's feed once a filter has looked for keys in it.
  bool settleIf(const std::uint8_t* chunk, bool look) {
    if (look || !pending_.empty()) [[unlikely]]
      return settle(chunk, kChunkSize, look);
    ++chunkIndex_;
    found_.clear();
    return false;
  }
  // The places that may start a match whose key ends at byte pos of chunk, at offset.
  void placesAt(const std::uint8_t* chunk, std::size_t pos, std::uint64_t offset);
  bool standsAt(const Sought& sought, std::uint64_t start) const;
  std::uint8_t byteAt(std::uint64_t offset) const;

  std::vector<Sought> patterns_;
  std::size_t longest_ = 0;
  Keys keys_;
  // The feed of a whole chunk with the filter for the keys and the vectors:
  // whether a key may stand in the chunk (its last byte kept in keys_.lastByte),
  // then settleIf. One call, so that a chunk with no key costs no other.
  friend struct LiteralFilters;
  bool (*feed_)(LiteralMatcher&, const std::uint8_t*) = nullptr;
  // Bit b << 8 | c: a key may end at a byte c after a byte b (every bit where
  // some pattern has no key).
  std::array<std::uint64_t, 65536 / 64> keyEnds_{};
  std::uint64_t firstOffset_ = 0;
  std::uint64_t chunkIndex_ = 0;  // of the chunk being fed
  std::array<const std::uint8_t*, kKeptChunks> fed_{};
  // The places that may start a match whose end has not come yet.
  std::vector<Match> pending_;
  std::vector<Match> found_;
};

}  // namespace glimra::scan
