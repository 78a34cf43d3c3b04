// The virtual PC text screen: 80 columns by 25 or 43 rows of cells, the cursor,
// the colours and the scrolling text region. The terminal is only a view of it.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace glimra::platform {

// One cell of text video memory: a character code and a colour attribute
// (foreground in the low four bits, background in the high four).
struct Cell {
  std::uint8_t code = 32;
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

inline std::uint8_t makeAttribute(int fg, int bg) {
  return static_cast<std::uint8_t>((fg & 15) | ((bg & 15) << 4));
}

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kMaxRows = 43;

  explicit TextScreen(int rows = 25);

  // Sets 25 or 43 rows; every cell blank in white on black, whole-screen region, cursor (1, 1).
  void setScreenSize(int rows);
  int screenRows() const { return rows_; }

  // Blanks rows 1 to screenRows - 1 in the current colours; the last row keeps its cells.
  void clearScreen();
  void setColours(int fg, int bg) { attribute_ = makeAttribute(fg, bg); }
  // The colours the next character is written in, as a cell's attribute.
  std::uint8_t colours() const { return attribute_; }
  void setAttribute(std::uint8_t attribute) { attribute_ = attribute; }

  // Rows and columns count from 1; positions off the screen are clamped onto it.
  void moveCursor(int row, int column) {
    row_ = std::clamp(row, 1, rows_);
    column_ = std::clamp(column, 1, kColumns);
    wrapPending_ = false;
  }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }

  // Writes the codes at the cursor as they are, none taken as a control. Ending at
  // column 80 leaves the cursor there; the next character wraps to the next row.
  void putText(std::string_view text);
  // putText, then a line end: column 1 of the next row, scrolling the region on its last row.
  void putLine(std::string_view text);
  void lineEnd();

  void setTextRegion(int top, int bottom) {
    top_ = std::clamp(top, 1, rows_);
    bottom_ = std::clamp(bottom, top_, rows_);
    moveCursor(top_, 1);
  }
  void resetTextRegion() { setTextRegion(1, rows_); }
  int regionTop() const { return top_; }
  int regionBottom() const { return bottom_; }

  // Stores character codes from a cell index (0 is row 1, column 1) onward in
  // screen order; colours, cursor and region stay as they are. Cells past the
  // screen's end are dropped.
  void storeCharacters(int cellIndex, const std::uint8_t* codes, std::size_t count);

  // Whether a cell's code was stored as data (storeCharacters) rather than put as
  // text since: a view that lacks a glyph may stand in for data and for text
  // differently. A row that scrolls in, a cleared screen and a new size hold none.
  bool stored(int row, int column) const { return stored_[rowMap_[row - 1]][column - 1]; }
  // The stored cells of one row, bit c - 1 for column c.
  const std::bitset<kColumns>& storedCells(int row) const { return stored_[rowMap_[row - 1]]; }

  // Lit cells stand out from the rest, whatever their colours, until they are
  // put out; a row that scrolls in, a cleared screen and a new size have none.
  // Cells past the row's end are not lit.
  void light(int row, int column, int count);
  void putOutLights();
  bool lit(int row, int column) const { return lit_[rowMap_[row - 1]][column - 1]; }
  // The lit cells of one row, bit c - 1 for column c.
  const std::bitset<kColumns>& litCells(int row) const { return lit_[rowMap_[row - 1]]; }

  const Cell& cell(int row, int column) const { return cells_[rowMap_[row - 1]][column - 1]; }
  // True when every cell is as setScreenSize left it.
  bool isPristine() const;
  // The cells of one row, 80 of them.
  const Cell* rowCells(int row) const { return cells_[rowMap_[row - 1]].data(); }

 private:
  using Row = std::array<Cell, kColumns>;
  Row& storageRow(int row) { return cells_[rowMap_[row - 1]]; }
  void scrollRegionUp();

  std::array<Row, kMaxRows> cells_{};
  std::array<std::bitset<kColumns>, kMaxRows> lit_{};     // by storage row, as cells_
  std::array<std::bitset<kColumns>, kMaxRows> stored_{};  // the same
  // Screen row -> storage row, so that scrolling the region moves indices, not cells.
  std::array<std::uint8_t, kMaxRows> rowMap_{};
  int rows_ = 25;
  int top_ = 1;
  int bottom_ = 25;
  int row_ = 1;
  int column_ = 1;
  bool wrapPending_ = false;
  std::uint8_t attribute_ = 0x07;
};

// One row as plain UTF-8 text into out (room for 3 bytes a column): the glyphs
// of its codes (code 0 blank), trailing blanks trimmed; gives its length.
std::size_t plainRow(const TextScreen& screen, int row, char* out);

}  // namespace glimra::platform
