// The glyphs the terminal view draws the screen codes with: code page 437's own
// for a terminal that decodes UTF-8; for an 8-bit terminal only what the locale's
// character set and the line-drawing set hold, so that no byte 0x80-0x9F (which
// such a terminal obeys as a control) is ever sent, and each glyph takes one cell.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace glimra::platform {

struct Glyph {
  wchar_t character = L' ';
  bool lineDrawing = false;  // from the line-drawing set: character is its VT100 key
};
using GlyphTable = std::array<Glyph, 256>;

// What stands for a glyph of data that an 8-bit terminal cannot show: it tells
// that a byte is there, not which.
inline constexpr wchar_t kStandInGlyph = L'?';

// What stands for a glyph an 8-bit terminal lacks: the stand-in, for data (the
// bytes of a file); a plain look-alike, for text ("»" as ">"), which then reads
// as it was written and not as an error.
enum class StandIn : std::uint8_t { forData, forText };

// Code page 437's glyphs, as Unicode.
GlyphTable unicodeGlyphs();

// For an 8-bit terminal: each code's glyph where inLocale says the locale's
// character set has it, else the line-drawing character that stands for it, else
// the stand-in or the look-alike (a blank for the blanks).
GlyphTable eightBitGlyphs(const std::function<bool(char32_t)>& inLocale,
                          StandIn standIn = StandIn::forData);

// The screen codes' glyphs as plain text for the user's locale (LC_CTYPE as the
// environment sets it, looked at and put back): UTF-8 under a UTF-8 locale; else
// each glyph in the locale's own character set where it has it, the stand-in
// otherwise (a line-drawing character is no plain text).
std::array<std::string, 256> plainGlyphs();

// Whether the character set of the current locale (LC_CTYPE) has the character
// as one byte that a terminal shows in one cell: no control, C1 included.
bool localeHasGlyph(char32_t character);

// Whether the character set of the current locale (LC_CTYPE) is UTF-8.
bool utf8Codeset();

}  // namespace glimra::platform
