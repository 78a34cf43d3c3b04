// The line routine: a chunk's image line and its filtered text line, with the
// left context that carries across chunks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "control/Session.h"
#include "platform/Console.h"

namespace glimra::scan {

inline constexpr int kChunkSize = 80;

// Cells 0-1 the left context, 2-81 the chunk, 82-83 the sentinels. While a
// chunk is filtered its cells are held in registers, not stored here.
struct FilterWindow {
  std::array<std::uint8_t, 84> cells{};
};

// The codes a classification keeps, as runs [first, first + span]: five
// unreadable ranges leave at most six. Each bound is kept in all 16 lanes of a
// vector, so that a chunk is tested 16 codes at a time.
inline constexpr int kMaxRuns = 6;
// A run is tested as a signed compare: code + bias < limit. A run's two bounds
// share a cache line.
struct RunLanes {
  struct Run {
    alignas(16) std::uint8_t bias[16];
    alignas(16) std::uint8_t limit[16];
  };
  Run run[kMaxRuns];
};
// Which instructions the filter uses: the best this processor has, or the
// baseline that every x86-64 (or any other) processor has.
enum class FilterKind { best, baseline };
// Classification, isolation and carry of one chunk of 80 codes: reads the left
// context from cells 0-1 of the window, writes the text line to textLine and the
// new left context to cells 0-1, and gives the count of the text line's
// characters that are not blanks. The chunk's own cells stay in registers.
using ChunkFilter = int (*)(const std::uint8_t* codes, const RunLanes& runs, std::uint8_t* cells,
                            std::uint8_t* textLine);

class LineRoutine {
 public:
  // Derives the class of every code from the five unreadable ranges, once.
  explicit LineRoutine(FilterKind kind = FilterKind::best);

  // Start-up: the left context and sentinel cells to "!".
  void setOuterCells();

  // Classification, image line, isolation, carry, text line. chunkBuffer holds
  // 80 bytes; chunkText the chunk's own bytes (at most 80).
  void showChunkLines(platform::TextScreen& screen, const platform::PlatformData& data,
                      const control::DisplayProfile& profile, std::string_view chunkText,
                      const std::uint8_t* chunkBuffer);

  // The text line alone, as showChunkLines builds it, for a chunk whose rows are
  // not put (yet): classification, isolation, carry.
  void makeTextLine(std::string_view chunkText);
  // The same for a whole chunk of 80 codes, with the text line put at line (80
  // bytes) instead of in textLine(); gives its count of non-blanks.
  int makeTextLineAt(const std::uint8_t* chunk, std::uint8_t* line);
  // Only the carry past a whole chunk of 80 bytes: the left context it leaves.
  void carryPast(const std::uint8_t* chunk);

  // The left context cells, as the next chunk will see them.
  std::array<std::uint8_t, 2> leftContext() const { return {window_.cells[0], window_.cells[1]}; }
  void setLeftContext(std::array<std::uint8_t, 2> context) {
    window_.cells[0] = context[0];
    window_.cells[1] = context[1];
  }

  // The text line the last call built, and how many of its characters are not blanks.
  const std::array<std::uint8_t, kChunkSize>& textLine() const { return textLine_; }
  int textLineContent() const { return content_; }

  const FilterWindow& window() const { return window_; }
  // What the classification pass makes of a code: the code itself, or a blank.
  std::uint8_t classify(std::uint8_t code) const { return classTable_[code]; }

 private:
  // Classification, isolation and carry in one pass over the chunk.
  void filterChunk(std::string_view chunkText);

  // What every chunk reads first, so that it shares as few cache lines as can be.
  ChunkFilter filter_ = nullptr;
  int content_ = 0;
  FilterWindow window_;
  RunLanes runs_{};
  std::array<std::uint8_t, kChunkSize> textLine_{};
  std::array<std::uint8_t, 256> classTable_{};
};

// Stores the characters of text into the screen cells from row and column on,
// colours and cursor untouched, as the PC's text memory is addressed.
void writeScreenChars(platform::TextScreen& screen, const platform::PlatformData& data,
                      const std::uint8_t* text, std::size_t length, int row, int column);

}  // namespace glimra::scan
