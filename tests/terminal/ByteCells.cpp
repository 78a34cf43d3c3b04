// The model of a terminal of one cell a byte.
#include "ByteCells.h"

#include <algorithm>
#include <string>

namespace glimra::terminal_testing {

// Replays a program's output onto a grid of cells, so that a test can ask afterwards what stands
// where. feed walks the bytes: printing ones go to put, which writes at the cursor and moves it,
// and an ESC goes to sequence, which hands bracketed sequences on to control. They all share the
// cursor, the pending wrap and the chosen character sets, so the result depends on the order of
// the bytes but not on how they are cut into feeds. Positions count from 0 inside and from 1 in at
// and in the sequences.
ByteCells::ByteCells(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(rows, std::vector<ByteCell>(columns)) {}

// Does no range check: row and column must lie within 1 and the sizes given to the constructor.
const ByteCell& ByteCells::at(int row, int column) const {
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

void ByteCells::feed(std::string_view bytes) {
  // What the last feed left unfinished goes in front, so a sequence cut in two is parsed again
  // from its ESC.
  const std::string joined = partial_ + std::string(bytes);
  partial_.clear();
  const std::string_view all = joined;
  std::size_t i = 0;
  while (i < all.size()) {
    const auto byte = static_cast<unsigned char>(all[i]);
    if (byte == 0x1b) {
      const std::size_t end = sequence(all, i);
      // 0 can stand for "not whole" because a finished sequence ends at least two bytes past its
      // ESC.
      if (end == 0) {
        partial_ = std::string(all.substr(i));
        return;
      }
      i = end;
      continue;
    }
    ++i;
    switch (byte) {
      case '\r': column_ = 0, pendingWrap_ = false; break;
      case '\n': row_ = std::min(row_ + 1, rows_ - 1); break;
      case '\b': column_ = std::max(column_ - 1, 0), pendingWrap_ = false; break;
      case '\a': break;
      case 0x0e: shifted_ = 1; break;
      case 0x0f: shifted_ = 0; break;
      default:
        if (byte < 0x20 || (byte >= 0x7f && byte <= 0x9f)) {
          unknown_.push_back(std::string(1, static_cast<char>(byte)));
        } else {
          put(byte);
        }
    }
  }
}

void ByteCells::put(unsigned char byte) {
  // A character in the last column leaves the cursor there, and only the next one wraps. With 80
  // columns, 80 characters count no wrap; the 81st counts one and lands in the first column of the
  // next row, or of the same row at the bottom, as nothing scrolls.
  if (pendingWrap_) {
    ++wraps_;
    column_ = 0;
    row_ = std::min(row_ + 1, rows_ - 1);
    pendingWrap_ = false;
  }
  // The line-drawing set replaces only the lower-case range and a few around it.
  const bool lineDrawing = setLineDrawing_[shifted_] && byte >= 0x5f && byte <= 0x7e;
  last_ = {byte, lineDrawing};
  cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_)] = last_;
  if (column_ == columns_ - 1) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

// Applies the escape sequence at bytes[at]; where it ends, or 0 while it is not whole.
std::size_t ByteCells::sequence(std::string_view bytes, std::size_t at) {
  std::size_t i = at + 1;
  if (i >= bytes.size()) return 0;
  if (bytes[i] == '[') {
    const std::size_t first = ++i;
    while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) ++i;
    if (i >= bytes.size()) return 0;
    control(bytes.substr(first, i - first), bytes[i]);
    return i + 1;
  }
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2f) ++i;
  if (i >= bytes.size()) return 0;
  // Without the ESC but with the final byte: ESC ( 0 gives "(0", which turns line drawing on for
  // G0.
  const std::string_view whole = bytes.substr(at + 1, i - at);
  if (whole == "7") {
    savedRow_ = row_, savedColumn_ = column_;
  } else if (whole == "8") {
    row_ = savedRow_, column_ = savedColumn_, pendingWrap_ = false;
  } else if (whole.size() == 2 && (whole[0] == '(' || whole[0] == ')')) {
    setLineDrawing_[whole[0] == ')'] = whole[1] == '0';
  } else if (whole != ">" && whole != "=") {
    unknown_.push_back("\x1b" + std::string(whole));
  }
  return i + 1;
}

