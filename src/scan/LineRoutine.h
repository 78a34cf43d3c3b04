// The line routine: a chunk's image line and its filtered text line, with the
// left context that carries across chunks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "control/DisplayProfile.h"
#include "platform/PlatformData.h"
#include "platform/TextScreen.h"

namespace glimra::scan {

inline constexpr int kChunkSize = 80;

// A chunk's text line: its 80 positions, each a blank or a readable character,
// and how many of them are not blanks.
struct TextLine {
  std::array<std::uint8_t, kChunkSize> characters{};
  int nonBlanks = 0;
  std::string_view text() const {
    return {reinterpret_cast<const char*>(characters.data()), characters.size()};
  }
};

// What the filter keeps between chunks: the left context, positions 79 and 80
// of the last text line ("!" before the first chunk). The two cells that follow
// position 80 are sentinels that hold "!" for the whole run; being constant,
// they live in the filter as two cells that are never blanks.
struct FilterWindow {
  std::array<std::uint8_t, 2> leftContext{};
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
// context, writes the text line to textLine and the new left context over the
// old, and gives the count of the text line's characters that are not blanks.
// The chunk's own cells stay in registers.
using ChunkFilter = int (*)(const std::uint8_t* codes, const RunLanes& runs, std::uint8_t* context,
                            std::uint8_t* textLine);

// The filter of the chunks, in file order: each chunk's text line, with the
// left context carried from one chunk to the next.
class LineRoutine {
 public:
  // Derives the class of every code from the five unreadable ranges, once.
  explicit LineRoutine(FilterKind kind = FilterKind::best);

  // Start-up: the left context cells to "!".
  void setOuterCells();

  // Classification, isolation and carry of the next chunk of 80 codes (a short
  // last chunk padded with blanks, which classify as blanks): its text line.
  void filter(const std::uint8_t* chunk, TextLine& line) {
    line.nonBlanks = filter_(chunk, runs_, window_.leftContext.data(), line.characters.data());
  }

  // A whole chunk of 80 codes whose text line nobody needs: only what the next
  // chunk sees of it, its last two codes as classified (the isolation never
  // blanks positions 79 and 80, whose right neighbours are the sentinels).
  void pass(const std::uint8_t* chunk) {
    window_.leftContext = {classTable_[chunk[kChunkSize - 2]], classTable_[chunk[kChunkSize - 1]]};
  }

  const FilterWindow& window() const { return window_; }
  // The window a chunk was filtered or passed with, to filter it again later.
  void setWindow(const FilterWindow& window) { window_ = window; }
  // What the classification pass makes of a code: the code itself, or a blank.
  std::uint8_t classify(std::uint8_t code) const { return classTable_[code]; }

 private:
  // What every chunk reads first, together.
  ChunkFilter filter_ = nullptr;
  FilterWindow window_;
  RunLanes runs_{};
  std::array<std::uint8_t, 256> classTable_{};
};

// A chunk's two rows from the cursor on: the image line (the 80 bytes of
// chunkBuffer as glyphs, in the text colours swapped), then the text line. The
// cursor ends at column 1 of the row below, in the text colours.
void showChunkLines(platform::TextScreen& screen, const platform::PlatformData& data,
                    const control::DisplayProfile& profile, const std::uint8_t* chunkBuffer,
                    const TextLine& line);

// Stores the characters of text into the screen cells from row and column on,
// colours and cursor untouched, as the PC's text memory is addressed.
void writeScreenChars(platform::TextScreen& screen, const platform::PlatformData& data,
                      const std::uint8_t* text, std::size_t length, int row, int column);

}  // namespace glimra::scan
