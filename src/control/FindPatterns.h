// The patterns a scan looks for: text as typed, or bytes written in hex with
// "??" for any byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimra::control {

// The longest pattern, in bytes.
inline constexpr std::size_t kLongestPattern = 256;

// One pattern: the bytes sought and, byte for byte, whether it must match (a
// "??" of a byte pattern matches any byte).
struct FindPattern {
  std::string bytes;
  std::vector<bool> anyByte;  // as long as bytes
  std::string typed;          // the value as the user typed it
  bool hex = false;           // written in hex (--find-bytes); its letters keep their case
  bool operator==(const FindPattern&) const = default;
};

// Text as typed, its bytes as they come (UTF-8 stays UTF-8); none when it is
// empty or longer than kLongestPattern.
std::optional<FindPattern> textPattern(std::string_view text);

// Bytes in hex: pairs of hex digits in either case, or "??" for any byte, with
// blanks and colons between the bytes and blanks around them ("FF D8 FF",
// "ffd8ff", "7f:45:4c:46"); none for anything else, for no byte at all and for
// more than kLongestPattern bytes.
std::optional<FindPattern> bytePattern(std::string_view hex);

// How the screen names a pattern: a text in double quotes, its UTF-8 characters
// of the upper half of the PC character set made their codes; bytes as hex
// pairs in capitals with blanks between them ("FF D8 ?? FF"). One longer than
// most characters is cut, and "..." ends it (before the closing quote).
std::string shownPattern(const FindPattern& pattern, std::size_t most = 4 * kLongestPattern);

}  // namespace glimra::control
