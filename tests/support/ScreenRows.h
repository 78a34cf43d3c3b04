// Screen rows as the tests and fuzzers compare them: codes, glyphs and the bars.
#pragma once

#include <cstdint>
#include <string>

#include "platform/charset/Cp437.h"
#include "platform/terminal/TextScreen.h"

namespace glimra::testing {

inline const std::string kNul(1, '\0');
inline const std::string kAnyKey = "[Press any key] ";
inline const std::string kScanRight = "[SPACE]=Pause [ESC]=Quit ";
inline const std::string kHelpBar = " Format:  GLIMRA [filename] [/25] [/M] [/W]";
// The notes of the error trap and of a name over 27 characters.
inline const std::string kTrapNote = " Error Encountered.  Please Check Drive/Path/File.";
inline const std::string kLengthRefusal = " Please restrict path to 27 characters or less.";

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

// A row of codes as the printed screen shows it: UTF-8 glyphs (code 0 a blank),
// trailing blanks trimmed.
inline std::string printedRow(const std::string& codes) {
  std::size_t end = codes.size();
  while (end > 0 && (codes[end - 1] == ' ' || codes[end - 1] == '\0')) --end;
  std::string out;
  for (std::size_t i = 0; i < end; ++i) {
    platform::appendGlyphUtf8(out, static_cast<std::uint8_t>(codes[i]));
  }
  return out;
}

// One row of a screen as UTF-8 glyphs, trailing blanks trimmed.
inline std::string rowText(const platform::TextScreen& screen, int row) {
  return printedRow(rowCodes(screen, row));
}

// Lays a screen out as the scan loop does: "title" on row 1, "status" on the status
// row, the text region between them, and the empty line that starts the region.
inline void layOutAsTheScan(platform::TextScreen& screen) {
  const int rows = screen.screenRows();
  screen.resetTextRegion();
  screen.moveCursor(1, 1);
  screen.putText("title");
  screen.moveCursor(rows - 1, 1);
  screen.putText("status");
  screen.setTextRegion(2, rows - 2);
  screen.putLine("");
}

// The screen as plain UTF-8 text rows, as a run without a terminal prints it:
// each row as plainRow gives it, ended by a newline, trailing empty rows trimmed.
inline std::string screenText(const platform::TextScreen& screen) {
  std::string out;
  std::size_t keep = 0;  // length of out up to the last row that held anything
  char row[platform::TextScreen::kColumns * 3];
  for (int r = 1; r <= screen.screenRows(); ++r) {
    const std::size_t length = platform::plainRow(screen, r, row);
    out.append(row, length);
    if (length > 0) keep = out.size() + 1;
    out.push_back('\n');
  }
  out.resize(keep);
  return out;
}

// The colours the screen writes in now, as the cell a character put at the
// cursor (not past the end of its row) takes them.
inline std::uint8_t currentAttribute(const platform::TextScreen& screen) {
  platform::TextScreen probe = screen;
  const int row = probe.cursorRow();
  const int column = probe.cursorColumn();
  probe.putText("x");
  return probe.cell(row, column).attribute;
}

// One run of cells in one attribute as rowColours gives it: "1f*80".
inline std::string colourRun(std::uint8_t attribute, int cells) {
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string{kHex[attribute >> 4], kHex[attribute & 15], '*'} + std::to_string(cells);
}
inline std::string colourRun(int fg, int bg, int cells = 80) {
  return colourRun(platform::makeAttribute(fg, bg), cells);
}

// A row's colours, a run of cells at a time, the runs joined by blanks:
// "1f*80", "4e*21 0e*59".
inline std::string rowColours(const platform::TextScreen& screen, int row) {
  std::string out;
  for (int c = 1; c <= 80;) {
    const std::uint8_t attribute = screen.cell(row, c).attribute;
    int end = c;
    while (end <= 80 && screen.cell(row, end).attribute == attribute) ++end;
    if (!out.empty()) out.push_back(' ');
    out += colourRun(attribute, end - c);
    c = end;
  }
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
