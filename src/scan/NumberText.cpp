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

}  // namespace glimra::scan
