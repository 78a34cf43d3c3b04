// The line routine.
#include "scan/LineRoutine.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include "support/StringEdit.h"

namespace glimra::scan {
namespace {

constexpr std::uint8_t kBlank = 32;
constexpr std::uint8_t kOuter = '!';

// The unreadable ranges, in the order the classification tests them.
constexpr std::uint8_t kUnreadable[5][2] = {{123, 255}, {0, 31}, {33, 45}, {59, 64}, {91, 96}};

// The classification table's answer, computed from its runs of kept codes: a
// code is kept when it lies in one of them, else blanked. Range tests on all
// the bytes at once vectorize where one table load per byte would not; the
// count of runs is fixed per instance so that the tests unroll.
template <int kRuns>
void classifyByRuns(const std::uint8_t* codes, const RunBounds& first, const RunBounds& span,
                    std::uint8_t* cells) {
  const RunBounds f = first;  // copies: the stores to cells cannot reach them
  const RunBounds s = span;
  for (std::size_t i = 0; i < kChunkSize; ++i) {
    const std::uint8_t code = codes[i];
    std::uint8_t kept = 0;  // 0 or 0xFF
    for (std::size_t r = 0; r < kRuns; ++r) {
      kept |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(code - f[r]) <= s[r] ? 0xFF : 0);
    }
    cells[i] = static_cast<std::uint8_t>(kBlank ^ ((code ^ kBlank) & kept));
  }
}

constexpr ChunkClassifier kClassifiers[] = {classifyByRuns<0>, classifyByRuns<1>, classifyByRuns<2>,
                                            classifyByRuns<3>, classifyByRuns<4>, classifyByRuns<5>,
                                            classifyByRuns<6>};
static_assert(std::size(kClassifiers) == kMaxRuns + 1);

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
  int runs = 0;
  for (int code = 0; code < 256;) {
    // A blank needs no run: keeping it and blanking it are the same.
    if (code == kBlank || classTable_[static_cast<std::size_t>(code)] != code) {
      ++code;
      continue;
    }
    int last = code;
    while (last < 255 && last + 1 != kBlank &&
           classTable_[static_cast<std::size_t>(last) + 1] == last + 1) {
      ++last;
    }
    if (runs == kMaxRuns) throw std::logic_error("the kept codes make more than six runs");
    runFirst_[static_cast<std::size_t>(runs)] = static_cast<std::uint8_t>(code);
    runSpan_[static_cast<std::size_t>(runs)] = static_cast<std::uint8_t>(last - code);
    ++runs;
    code = last + 1;
  }
  classifyChunk_ = kClassifiers[runs];
}

void LineRoutine::setOuterCells() {
  window_.cells[0] = window_.cells[1] = kOuter;
  window_.cells[82] = window_.cells[83] = kOuter;
}

void LineRoutine::classificationPass(std::string_view chunkText) {
  const std::size_t n = chunkText.size() < kChunkSize ? chunkText.size() : kChunkSize;
  const auto* codes = reinterpret_cast<const std::uint8_t*>(chunkText.data());
  std::array<std::uint8_t, kChunkSize> padded;
  if (n < kChunkSize) {
    // Past the chunk's end the cells are blanks, and a blank classifies as one.
    padded.fill(kBlank);
    std::copy(codes, codes + n, padded.begin());
    codes = padded.data();
  }
  classifyChunk_(codes, runFirst_, runSpan_, window_.cells.data() + 2);
}

void LineRoutine::isolationPass() {
  // Reading the classification results for all four neighbours gives the same
  // line as blanking in place, and lets the loop run without a dependency. The
  // select is arithmetic (a 0 or 0xFF mask) so that the loop vectorizes.
  const std::uint8_t* c = window_.cells.data();
  std::array<std::uint8_t, kChunkSize> line;
  std::uint8_t blanks = 0;
  for (int i = 0; i < kChunkSize; ++i) {
    const bool alone =
        (c[i] == kBlank) & (c[i + 1] == kBlank) & (c[i + 3] == kBlank) & (c[i + 4] == kBlank);
    const auto mask = static_cast<std::uint8_t>(alone ? 0xFF : 0);
    const auto out = static_cast<std::uint8_t>((c[i + 2] & ~mask) | (kBlank & mask));
    line[static_cast<std::size_t>(i)] = out;
    blanks = static_cast<std::uint8_t>(blanks + (out == kBlank));
  }
  textLine_ = line;
  std::copy(line.begin(), line.end(), window_.cells.begin() + 2);
  content_ = kChunkSize - blanks;
}

void LineRoutine::showChunkLines(platform::TextScreen& screen, const platform::PlatformData& data,
                                 const control::DisplayProfile& profile, std::string_view chunkText,
                                 const std::uint8_t* chunkBuffer) {
  classificationPass(chunkText);

  screen.setColours(profile.textBg, profile.textFg);
  screen.putLine(kBlankRow);
  screen.moveCursor(screen.cursorRow() - 1, 1);
  writeScreenChars(screen, data, chunkBuffer, kChunkSize, screen.cursorRow(),
                   screen.cursorColumn());
  screen.setColours(profile.textFg, profile.textBg);
  screen.moveCursor(screen.cursorRow() + 1, 1);

  isolationPass();
  carry();

  screen.putLine(std::string_view(reinterpret_cast<const char*>(textLine_.data()), kChunkSize));
}

void LineRoutine::makeTextLine(std::string_view chunkText) {
  classificationPass(chunkText);
  isolationPass();
  carry();
}

void LineRoutine::carry() {
  window_.cells[1] = window_.cells[81];
  window_.cells[0] = window_.cells[80];
}

void LineRoutine::carryPast(const std::uint8_t* chunk) {
  // The text line's last two cells look past the chunk at the sentinels, which
  // are never blanks, so they are never isolated: they are the classes of the
  // chunk's last two bytes.
  window_.cells[0] = classTable_[chunk[kChunkSize - 2]];
  window_.cells[1] = classTable_[chunk[kChunkSize - 1]];
}

void writeScreenChars(platform::TextScreen& screen, const platform::PlatformData& data,
                      const std::uint8_t* text, std::size_t length, int row, int column) {
  if (length == 0) return;
  // The byte offset into text memory, in 16-bit arithmetic as the PC computes it;
  // each cell is two bytes, the character at the even one.
  const auto offset =
      static_cast<std::uint16_t>(((row - 1) * data.columnsPerRow + (column - 1)) * 2);
  screen.storeCharacters(offset / 2, text, length);
}

}  // namespace glimra::scan
