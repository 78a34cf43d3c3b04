// The BIOS data of each display the platform can report.
#include "platform/terminal/PlatformData.h"

namespace glimra::platform {

PlatformData platformDataFor(Adapter adapter) {
  PlatformData d;
  switch (adapter) {
    case Adapter::monochrome: d.biosVideoMode = 7; break;
    case Adapter::enhanced: d.egaInfoByte = 0x60; break;
    case Adapter::colour: break;
  }
  return d;
}

}  // namespace glimra::platform
