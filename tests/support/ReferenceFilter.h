// The line rule stated plainly, to check the line routine against.
#pragma once

#include <cstdint>
#include <string>

namespace glimra::testing {

// Readable: '.' to ':', 'A' to 'Z', 'a' to 'z'. Everything else reads as a blank.
inline char readableOrBlank(std::uint8_t c) {
  const bool readable = (c >= 46 && c <= 58) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
  return readable ? static_cast<char>(c) : ' ';
}

// A readable character whose two positions before and two after are all blanks
// becomes a blank. Before position 1 stand the previous text line's positions 79
// and 80 ("!!" before the first line), after position 80 two non-blanks.
struct ReferenceFilter {
  std::uint8_t before79 = '!';
  std::uint8_t before80 = '!';

  // The text line of a chunk of up to 80 bytes; a short chunk is padded with blanks.
  std::string textLine(const std::string& chunk) {
    std::string cells(84, ' ');
    cells[0] = static_cast<char>(before79);
    cells[1] = static_cast<char>(before80);
    cells[82] = cells[83] = '!';
    for (std::size_t i = 0; i < chunk.size() && i < 80; ++i) {
      cells[i + 2] = readableOrBlank(static_cast<std::uint8_t>(chunk[i]));
    }
    std::string text = cells.substr(2, 80);
    for (std::size_t i = 2; i < 82; ++i) {
      if (cells[i - 2] == ' ' && cells[i - 1] == ' ' && cells[i + 1] == ' ' && cells[i + 2] == ' ')
        text[i - 2] = ' ';
    }
    before79 = static_cast<std::uint8_t>(text[78]);
    before80 = static_cast<std::uint8_t>(text[79]);
    return text;
  }
};

}  // namespace glimra::testing
