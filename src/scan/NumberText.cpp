// The number text.
#include "scan/NumberText.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace glimra::scan {
namespace {

// "00" to "99": two digits per division.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

}  // namespace

std::size_t writeNumberText(char* out, double value) {
  auto n = value > 0 ? static_cast<std::uint64_t>(value) : std::uint64_t{0};
  // Digits from the right end of a buffer twice the longest number, so that a
  // copy of a fixed 20 bytes from the first digit stays inside it.
  char digits[40];
  char* first = digits + 20;
  while (n >= 100) {
    first -= 2;
    std::memcpy(first, &kDigitPairs[2 * (n % 100)], 2);
    n /= 100;
  }
  if (n >= 10) {
    first -= 2;
    std::memcpy(first, &kDigitPairs[2 * n], 2);
  } else {
    *--first = static_cast<char>('0' + n);
  }
  const auto count = static_cast<std::size_t>(digits + 20 - first);
  out[0] = ' ';
  std::memcpy(out + 1, first, 20);
  return count + 1;
}

std::string numberText(double value) {
  char buffer[kNumberTextRoom];
  return std::string(buffer, writeNumberText(buffer, value));
}

}  // namespace glimra::scan
