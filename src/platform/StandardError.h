// Reports on standard error, shown so that no control byte reaches the terminal.
#pragma once

#include <string_view>

namespace glimra::platform {

// Writes a line on standard error, every byte that is not printable ASCII shown as
// its glyph (UTF-8); true when the whole line was written.
bool reportToStandardError(std::string_view line);

}  // namespace glimra::platform
