// The display profiles.
#include "control/DisplayProfile.h"

namespace glimra::control {

// Picks the frame's row count and colour pairs by testing the platform data in a fixed order:
// video mode 7 first, then a non-zero EGA info byte, and otherwise the 25-row colour profile. A
// machine in mode 7 therefore gets the monochrome profile even when its EGA byte is set.
DisplayProfile detectProfile(const platform::PlatformData& data) {
  if (data.biosVideoMode == 7) {
    return {.adapterName = "MDA",
            .screenRows = 25,
            .textFg = 7,
            .textBg = 0,
            .barFg = 0,
            .barBg = 7,
            .noteFg = 0,
            .noteBg = 7};
  }
  if (data.egaInfoByte != 0) {
    // Start-up asks the console for 43 rows only while the name is "EGA" and the row count 43, so
    // these two fields belong together.
    return {.adapterName = "EGA",
            .screenRows = 43,
            .textFg = 14,
            .textBg = 0,
            .barFg = 15,
            .barBg = 1,
            .noteFg = 14,
            .noteBg = 4};
  }
  return {.adapterName = "CGA",
          .screenRows = 25,
          .textFg = 14,
          .textBg = 0,
          .barFg = 15,
          .barBg = 1,
          .noteFg = 14,
          .noteBg = 4};
}

DisplayProfile monochromeSwitchProfile() {
  return {.adapterName = "MDA",
          .screenRows = 25,
          .textFg = 15,
          .textBg = 0,
          .barFg = 0,
          .barBg = 7,
          .noteFg = 0,
          .noteBg = 7};
}

}  // namespace glimra::control
