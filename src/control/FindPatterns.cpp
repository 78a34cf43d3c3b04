// Reading the patterns a scan looks for.
#include "control/FindPatterns.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "control/ReversedExpression.h"
#include "platform/charset/Cp437.h"

namespace glimra::control {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Turns typed search values into byte patterns, and patterns back into text for the screen. Both
// parsers give nothing for a value they can't take, and otherwise keep bytes and anyByte equally
// long, which hexForm relies on when it indexes both with one counter.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void putByte(std::string& expression, std::uint8_t byte) {
  expression += "\\x";
  expression.push_back(kDigits[byte >> 4]);
  expression.push_back(kDigits[byte & 15]);
}

// One byte under a mask, as an expression over bytes (any byte is ".", which
// the search compiles to match every byte).
std::string byteExpression(std::uint8_t byte, std::uint8_t mask) {
  std::string e;
  if (mask == 0xFF) {
    putByte(e, byte);
  } else if (mask == 0) {
    e = ".";
  } else if (mask == 0xF0) {
    e = "[";
    putByte(e, byte);
    e += "-";
    putByte(e, static_cast<std::uint8_t>(byte | 0x0F));
    e += "]";
  } else {
    e = "[";
    for (int high = 0; high < 16; ++high) putByte(e, static_cast<std::uint8_t>(high << 4 | byte));
    e += "]";
  }
  return e;
}

// "FF D8 4? FF".
std::string hexForm(const FindPattern& pattern) {
  constexpr char kCapitals[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t i = 0; i < pattern.bytes.size(); ++i) {
    if (i > 0) shown.push_back(' ');
    const auto byte = static_cast<unsigned char>(pattern.bytes[i]);
    const std::uint8_t mask = pattern.masks[i];
    shown.push_back((mask & 0xF0) != 0 ? kCapitals[byte >> 4] : '?');
    shown.push_back((mask & 0x0F) != 0 ? kCapitals[byte & 15] : '?');
  }
  return shown;
}

// A byte pattern read part by part: a sequence of parts, each a byte, a gap, a
// quoted text or alternatives in parentheses.
class BytePatternReader {
 public:
  explicit BytePatternReader(std::string_view hex) : hex_(hex) {}

  BytePatternRead read() {
    Sequence whole;
    if (!sequence(whole, 0)) return fail();
    skipBlanks();
    if (at_ < hex_.size()) {
      why_ = hex_[at_] == '|' ? "alternatives stand in parentheses: ( 4D 5A | 7F 45 )"
                              : "an unmatched )";
      return fail();
    }
    if (whole.longest == 0) {
      why_ = "no byte";
      return fail();
    }
    if (whole.longest > kLongestMatch) {
      why_ = "matches longer than 4096 bytes";
      return fail();
    }
    FindPattern pattern;
    pattern.kind = PatternKind::bytes;
    pattern.typed = std::string(hex_);
    pattern.expression = std::move(whole.expression);
    pattern.expression.shrink_to_fit();  // grown a part at a time: up to twice its size
    if (whole.shortest != whole.longest) pattern.reversed = whole.reversed();
    pattern.shortest = static_cast<std::uint32_t>(whole.shortest);
    pattern.longest = static_cast<std::uint32_t>(whole.longest);
    if (whole.plain) {
      pattern.bytes = std::move(whole.bytes);
      pattern.masks = std::move(whole.masks);
      pattern.written = whole.pairsOnly;
    }
    return {std::move(pattern), {}};
  }

 private:
  struct Sequence {
    std::string expression;
    // Its parts each reversed, in their order: read from the last, the reversed
    // sequence (appended to, never inserted at the front of).
    std::vector<std::string> reversedParts;
    std::size_t shortest = 0, longest = 0;
    // plain: no alternatives and no gap of a range: then the bytes and masks.
    bool plain = true;
    bool pairsOnly = true;
    std::string bytes;
    std::vector<std::uint8_t> masks;
    void add(std::uint8_t byte, std::uint8_t mask) {
      bytes.push_back(static_cast<char>(byte & mask));
      masks.push_back(mask);
      std::string e = byteExpression(byte & mask, mask);
      expression += e;
      reversedParts.push_back(std::move(e));
      ++shortest;
      ++longest;
    }
    std::string reversed() const {
      std::string r;
      r.reserve(expression.size());
      for (auto part = reversedParts.rbegin(); part != reversedParts.rend(); ++part) r += *part;
      return r;
    }
  };

  BytePatternRead fail() { return {std::nullopt, why_}; }
  void skipBlanks() {
    while (at_ < hex_.size() && hex_[at_] == ' ') ++at_;
  }
  // Every length is kept far below overflow: past the bound nothing is added.
  static constexpr std::size_t kFar = 4 * kLongestMatch;

