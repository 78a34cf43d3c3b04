// Text as the program keeps it: 8-bit bytes in the PC character set.
#pragma once

#include <string>

namespace glimra::control {

// 8-bit text in the PC character set, with its own length; it may hold code 0.
using Text = std::string;

}  // namespace glimra::control
