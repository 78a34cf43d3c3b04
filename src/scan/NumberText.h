// Number texts: a whole number as one blank and its decimal digits, or in groups of three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace glimra::scan {

// The most characters a number text has: the blank and 20 digits.
inline constexpr std::size_t kNumberTextRoom = 21;

// Appends the number text of value to out; takes no memory when out has room
// for it.
void appendNumberText(std::string& out, std::uint64_t value);

// A whole number in decimal, its digits in groups of three: "10,485,913".
std::string groupedNumber(std::uint64_t value);

}  // namespace glimra::scan
