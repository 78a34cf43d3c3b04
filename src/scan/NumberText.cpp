// The number text.
#include "scan/NumberText.h"

#include <charconv>

namespace glimra::scan {

void appendNumberText(std::string& out, std::uint64_t value) {
  char text[kNumberTextRoom];
  text[0] = ' ';
  // 42 gives a blank and "42"; the largest value, 20 digits long, fills the array exactly, so the
  // conversion always fits.
  char* end = std::to_chars(text + 1, text + sizeof text, value).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

std::string groupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return digits;
}

}  // namespace glimra::scan
