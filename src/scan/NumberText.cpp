// The number text.
#include "scan/NumberText.h"

#include <charconv>
#include <cstdint>

namespace glimra::scan {

void appendNumberText(std::string& out, double value) {
  char text[kNumberTextRoom];
  text[0] = ' ';
  const auto whole = value > 0 ? static_cast<std::uint64_t>(value) : std::uint64_t{0};
  char* end = std::to_chars(text + 1, text + sizeof text, whole).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

}  // namespace glimra::scan