void ByteCells::control(std::string_view parameters, char final) {
  std::vector<int> numbers;
  const bool isPrivate = !parameters.empty() && (parameters[0] < '0' || parameters[0] > ';');
  if (!isPrivate) {
    int number = 0;
    for (const char c : parameters) {
      if (c == ';') {
        numbers.push_back(number);
        number = 0;
      } else {
        number = number * 10 + (c - '0');
      }
    }
    // The last number has no semicolon after it: "5;10" gives 5 and 10, and empty parameters give
    // a single 0.
    numbers.push_back(number);
  }
  const auto number = [&](std::size_t which, int otherwise) {
    // A 0 counts as left out, so both "H" and "0;0H" go to the top left.
    return which < numbers.size() && numbers[which] != 0 ? numbers[which] : otherwise;
  };
  const int n = number(0, 1);
  pendingWrap_ = false;
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(number(0, 1), 1, rows_) - 1;
      column_ = std::clamp(number(1, 1), 1, columns_) - 1;
      break;
    case 'd': row_ = std::clamp(n, 1, rows_) - 1; break;
    case 'G': column_ = std::clamp(n, 1, columns_) - 1; break;
    case 'A': row_ = std::max(row_ - n, 0); break;
    case 'B': row_ = std::min(row_ + n, rows_ - 1); break;
    case 'C': column_ = std::min(column_ + n, columns_ - 1); break;
    case 'D': column_ = std::max(column_ - n, 0); break;
    case 'K': {
      const int mode = number(0, 0);
      // clear takes both ends as inclusive: with the cursor at 10 of 80 columns, mode 0 blanks 10
      // to 79, mode 1 blanks 0 to 10 and mode 2 the whole row.
      clear(row_, mode == 0 ? column_ : 0, mode == 1 ? column_ : columns_ - 1);
      break;
    }
    case 'J': {
      const int mode = number(0, 0);
      if (mode == 0) clear(row_, column_, columns_ - 1);
      for (int r = 0; r < rows_; ++r) {
        if ((mode == 0 && r > row_) || (mode == 1 && r < row_) || mode == 2) {
          clear(r, 0, columns_ - 1);
        }
      }
      if (mode == 1) clear(row_, 0, column_);
      break;
    }
    case 'X': clear(row_, column_, std::min(column_ + n, columns_) - 1); break;
    case 'b':  // the last character again
      for (int i = 0; i < n; ++i) put(last_.byte);
      break;
    case '@':
    case 'P': {
      auto& row = cells_[static_cast<std::size_t>(row_)];
      const auto at = row.begin() + column_;
      // Capped at the cells from the cursor to the margin, so that the erase stays inside the row.
      const int count = std::min(n, columns_ - column_);
      if (final == '@') {
        row.insert(at, static_cast<std::size_t>(count), ByteCell{});
        // Cuts off the cells that the insertion pushed past the right margin.
        row.resize(static_cast<std::size_t>(columns_));
      } else {
        row.erase(at, at + count);
        row.resize(static_cast<std::size_t>(columns_));
      }
      break;
    }
    case 'r':  // the scrolling region, which puts the cursor home
      if (!isPrivate) row_ = column_ = 0;
      break;
    case 'm':  // looks, modes, requests, the window, the cursor's shape, the bell: no cells
    case 'h':
    case 'l':
    case 'n':
    case 't':
    case 'c':
    case ']': break;
    default: unknown_.push_back("\x1b[" + std::string(parameters) + final);
  }
}

void ByteCells::clear(int row, int from, int to) {
  for (int c = from; c <= to; ++c) {
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = ByteCell{};
  }
}

}  // namespace glimra::terminal_testing
