// The patterns a scan looks for: text as typed, bytes written in hex (with
// nibbles, gaps, alternatives and quoted text), and regular expressions over
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimra::control {

// The longest text pattern, in bytes.
inline constexpr std::size_t kLongestPattern = 256;
// The longest match any pattern can make, in bytes: a byte pattern may not be
// longer, and a longer match of an expression is reported cut to this length.
inline constexpr std::size_t kLongestMatch = 4096;

enum class PatternKind : std::uint8_t { text, bytes, expression };

// One pattern. Text and byte patterns of one length have their bytes and, byte
// for byte, the bits that must match (0xFF the byte itself, 0xF0 or 0x0F one
// nibble, 0 any byte). Byte patterns and expressions also have their expression
// over bytes, in the syntax the search compiles (for byte patterns it is built
// here; for expressions it is the value as typed).
struct FindPattern {
  PatternKind kind = PatternKind::text;
  std::string bytes;                // masked bits 0; empty when the length varies
  std::vector<std::uint8_t> masks;  // as long as bytes
  std::string expression;
  // A byte pattern whose length varies, or an expression whose parts all
  // reverse: the expression of its bytes read from the last to the first, for a
  // search backwards from a match's end; else empty.
  std::string reversed;
  std::string typed;  // the value as the user typed it
  std::string
      origin;  // where a pattern file gave it ("pattern file 'F', line 3"); empty for an option
  bool written = false;  // a byte pattern of hex pairs alone, shown in its own hex form
  std::uint32_t shortest = 0, longest = 0;  // the lengths of its matches (expressions: unknown, 0)
  bool operator==(const FindPattern&) const = default;

  // Whether all its matches have one length: then every place it stands is a
  // match, overlaps too. An expression's matches, or those of a byte pattern
  // whose length varies, are the leftmost and then longest, and never overlap.
  bool everyPlace() const { return kind != PatternKind::expression && shortest == longest; }
};

// The forms a text pattern is sought in: as given, and with --wide also as
// UTF-16 (each byte followed, or preceded, by a zero byte).
enum PatternForm : std::uint8_t { kAsGiven = 0, kUtf16Le = 1, kUtf16Be = 2 };

// Bytes as the search's expressions take them, each "\xNN": every byte, one of
// the syntax's signs too, then stands for itself.
std::string escapedBytes(std::string_view bytes);

// A text pattern's bytes in one of its forms.
std::string formBytes(const FindPattern& pattern, PatternForm form);

// Text as typed, its bytes as they come (UTF-8 stays UTF-8); none when it is
// empty or longer than kLongestPattern.
std::optional<FindPattern> textPattern(std::string_view text);

// Bytes in hex, or why not: pairs of hex digits in either case, with "?" for a
// nibble ("4?", "?F", "??"); gaps of any bytes "[N]" or "[N-M]"; alternatives
// "( 4D 5A | 7F 45 )", nested too; text in double quotes ("PK" 03 04, with \" and
// \\ for the quote and the backslash). Blanks between and around the parts;
// colons only between two bytes ("7f:45:4c:46"). Refused: anything else, no
// byte at all, an empty alternative, and matches longer than kLongestMatch.
struct BytePatternRead {
  std::optional<FindPattern> pattern;
  std::string why;  // when there is none
};
BytePatternRead readBytePattern(std::string_view hex);
std::optional<FindPattern> bytePattern(std::string_view hex);

// A regular expression over bytes, as typed; none when it is empty. Whether the
// search can compile it is the search's to say.
std::optional<FindPattern> expressionPattern(std::string_view expression);

// A line of a pattern file: text, "hex:" and a byte pattern, "re:" and an
// expression, or "text:" and a text (that may begin with "#" or a prefix). Blank
// lines and those that begin with "#" hold none (nullopt, no why); a bad line
// gives why.
struct PatternLine {
  std::optional<FindPattern> pattern;
  std::string why;
};
PatternLine patternOfLine(std::string_view line);

// How the screen names a pattern: a text in double quotes, its UTF-8 characters
// of the upper half of the PC character set made their codes; bytes of hex pairs
// alone as hex pairs in capitals with blanks between them ("FF D8 4? FF"), other
// byte patterns as typed; an expression between slashes ("/[a-z]+@/"). One
// longer than most characters is cut, and "..." ends it (before the closing
// quote or slash).
std::string shownPattern(const FindPattern& pattern, std::size_t most = 4 * kLongestMatch);

}  // namespace glimra::control
