// The virtual PC text screen's operations.
#include "platform/TextScreen.h"

#include <algorithm>

#include "platform/Cp437.h"

namespace glimra::platform {

// Keeps a grid of character cells with a cursor, an attribute and a scrolling region, all counted
// from 1. Screen rows reach their storage through rowMap_, so scrolling reorders the map and moves
// no cells. Text goes through putCode, which leaves the line end to lineEnd, the one place that
// scrolls; storeCharacters bypasses cursor and region.
TextScreen::TextScreen(int rows) { setScreenSize(rows); }

void TextScreen::setScreenSize(int rows) {
  rows_ = rows == 43 ? 43 : 25;
  for (int i = 0; i < kMaxRows; ++i) rowMap_[i] = static_cast<std::uint8_t>(i);
  for (auto& r : cells_) r.fill(Cell{});
  attribute_ = 0x07;
  top_ = 1;
  bottom_ = rows_;
  row_ = 1;
  column_ = 1;
  wrapPending_ = false;
}

void TextScreen::clearScreen() {
  for (int r = 1; r < rows_; ++r) storageRow(r).fill(Cell{32, attribute_});
  row_ = 1;
  column_ = 1;
  wrapPending_ = false;
}

void TextScreen::moveCursor(int row, int column) {
  row_ = std::clamp(row, 1, rows_);
  column_ = std::clamp(column, 1, kColumns);
  wrapPending_ = false;
}

void TextScreen::scrollRegionUp() {
  // With top_ 1 and bottom_ 25, map entry 0 moves to place 24 and the others move up one; the old
  // top row's storage, now at the bottom, is then blanked.
  std::rotate(rowMap_.begin() + (top_ - 1), rowMap_.begin() + top_, rowMap_.begin() + bottom_);
  storageRow(bottom_).fill(Cell{32, attribute_});
}

void TextScreen::lineEnd() {
  wrapPending_ = false;
  column_ = 1;
  if (row_ == bottom_) {
    // Below the region the cursor still moves down, but on the last screen row it stays there and
    // nothing scrolls.
    scrollRegionUp();
  } else if (row_ < rows_) {
    ++row_;
  }
}

inline void TextScreen::putCode(std::uint8_t code) {
  // A character in the last column only marks the wrap. The line ends when another character
  // follows, so filling the bottom row exactly does not scroll it.
  if (wrapPending_) lineEnd();
  storageRow(row_)[column_ - 1] = Cell{code, attribute_};
  if (column_ == kColumns) {
    wrapPending_ = true;
  } else {
    ++column_;
  }
}

void TextScreen::putText(std::string_view text) {
  for (char c : text) putCode(static_cast<std::uint8_t>(c));
}

void TextScreen::putLine(std::string_view text) {
  putText(text);
  lineEnd();
}

void TextScreen::setTextRegion(int top, int bottom) {
  top_ = std::clamp(top, 1, rows_);
  // The lower limit is the new top_, so a bottom given above the top makes a region of one row,
  // never an inverted one.
  bottom_ = std::clamp(bottom, top_, rows_);
  moveCursor(top_, 1);
}

void TextScreen::resetTextRegion() { setTextRegion(1, rows_); }

void TextScreen::storeCharacters(int cellIndex, const std::uint8_t* codes, std::size_t count) {
  const std::size_t end = static_cast<std::size_t>(rows_) * kColumns;
  if (cellIndex < 0) return;
  std::size_t index = static_cast<std::size_t>(cellIndex);
  while (count > 0 && index < end) {
    // Each pass fills at most one row, since neighbouring screen rows need not be neighbours in
    // cells_. Only codes change; attributes stay, and codes past the last cell are dropped.
    Row& row = cells_[rowMap_[index / kColumns]];
    const std::size_t column = index % kColumns;
    const std::size_t n = std::min(count, kColumns - column);
    for (std::size_t i = 0; i < n; ++i) row[column + i].code = codes[i];
    codes += n;
    count -= n;
    index += n;
  }
}

bool TextScreen::isPristine() const {
  for (int r = 1; r <= rows_; ++r) {
    for (const Cell& c : cells_[rowMap_[r - 1]]) {
      if (!(c == Cell{})) return false;
    }
  }
  return true;
}

std::string screenText(const TextScreen& screen) {
  std::string out;
  std::size_t keep = 0;  // length of out up to the last row that held anything
  for (int r = 1; r <= screen.screenRows(); ++r) {
    const Cell* cells = screen.rowCells(r);
    int end = TextScreen::kColumns;
    while (end > 0 && (cells[end - 1].code == 32 || cells[end - 1].code == 0)) --end;
    for (int c = 0; c < end; ++c) appendGlyphUtf8(out, cells[c].code);
    // The extra one counts the newline pushed next. Rows "AB", blank, "C" and then only blanks
    // give "AB\n\nC\n"; a blank screen gives an empty string.
    if (end > 0) keep = out.size() + 1;
    out.push_back('\n');
  }
  out.resize(keep);
  return out;
}

}  // namespace glimra::platform
