// The help screen, shown when the command line names no file.
#pragma once

#include <array>
#include <string_view>

#include "control/Outcome.h"
#include "control/Session.h"

namespace glimra::control {

// The 21 lines of the help text, in order.
extern const std::array<std::string_view, 21> kHelpLines;

// Tone, help text, help bar, a key, 25 rows. Gives ended, or trapped when the
// display refused 25 rows.
Outcome showHelp(Session& session);

}  // namespace glimra::control
