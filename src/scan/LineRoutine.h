// The line routine: a chunk's image line and its filtered text line, with the
// left context that carries across chunks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "control/DisplayProfile.h"
#include "platform/terminal/PlatformData.h"
#include "platform/terminal/TextScreen.h"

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
  static constexpr std::uint8_t kOuter = '!';  // never a blank, and never shown
  std::array<std::uint8_t, 2> leftContext{kOuter, kOuter};
};

// The filter of the chunks, in file order: each chunk's text line, with the
// left context carried from one chunk to the next, "!" before the first.
class LineRoutine {
 public:
  // Classification, isolation and carry of the next chunk of 80 codes (a short
  // last chunk padded with blanks, which classify as blanks): its text line.
  void filter(const std::uint8_t* chunk, TextLine& line);

  // A whole chunk of 80 codes whose text line nobody needs: only what the next
  // chunk sees of it, its last two codes as classified (the isolation never
  // blanks positions 79 and 80, whose right neighbours are the sentinels).
  void pass(const std::uint8_t* chunk);

  const FilterWindow& window() const { return window_; }

 private:
  FilterWindow window_;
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
