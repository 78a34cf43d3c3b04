// The message bar: a left text, filling blanks and a right text on the status row.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/terminal/TextScreen.h"

namespace glimra::control {

inline constexpr std::string_view kAnyKey = "[Press any key] ";

// Writes the left text's pieces, 80 less both lengths in blanks, and the right
// text at the cursor. False, with the left text already written, when the two
// do not fit on one row. Takes no memory of its own.
bool showMessageBar(platform::TextScreen& screen, std::initializer_list<std::string_view> left,
                    std::string_view right);

}  // namespace glimra::control
