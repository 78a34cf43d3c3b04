// The line routine.
#include "scan/LineRoutine.h"

#include <string>

#include "support/StringEdit.h"

namespace glimra::scan {
namespace {

constexpr std::uint8_t kBlank = 32;
constexpr std::uint8_t kOuter = '!';

// The unreadable ranges, in the order the classification tests them.
constexpr std::uint8_t kUnreadable[5][2] = {{123, 255}, {0, 31}, {33, 45}, {59, 64}, {91, 96}};

const std::string_view kBlankRow(
    "                                                                                ", 80);

}  // namespace

LineRoutine::LineRoutine() {
  for (int code = 0; code < 256; ++code) {
    std::uint8_t result = static_cast<std::uint8_t>(code);
    for (const auto& range : kUnreadable) {
      std::string cell(1, static_cast<char>(code));
      const std::size_t newLength = support::removeRange(cell, range[0], range[1]);
      cell.resize(newLength);
      if (cell.empty()) {
        result = kBlank;
        break;
      }
    }
    classTable_[static_cast<std::size_t>(code)] = result;
  }
}

void LineRoutine::setOuterCells() {
  window_.cells[0] = window_.cells[1] = kOuter;
  window_.cells[82] = window_.cells[83] = kOuter;
}

void LineRoutine::classificationPass(std::string_view chunkText) {
  const std::size_t n = chunkText.size() < kChunkSize ? chunkText.size() : kChunkSize;
  auto* cells = window_.cells.data() + 2;
  for (std::size_t i = 0; i < n; ++i) cells[i] = classTable_[static_cast<std::uint8_t>(chunkText[i])];
  for (std::size_t i = n; i < kChunkSize; ++i) cells[i] = kBlank;  // past the chunk's end
}

void LineRoutine::isolationPass() {
  // Reading the classification results for all four neighbours gives the same
  // line as blanking in place, and lets the loop run without a dependency.
  const std::uint8_t* c = window_.cells.data();
  int content = 0;
  for (int i = 0; i < kChunkSize; ++i) {
    const bool alone = (c[i] == kBlank) & (c[i + 1] == kBlank) & (c[i + 3] == kBlank) &
                       (c[i + 4] == kBlank);
    const std::uint8_t out = alone ? kBlank : c[i + 2];
    textLine_[static_cast<std::size_t>(i)] = out;
    content += out != kBlank;
  }
  for (int i = 0; i < kChunkSize; ++i) window_.cells[static_cast<std::size_t>(i) + 2] = textLine_[static_cast<std::size_t>(i)];
  content_ = content;
}

void LineRoutine::showChunkLines(platform::TextScreen& screen, const platform::PlatformData& data,
                                 const control::DisplayProfile& profile, std::string_view chunkText,
                                 const std::uint8_t* chunkBuffer) {
  classificationPass(chunkText);

  screen.setColours(profile.textBg, profile.textFg);
  screen.putLine(kBlankRow);
  screen.moveCursor(screen.cursorRow() - 1, 1);
  writeScreenChars(screen, data, chunkBuffer, kChunkSize, screen.cursorRow(), screen.cursorColumn());
  screen.setColours(profile.textFg, profile.textBg);
  screen.moveCursor(screen.cursorRow() + 1, 1);

  isolationPass();

  window_.cells[1] = window_.cells[81];
  window_.cells[0] = window_.cells[80];

  screen.putLine(std::string_view(reinterpret_cast<const char*>(textLine_.data()), kChunkSize));
}

void writeScreenChars(platform::TextScreen& screen, const platform::PlatformData& data,
                      const std::uint8_t* text, std::size_t length, int row, int column) {
  if (length == 0) return;
  // The byte offset into text memory, in 16-bit arithmetic as the PC computes it;
  // each cell is two bytes, the character at the even one.
  const auto offset = static_cast<std::uint16_t>(((row - 1) * data.columnsPerRow + (column - 1)) * 2);
  screen.storeCharacters(offset / 2, text, length);
}

}  // namespace glimra::scan
