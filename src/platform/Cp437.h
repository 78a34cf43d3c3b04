// The PC character set: the Unicode glyph of each of the 256 screen codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace glimra::platform {

// The glyph of a screen code; code 0 is a blank.
char32_t cp437Glyph(std::uint8_t code);

// Writes the UTF-8 form of a code's glyph at out (room for 3 bytes); gives its length.
std::size_t writeGlyphUtf8(char* out, std::uint8_t code);

// Appends the UTF-8 form of a code's glyph to out.
void appendGlyphUtf8(std::string& out, std::uint8_t code);

}  // namespace glimra::platform
