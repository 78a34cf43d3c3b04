// The number text: a whole number as one blank and its decimal digits.
#pragma once

#include <cstddef>
#include <string>

namespace glimra::scan {

// The room writeNumberText needs at out.
inline constexpr std::size_t kNumberTextRoom = 21;

// Writes the number text of value (a whole number below 2^53) at out, which has
// room for kNumberTextRoom characters; gives the count written.
std::size_t writeNumberText(char* out, double value);

std::string numberText(double value);

}  // namespace glimra::scan
