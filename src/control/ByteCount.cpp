// Counts of bytes as typed.
#include "control/ByteCount.h"

namespace glimra::control {
namespace {

// Gives -1 for a character that is no digit in this base, so an "a" ends a decimal number but
// counts as 10 in a hexadecimal one.
int digitOf(char c, unsigned base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d >= 0 && static_cast<unsigned>(d) < base ? d : -1;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The factor a suffix stands for; 0 for none known.
std::uint64_t factorOf(std::string_view suffix) {
  if (suffix.empty()) return 1;
  if (suffix.size() > 2 || (suffix.size() == 2 && upper(suffix[1]) != 'B')) return 0;
  const bool decimal = suffix.size() == 2;
  const std::uint64_t step = decimal ? 1000 : 1024;
  switch (upper(suffix[0])) {
    case 'K': return step;
    case 'M': return step * step;
    case 'G': return step * step * step;
    default: return 0;
  }
}

}  // namespace

std::optional<std::uint64_t> byteCountOf(std::string_view typed) {
  unsigned base = 10;
  // A bare "0x" stays decimal: its 0 is read, then "x" fails as a suffix.
  if (typed.size() > 2 && typed[0] == '0' && (typed[1] == 'x' || typed[1] == 'X')) {
    base = 16;
    typed.remove_prefix(2);
  }
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i < typed.size(); ++i) {
    const int d = digitOf(typed[i], base);
    if (d < 0) break;
    // Tested before the multiplication, so n never passes kMostBytes or wraps: after
    // 922337203685477580 a decimal 7 still fits and an 8 is refused.
    if (n > (kMostBytes - static_cast<std::uint64_t>(d)) / base) return std::nullopt;
    n = n * base + static_cast<std::uint64_t>(d);
  }
  if (i == 0) return std::nullopt;
  const std::uint64_t factor = factorOf(typed.substr(i));
  // The zero test must come first, as it keeps the division from dividing by zero.
  if (factor == 0 || n > kMostBytes / factor) return std::nullopt;
  return n * factor;
}

}  // namespace glimra::control
