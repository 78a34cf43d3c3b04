// Reading the patterns a scan looks for.
#include "control/FindPatterns.h"

#include "platform/charset/Cp437.h"

namespace glimra::control {
namespace {

// Turns typed search values into byte patterns, and patterns back into text for the screen. Both
// parsers give nothing for a value they can't take, and otherwise keep bytes and anyByte equally
// long, which hexForm relies on when it indexes both with one counter.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "FF D8 ?? FF".
std::string hexForm(const FindPattern& pattern) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t i = 0; i < pattern.bytes.size(); ++i) {
    if (i > 0) shown.push_back(' ');
    if (pattern.anyByte[i]) {
      shown += "??";
      continue;
    }
    // Unsigned, because a negative char would shift to a negative index; 0xD8 gives digits 13 and
    // 8, "D8".
    const auto byte = static_cast<unsigned char>(pattern.bytes[i]);
    shown.push_back(kDigits[byte >> 4]);
    shown.push_back(kDigits[byte & 15]);
  }
  return shown;
}

}  // namespace

std::optional<FindPattern> textPattern(std::string_view text) {
  if (text.empty() || text.size() > kLongestPattern) return std::nullopt;
  FindPattern pattern;
  pattern.bytes = std::string(text);
  pattern.anyByte.assign(text.size(), false);
  pattern.typed = std::string(text);
  return pattern;
}

std::optional<FindPattern> bytePattern(std::string_view hex) {
  FindPattern pattern;
  pattern.typed = std::string(hex);
  pattern.hex = true;
  std::size_t i = hex.find_first_not_of(' ');
  // For blanks alone, npos + 1 wraps to 0; the next test returns before end is used.
  const std::size_t end = hex.find_last_not_of(' ') + 1;
  if (i == std::string_view::npos) return std::nullopt;
  bool separated = true;  // a colon stands only between two bytes
  while (i < end) {
    if (hex[i] == ' ' || hex[i] == ':') {
      // Blanks leave separated as it is, so "7f : 45" passes while "7f: :45" and a leading colon
      // are refused.
      if (hex[i] == ':' && separated) return std::nullopt;
      separated = separated || hex[i] == ':';
      ++i;
      continue;
    }
    // Refuses a lone last digit, as in "FFD", and a 257th byte; exactly 256 pass.
    if (i + 1 >= end || pattern.bytes.size() == kLongestPattern) return std::nullopt;
    if (hex[i] == '?' && hex[i + 1] == '?') {
      // A placeholder that keeps the two lengths equal.
      pattern.bytes.push_back('\0');
      pattern.anyByte.push_back(true);
    } else {
      const int high = hexDigit(hex[i]);
      const int low = hexDigit(hex[i + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      pattern.bytes.push_back(static_cast<char>(high * 16 + low));
      pattern.anyByte.push_back(false);
    }
    i += 2;
    separated = false;
  }
  if (separated) return std::nullopt;  // a colon last
  return pattern;
}

std::string shownPattern(const FindPattern& pattern, std::size_t most) {
  constexpr std::string_view kCut = "...";
  const std::size_t quotes = pattern.hex ? 0 : 2;
  std::string shown = pattern.hex ? hexForm(pattern) : platform::cp437FromUtf8(pattern.bytes);
  if (shown.size() + quotes > most) {
    // The comparison keeps the unsigned subtraction from wrapping; with too little room only the
    // dots remain. With most at 10, "FF D8 FF E0" has room for 7, "FF D8 F", whose half byte is
    // then dropped to give "FF D8 ...".
    const std::size_t room = most > quotes + kCut.size() ? most - quotes - kCut.size() : 0;
    shown.resize(room);
    // A cut byte pattern ends with a whole byte.
    if (pattern.hex && !shown.empty() && shown.back() != ' ' && room % 3 == 1) shown.pop_back();
    shown += kCut;
  }
  return pattern.hex ? shown : "\"" + shown + "\"";
}

}  // namespace glimra::control
