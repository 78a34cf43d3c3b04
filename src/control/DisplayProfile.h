// The display profile: the rows the frame is laid out for and its three colour pairs.
#pragma once

#include "control/Text.h"
#include "platform/terminal/PlatformData.h"

namespace glimra::control {

// One for the run; fixed once start-up is over.
struct DisplayProfile {
  Text adapterName;  // "CGA", "MDA" or "EGA"
  int screenRows = 25;
  int textFg = 14, textBg = 0;
  int barFg = 15, barBg = 1;
  int noteFg = 14, noteBg = 4;
};

// The profile the platform data choose: monochrome, enhanced or colour.
DisplayProfile detectProfile(const platform::PlatformData& data);

// The M switch's profile: the monochrome one with bright white text.
DisplayProfile monochromeSwitchProfile();

}  // namespace glimra::control
