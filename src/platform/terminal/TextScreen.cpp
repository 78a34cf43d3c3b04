// The virtual PC text screen's operations.
#include "platform/terminal/TextScreen.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/charset/Cp437.h"

namespace glimra::platform {
namespace {

static_assert(sizeof(Cell) == 2, "a row of cells is 160 bytes, code and attribute in turn");

// A cell as one 16-bit word: the bits that hold its code. The row-wide stores
// work on words, in blocks of fixed length, which the compiler vectorizes.
constexpr unsigned kCodeShift = std::endian::native == std::endian::little ? 0 : 8;
constexpr auto kAttributeBits = static_cast<std::uint16_t>(~(0xFFu << kCodeShift));

constexpr std::uint16_t attributeWord(std::uint8_t attribute) {
  return static_cast<std::uint16_t>(attribute << (8 - kCodeShift));
}

void putBlock(Cell* cells, const std::uint8_t* codes, std::uint16_t attribute) {
  std::uint16_t words[16];
  for (std::size_t i = 0; i < 16; ++i) {
    words[i] = static_cast<std::uint16_t>((codes[i] << kCodeShift) | attribute);
  }
  std::memcpy(cells, words, sizeof words);
}

void putCells(Cell* cells, const std::uint8_t* codes, std::size_t count, std::uint8_t attribute) {
  if (count < 16) {
    for (std::size_t i = 0; i < count; ++i) cells[i] = Cell{codes[i], attribute};
    return;
  }
  // The last block ends at count, so it may put a few cells again, the same.
  const std::uint16_t word = attributeWord(attribute);
  for (std::size_t i = 0; i + 16 < count; i += 16) putBlock(cells + i, codes + i, word);
  putBlock(cells + count - 16, codes + count - 16, word);
}

// A whole row of blanks, as words: a pattern built in a register, where
// filling with Cell values made the compiler assemble it through memory.
void blankRow(Cell* row, std::uint8_t attribute) {
  const auto word = static_cast<std::uint16_t>((32u << kCodeShift) | attributeWord(attribute));
  std::uint16_t words[TextScreen::kColumns];
  for (std::uint16_t& w : words) w = word;
  std::memcpy(row, words, sizeof words);
}

// Codes into cells from column on, attributes kept: the row taken as words
// whose code bytes are replaced, which vectorizes where byte stores at
// every other address would not. The whole row is copied so that the copies
// have a fixed size.
void storeCodes(Cell* row, std::size_t column, const std::uint8_t* codes, std::size_t count) {
  std::uint16_t words[TextScreen::kColumns];
  std::memcpy(words, row, sizeof words);
  const auto store = [&](std::size_t i) {
    std::uint16_t& word = words[column + i];
    word = static_cast<std::uint16_t>((word & kAttributeBits) | (codes[i] << kCodeShift));
  };
  if (column == 0 && count == TextScreen::kColumns) {
    for (std::size_t i = 0; i < TextScreen::kColumns; ++i) store(i);
  } else {
    for (std::size_t i = 0; i < count; ++i) store(i);
  }
  std::memcpy(row, words, sizeof words);
}

// The bits of count columns from column on (count 1 to 80).
std::bitset<TextScreen::kColumns> columnSpan(std::size_t column, std::size_t count) {
  return (~std::bitset<TextScreen::kColumns>() >> (TextScreen::kColumns - count)) << column;
}

}  // namespace

TextScreen::TextScreen(int rows) { setScreenSize(rows); }

void TextScreen::setScreenSize(int rows) {
  rows_ = rows == 43 ? 43 : 25;
  for (int i = 0; i < kMaxRows; ++i) rowMap_[i] = static_cast<std::uint8_t>(i);
  for (auto& r : cells_) r.fill(Cell{});
  for (auto& r : stored_) r.reset();
  putOutLights();
  attribute_ = 0x07;
  top_ = 1;
  bottom_ = rows_;
  row_ = 1;
  column_ = 1;
  wrapPending_ = false;
}

void TextScreen::clearScreen() {
  for (int r = 1; r < rows_; ++r) {
    blankRow(storageRow(r).data(), attribute_);
    stored_[rowMap_[r - 1]].reset();
  }
  putOutLights();
  row_ = 1;
  column_ = 1;
  wrapPending_ = false;
}

void TextScreen::scrollRegionUp() {
  // The region's storage indices move up one; the top row's storage, blanked,
  // comes in at the bottom.
  std::uint8_t* top = rowMap_.data() + (top_ - 1);
  std::uint8_t* bottom = rowMap_.data() + (bottom_ - 1);
  const std::uint8_t reused = *top;
  std::memmove(top, top + 1, static_cast<std::size_t>(bottom - top));
  *bottom = reused;
  blankRow(cells_[reused].data(), attribute_);
  lit_[reused].reset();
  stored_[reused].reset();
}

void TextScreen::lineEnd() {
  wrapPending_ = false;
  column_ = 1;
  if (row_ == bottom_) {
    scrollRegionUp();
  } else if (row_ < rows_) {
    ++row_;
  }
}

void TextScreen::putText(std::string_view text) {
  // A stretch of one row at a time, as putting the codes one by one would: a
  // pending wrap is taken before the stretch, and one that reaches column 80
  // leaves the cursor there with the wrap pending.
  const auto* codes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t left = text.size();
  if (left == kColumns && column_ == 1) {
    // A whole row from column 1 (where no wrap can be pending), the usual case.
    putCells(storageRow(row_).data(), codes, kColumns, attribute_);
    stored_[rowMap_[row_ - 1]].reset();
    column_ = kColumns;
    wrapPending_ = true;
    return;
  }
  while (left > 0) {
    if (wrapPending_) lineEnd();
    Cell* cells = storageRow(row_).data() + (column_ - 1);
    const std::size_t room = static_cast<std::size_t>(kColumns - column_ + 1);
    const std::size_t n = std::min(left, room);
    putCells(cells, codes, n, attribute_);
    stored_[rowMap_[row_ - 1]] &= ~columnSpan(static_cast<std::size_t>(column_ - 1), n);
    codes += n;
    left -= n;
    if (n == room) {
      column_ = kColumns;
      wrapPending_ = true;
    } else {
      column_ += static_cast<int>(n);
    }
  }
}

void TextScreen::putLine(std::string_view text) {
  putText(text);
  lineEnd();
}

void TextScreen::storeCharacters(int cellIndex, const std::uint8_t* codes, std::size_t count) {
  const std::size_t end = static_cast<std::size_t>(rows_) * kColumns;
  if (cellIndex < 0) return;
  std::size_t index = static_cast<std::size_t>(cellIndex);
  while (count > 0 && index < end) {
    Row& row = cells_[rowMap_[index / kColumns]];
    const std::size_t column = index % kColumns;
    const std::size_t n = std::min(count, kColumns - column);
    storeCodes(row.data(), column, codes, n);
    stored_[rowMap_[index / kColumns]] |= columnSpan(column, n);
    codes += n;
    count -= n;
    index += n;
  }
}

void TextScreen::light(int row, int column, int count) {
  if (row < 1 || row > rows_) return;
  std::bitset<kColumns>& lit = lit_[rowMap_[row - 1]];
  for (int c = std::max(column, 1); c < column + count && c <= kColumns; ++c) {
    lit.set(static_cast<std::size_t>(c - 1));
  }
}

void TextScreen::putOutLights() {
  for (auto& row : lit_) row.reset();
}

bool TextScreen::isPristine() const {
  for (int r = 1; r <= rows_; ++r) {
    for (const Cell& c : cells_[rowMap_[r - 1]]) {
      if (!(c == Cell{})) return false;
    }
    if (lit_[rowMap_[r - 1]].any() || stored_[rowMap_[r - 1]].any()) return false;
  }
  return true;
}

std::size_t plainRow(const TextScreen& screen, int row, char* out) {
  const Cell* cells = screen.rowCells(row);
  int end = TextScreen::kColumns;
  while (end > 0 && (cells[end - 1].code == 32 || cells[end - 1].code == 0)) --end;
  std::size_t length = 0;
  for (int c = 0; c < end; ++c) length += writeGlyphUtf8(out + length, cells[c].code);
  return length;
}

}  // namespace glimra::platform