  bool sequence(Sequence& s, int depth) {
    bool lastByte = false;  // the part before is a byte (a colon may follow)
    bool colon = false;     // a colon came after it
    for (;;) {
      skipBlanks();
      if (at_ == hex_.size() || hex_[at_] == '|' || hex_[at_] == ')') break;
      if (s.longest > kFar) return tooLong();
      const char c = hex_[at_];
      if (c == ':') {
        if (!lastByte || colon) return failWith("a colon stands only between two bytes");
        colon = true;
        ++at_;
        continue;
      }
      if (colon && (hexDigit(c) < 0 && c != '?')) {
        return failWith("a colon stands only between two bytes");
      }
      colon = false;
      lastByte = false;
      if (c == '[') {
        if (!gap(s)) return false;
      } else if (c == '"') {
        if (!quoted(s)) return false;
      } else if (c == '(') {
        if (depth >= 16) return failWith("alternatives nested too deep");
        if (!alternatives(s, depth)) return false;
      } else {
        if (!pair(s)) return false;
        lastByte = true;
      }
    }
    if (colon) return failWith("a colon stands only between two bytes");
    return true;
  }

  bool failWith(std::string why) {
    why_ = std::move(why);
    return false;
  }
  bool tooLong() { return failWith("matches longer than 4096 bytes"); }

  bool pair(Sequence& s) {
    if (at_ + 1 >= hex_.size()) return failWith("a lone hex digit");
    const char a = hex_[at_], b = hex_[at_ + 1];
    const int high = a == '?' ? 0 : hexDigit(a);
    const int low = b == '?' ? 0 : hexDigit(b);
    if (high < 0 || low < 0) {
      return failWith(hexDigit(a) >= 0 || a == '?' ? "a lone hex digit"
                                                   : std::string("'") + a + "' is no hex digit");
    }
    const auto mask = static_cast<std::uint8_t>((a == '?' ? 0 : 0xF0) | (b == '?' ? 0 : 0x0F));
    s.add(static_cast<std::uint8_t>(high << 4 | low), mask);
    at_ += 2;
    return true;
  }

  // A count in decimal of at most kLongestMatch.
  bool count(std::size_t& n) {
    const char* const begin = hex_.data() + at_;
    const auto [stop, error] = std::from_chars(begin, hex_.data() + hex_.size(), n);
    if (error != std::errc{} || stop == begin) return false;
    at_ += static_cast<std::size_t>(stop - begin);
    return n <= kLongestMatch;
  }

  // "[N]" or "[N-M]": N to M bytes of any value.
  bool gap(Sequence& s) {
    constexpr std::string_view kGap = "a gap is [N] or [N-M], N not above M, at most 4096";
    ++at_;
    skipBlanks();
    std::size_t least = 0, most = 0;
    if (!count(least)) return failWith(std::string(kGap));
    skipBlanks();
    most = least;
    if (at_ < hex_.size() && hex_[at_] == '-') {
      ++at_;
      skipBlanks();
      if (!count(most) || most < least) return failWith(std::string(kGap));
      skipBlanks();
    }
    if (at_ == hex_.size() || hex_[at_] != ']') return failWith(std::string(kGap));
    ++at_;
    s.pairsOnly = false;
    if (least == most) {
      for (std::size_t i = 0; i < least && s.longest <= kFar; ++i) s.add(0, 0);
      return true;
    }
    s.plain = false;
    const std::string e = ".{" + std::to_string(least) + "," + std::to_string(most) + "}";
    s.expression += e;
    s.reversedParts.push_back(e);
    s.shortest += least;
    s.longest += most;
    return true;
  }

  // Text in double quotes: its bytes as typed.
  bool quoted(Sequence& s) {
    ++at_;
    std::size_t n = 0;
    for (;; ++n) {
      if (at_ == hex_.size()) return failWith("an unclosed quote");
      char c = hex_[at_++];
      if (c == '"') break;
      if (c == '\\') {
        if (at_ == hex_.size()) return failWith("an unclosed quote");
        c = hex_[at_++];
        if (c != '"' && c != '\\') return failWith("in quotes only \\\" and \\\\ are escapes");
      }
      if (s.longest > kFar) return tooLong();
      s.add(static_cast<std::uint8_t>(c), 0xFF);
    }
    if (n == 0) return failWith("empty quotes");
    s.pairsOnly = false;
    return true;
  }

