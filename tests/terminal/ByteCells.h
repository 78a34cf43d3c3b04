// What a terminal of 8-bit characters shows of a program's output: each byte that
// is no control one cell, and the cursor moves, erasures and character sets that
// ncurses sends applied to a screen of cells.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glimra::terminal_testing {

struct ByteCell {
  unsigned char byte = ' ';
  bool lineDrawing = false;  // shown from the line-drawing set
  bool operator==(const ByteCell&) const = default;
};

class ByteCells {
 public:
  ByteCells(int rows, int columns);
  void feed(std::string_view bytes);
  // Rows and columns from 1.
  const ByteCell& at(int row, int column) const;
  // What the model does not know (sequences, C1 and other controls): a screen it
  // cannot tell, which a test must not take for one it can.
  const std::vector<std::string>& unknown() const { return unknown_; }
  // Characters written past the right margin, which the terminal wraps onto the next row.
  int wraps() const { return wraps_; }

 private:
  void put(unsigned char byte);
  std::size_t sequence(std::string_view bytes, std::size_t at);
  void control(std::string_view parameters, char final);
  void clear(int row, int from, int to);

  int rows_;
  int columns_;
  std::vector<std::vector<ByteCell>> cells_;
  int row_ = 0;
  int column_ = 0;
  bool pendingWrap_ = false;
  int savedRow_ = 0;
  int savedColumn_ = 0;
  bool setLineDrawing_[2] = {false, false};  // G0, G1
  int shifted_ = 0;                          // 1 after SO, 0 after SI
  ByteCell last_;
  std::string partial_;  // a sequence cut between feeds
  std::vector<std::string> unknown_;
  int wraps_ = 0;
};

}  // namespace glimra::terminal_testing
