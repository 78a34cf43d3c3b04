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

// Cells 0-1 the left context, 2-81 the chunk, 82-83 the sentinels.
struct FilterWindow {
  std::array<std::uint8_t, 84> cells{};
};

// The codes a classification keeps, as runs [first, first + span]: five
// unreadable ranges leave at most six.
inline constexpr int kMaxRuns = 6;
using RunBounds = std::array<std::uint8_t, kMaxRuns>;
// Classifies the 80 codes of a chunk into 80 cells.
using ChunkClassifier = void (*)(const std::uint8_t* codes, const RunBounds& first,
                                 const RunBounds& span, std::uint8_t* cells);

class LineRoutine {
 public:
  // Derives the class of every code from the five unreadable ranges, once.
  LineRoutine();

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
  void classificationPass(std::string_view chunkText);
  void isolationPass();
  void carry();

  FilterWindow window_;
  std::array<std::uint8_t, 256> classTable_{};
  RunBounds runFirst_{};
  RunBounds runSpan_{};
  ChunkClassifier classifyChunk_ = nullptr;
  std::array<std::uint8_t, kChunkSize> textLine_{};
  int content_ = 0;
};

// Stores the characters of text into the screen cells from row and column on,
// colours and cursor untouched, as the PC's text memory is addressed.
void writeScreenChars(platform::TextScreen& screen, const platform::PlatformData& data,
                      const std::uint8_t* text, std::size_t length, int row, int column);

}  // namespace glimra::scan
