// What the terminal on a descriptor can do, read from terminfo before ncurses takes it.
#pragma once

#include <optional>
#include <string>

namespace glimra::platform {

// The byte strings that hand the terminal back, padding removed.
struct TerminalCapabilities {
  std::string resetAttributes;  // sgr0, then op
  std::string normalCursor;     // cnorm
  std::string exitScreen;       // rmcup
  std::string ring;             // bel
};

// Nothing when the terminal is unknown or cannot be driven (no cursor addressing,
// hard copy, generic). Leaves no terminal current.
std::optional<TerminalCapabilities> probeTerminal(int fd);

// A terminfo string without its "$<...>" delays, for writing it directly.
std::string withoutPadding(const char* capability);

}  // namespace glimra::platform
