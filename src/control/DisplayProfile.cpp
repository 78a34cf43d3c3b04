// The display profiles.
#include "control/DisplayProfile.h"

namespace glimra::control {

DisplayProfile detectProfile(const platform::PlatformData& data) {
  if (data.biosVideoMode == 7) return DisplayProfile{"MDA", 25, 7, 0, 0, 7, 0, 7};
  if (data.egaInfoByte != 0) return DisplayProfile{"EGA", 43, 14, 0, 15, 1, 14, 4};
  return DisplayProfile{"CGA", 25, 14, 0, 15, 1, 14, 4};
}

DisplayProfile monochromeSwitchProfile() { return DisplayProfile{"MDA", 25, 15, 0, 0, 7, 0, 7}; }

}  // namespace glimra::control
