// Start-up: the tone, the screen, the display profile, the command options and the frame.
#pragma once

#include "control/Outcome.h"
#include "control/Session.h"

namespace glimra::control {

// Sets the alert tone, sets the screen to 25 rows, detects the profile, takes
// the command line's options (its patterns moved, not copied: the session keeps
// the one list of them) and reads the file name and the switches from its
// tail into them, makes the 43-row decision and
// draws the frame, leaving the cursor at row 2 in the text colours. Gives goOn,
// or trapped when the display refused a screen size.
Outcome startUp(Session& session, CommandLine& commandLine);

#ifndef GLIMRA_VERSION
#error "GLIMRA_VERSION is set by the build"
#endif

// The banner on the title row.
inline constexpr std::string_view kBanner = " GLIMRA.EXE ver " GLIMRA_VERSION;

}  // namespace glimra::control