  // "( A | B | ... )".
  bool alternatives(Sequence& s, int depth) {
    ++at_;
    std::string expression = "(?:";
    std::string reversed = "(?:";
    std::size_t shortest = SIZE_MAX, longest = 0;
    for (bool first = true;; first = false) {
      Sequence branch;
      if (!sequence(branch, depth + 1)) return false;
      if (branch.longest == 0) return failWith("an empty alternative");
      if (!first) expression += "|";
      if (!first) reversed += "|";
      expression += branch.expression;
      reversed += branch.reversed();
      shortest = std::min(shortest, branch.shortest);
      longest = std::max(longest, branch.longest);
      if (at_ == hex_.size()) return failWith("an unclosed (");
      if (hex_[at_++] == ')') break;
    }
    s.expression += expression + ")";
    s.reversedParts.push_back(reversed + ")");
    s.shortest += shortest;
    s.longest += longest;
    s.plain = false;
    s.pairsOnly = false;
    return true;
  }

  std::string_view hex_;
  std::size_t at_ = 0;
  std::string why_;
};

std::string_view withoutPrefix(std::string_view line, std::string_view prefix, bool& had) {
  had = line.starts_with(prefix);
  return had ? line.substr(prefix.size()) : line;
}

}  // namespace

std::string escapedBytes(std::string_view bytes) {
  std::string e;
  e.reserve(4 * bytes.size());
  for (const char c : bytes) putByte(e, static_cast<std::uint8_t>(c));
  return e;
}

std::string formBytes(const FindPattern& pattern, PatternForm form) {
  if (form == kAsGiven) return pattern.bytes;
  std::string wide;
  for (const char c : pattern.bytes) {
    if (form == kUtf16Be) wide.push_back('\0');
    wide.push_back(c);
    if (form == kUtf16Le) wide.push_back('\0');
  }
  return wide;
}

std::optional<FindPattern> textPattern(std::string_view text) {
  if (text.empty() || text.size() > kLongestPattern) return std::nullopt;
  FindPattern pattern;
  pattern.bytes = std::string(text);
  pattern.masks.assign(text.size(), 0xFF);
  pattern.typed = std::string(text);
  pattern.shortest = pattern.longest = static_cast<std::uint32_t>(text.size());
  return pattern;
}

BytePatternRead readBytePattern(std::string_view hex) { return BytePatternReader(hex).read(); }

std::optional<FindPattern> bytePattern(std::string_view hex) {
  return readBytePattern(hex).pattern;
}

std::optional<FindPattern> expressionPattern(std::string_view expression) {
  if (expression.empty()) return std::nullopt;
  FindPattern pattern;
  pattern.kind = PatternKind::expression;
  pattern.expression = std::string(expression);
  pattern.typed = std::string(expression);
  pattern.reversed = reversedExpression(expression).value_or(std::string());
  return pattern;
}

PatternLine patternOfLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);  // a line ended CR LF
  if (line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with('#')) return {};
  bool had = false;
  if (const std::string_view hex = withoutPrefix(line, "hex:", had); had) {
    BytePatternRead read = readBytePattern(hex);
    return {std::move(read.pattern), read.why};
  }
  if (const std::string_view expression = withoutPrefix(line, "re:", had); had) {
    std::optional<FindPattern> pattern = expressionPattern(expression);
    return {std::move(pattern), pattern ? "" : "an empty expression"};
  }
  const std::string_view text = withoutPrefix(line, "text:", had);
  std::optional<FindPattern> pattern = textPattern(text);
  return {std::move(pattern), pattern ? "" : "a text of 1 to 256 bytes"};
}

std::string shownPattern(const FindPattern& pattern, std::size_t most) {
  constexpr std::string_view kCut = "...";
  const bool hex = pattern.kind == PatternKind::bytes;
  const std::string_view ends = pattern.kind == PatternKind::text         ? "\""
                                : pattern.kind == PatternKind::expression ? "/"
                                                                          : "";
  std::string shown = pattern.kind == PatternKind::text ? platform::cp437FromUtf8(pattern.bytes)
                      : pattern.written                 ? hexForm(pattern)
                                                        : platform::cp437FromUtf8(pattern.typed);
  if (hex && !pattern.written) {
    const std::size_t first = shown.find_first_not_of(' ');
    shown = first == std::string::npos
                ? ""
                : shown.substr(first, shown.find_last_not_of(' ') + 1 - first);
  }
  const std::size_t quotes = 2 * ends.size();
  if (shown.size() + quotes > most) {
    const std::size_t room = most > quotes + kCut.size() ? most - quotes - kCut.size() : 0;
    shown.resize(room);
    // A cut byte pattern in its hex form ends with a whole byte.
    if (pattern.written && !shown.empty() && shown.back() != ' ' && room % 3 == 1) shown.pop_back();
    shown += kCut;
  }
  return std::string(ends) + shown + std::string(ends);
}

}  // namespace glimra::control
