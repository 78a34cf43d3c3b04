// Screen rows as the tests and fuzzers compare them: codes, glyphs and the bars.
#pragma once

#include <string>

#include "platform/Cp437.h"
#include "platform/TextScreen.h"

namespace glimra::testing {

inline const std::string kNul(1, '\0');
inline const std::string kAnyKey = "[Press any key] ";
inline const std::string kScanRight = "[SPACE]=Pause [ESC]=Quit ";

// A message bar as codes: left, filling blanks, right.
inline std::string bar(const std::string& left, const std::string& right = kAnyKey) {
  return left + std::string(80 - left.size() - right.size(), ' ') + right;
}

// The codes of one row, untrimmed.
inline std::string rowCodes(const platform::TextScreen& screen, int row) {
  std::string out;
  for (int c = 1; c <= 80; ++c) out.push_back(static_cast<char>(screen.cell(row, c).code));
  return out;
}

// One row of a screen as UTF-8 glyphs, trailing blanks trimmed.
inline std::string rowText(const platform::TextScreen& screen, int row) {
  std::string out;
  const platform::Cell* cells = screen.rowCells(row);
  int end = 80;
  while (end > 0 && (cells[end - 1].code == 32 || cells[end - 1].code == 0)) --end;
  for (int c = 0; c < end; ++c) platform::appendGlyphUtf8(out, cells[c].code);
  return out;
}

// Whether a row's cells from and to a column all have the colours.
inline bool rowHasAttribute(const platform::TextScreen& screen, int row, int fg, int bg,
                            int from = 1, int to = 80) {
  for (int c = from; c <= to; ++c) {
    if (screen.cell(row, c).attribute != platform::makeAttribute(fg, bg)) return false;
  }
  return true;
}

}  // namespace glimra::testing
