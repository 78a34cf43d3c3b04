// The user's real terminal as a view of the virtual text screen.
#pragma once

#include <memory>

#include "platform/terminal/PlatformData.h"
#include "platform/terminal/ScreenView.h"

namespace glimra::platform {

// Takes over the terminal on standard output (alternate screen, keys unbuffered,
// signals that restore it) and reports what it can show in data. Gives nullptr,
// with the terminal untouched, when the terminal cannot be driven; error is then
// the system's error code that kept it from being driven (too many open files, no
// file in memory, no memory), or 0 when the terminal itself cannot show the screen.
std::unique_ptr<ScreenView> openTerminalView(PlatformData& data, int& error);

}  // namespace glimra::platform
