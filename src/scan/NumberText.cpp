// The number text.
#include "scan/NumberText.h"

#include <cstdint>

namespace glimra::scan {
std::size_t writeNumberText(char* out, double value) {
  auto n = value > 0 ? static_cast<std::uint64_t>(value) : std::uint64_t{0};
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  out[0] = ' ';
  for (std::size_t i = 0; i < count; ++i) out[1 + i] = digits[count - 1 - i];
  return count + 1;
}

std::string numberText(double value) {
  char buffer[kNumberTextRoom];
  return std::string(buffer, writeNumberText(buffer, value));
}

}  // namespace glimra::scan
