// The string edit routines: they edit an 8-bit text in place and give its new length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace glimra::support {

// Removes every occurrence of character, closing the gaps; gives the new length.
std::size_t removeChar(std::string& text, char character);

// Removes every character whose unsigned code c has lo <= c <= hi; gives the new length.
std::size_t removeRange(std::string& text, std::uint8_t lo, std::uint8_t hi);

}  // namespace glimra::support
