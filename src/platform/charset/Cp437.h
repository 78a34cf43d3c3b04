// The PC character set: the Unicode glyph of each of the 256 screen codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glimra::platform {

// The glyph of a screen code; code 0 is a blank.
char32_t cp437Glyph(std::uint8_t code);

// The key of the VT100 line-drawing character that stands for a code's glyph on
// a terminal without it (box lines single or double, shades, the full block and a
// few symbols: 'x' is the vertical line, 'q' the horizontal), or 0 for none.
char lineDrawingKey(std::uint8_t code);

// A printable ASCII character that looks like a code's glyph, for a terminal
// that lacks the glyph: ">" for "»", "e" for "é", "|" for "│", "*" for a symbol
// with no letter's shape; each printable ASCII code itself, a blank for 0 and 255.
char plainLookAlike(std::uint8_t code);

// Writes the UTF-8 form of a code's glyph at out (room for 3 bytes); gives its length.
std::size_t writeGlyphUtf8(char* out, std::uint8_t code);

// Appends the UTF-8 form of a code's glyph to out.
void appendGlyphUtf8(std::string& out, std::uint8_t code);

// The code of the upper half (128 to 255) whose glyph is the character, or 0.
std::uint8_t upperCodeOf(char32_t character);

// A UTF-8 sequence at the start of text: its character and its length in bytes;
// length 0 when text does not start with a well-formed sequence of two bytes or more.
struct Utf8Sequence {
  char32_t character = 0;
  std::size_t length = 0;
};
Utf8Sequence utf8SequenceAt(std::string_view text);

// Text typed in UTF-8 in the PC character set: each well-formed sequence of a
// character of the upper half becomes its code (é is 130); every other byte stays.
// decoded, when given, gets one flag per byte of the result: whether it came from
// such a sequence.
std::string cp437FromUtf8(std::string_view text, std::vector<bool>* decoded = nullptr);

// Text as the user typed it, for a report: well-formed UTF-8 of printable
// characters as it is, every other byte (controls included) as its glyph.
void appendTypedUtf8(std::string& out, std::string_view typed);

}  // namespace glimra::platform
