// The display profile: the rows the frame is laid out for and its three colour pairs.
#pragma once

#include "control/Text.h"
#include "platform/terminal/PlatformData.h"

namespace glimra::control {

// One for the run; fixed once start-up is over. It lays out the frame that
// every part draws in: the title row, the text region, the note row (the
// region's last row) and the status row; the screen's last row is never written.
struct DisplayProfile {
  static constexpr int kTitleRow = 1;
  static constexpr int kRegionTop = 2;
  int regionBottom() const { return screenRows - 2; }
  int noteRow() const { return screenRows - 2; }
  int statusRow() const { return screenRows - 1; }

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
