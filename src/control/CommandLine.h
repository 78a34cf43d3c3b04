// The command tail, the file name and the switches, and the display profiles.
#pragma once

#include <string_view>
#include <vector>

#include "control/Session.h"
#include "platform/Console.h"

namespace glimra::control {

// The tail as the program reads it: the arguments joined with single blanks,
// leading blanks skipped, ended before the first CR or NUL, a to z upper-cased.
Text commandTail(const std::vector<std::string_view>& arguments);

// The profile the platform data choose: monochrome, enhanced or colour.
DisplayProfile detectProfile(const platform::PlatformData& data);

// The M switch's profile.
DisplayProfile monochromeSwitchProfile();

// The text before the first "/", every blank removed.
Text fileNameOf(std::string_view tail);

// Runs the switch scan over the tail: /25, /W and /M, one switch per "/".
void applySwitches(std::string_view tail, DisplayProfile& profile, CommandOptions& options);

}  // namespace glimra::control
