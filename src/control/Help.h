// The help screen, shown when the command line names no file.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "control/Outcome.h"
#include "control/Session.h"

namespace glimra::control {

// The 21 lines of the help text, in order.
extern const std::array<std::string_view, 21> kHelpLines;

// What the printed help (--help) adds after the help text: the options and the
// keys that the help screen leaves out.
extern const std::array<std::string_view, 15> kPrintedHelpLines;

// Tone, help text, help bar, a key, 25 rows. Gives nothing when it ran to its
// end, or the trapped failure when the display refused 25 rows.
[[nodiscard]] std::optional<Outcome> showHelp(Session& session);

}  // namespace glimra::control
