// What a PC BIOS would report about the display, and the three displays the
// platform can report.
#pragma once

#include <cstdint>

namespace glimra::platform {

// What a PC BIOS would report about the display (read only).
struct PlatformData {
  std::uint8_t biosVideoMode = 3;  // 7 is monochrome text
  std::uint8_t egaInfoByte = 0;    // non-zero with an enhanced adapter
  std::uint16_t columnsPerRow = 80;
};

enum class Adapter { colour, enhanced, monochrome };

PlatformData platformDataFor(Adapter adapter);

}  // namespace glimra::platform
