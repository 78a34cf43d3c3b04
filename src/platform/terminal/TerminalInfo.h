// What the terminal on a descriptor can do, read from terminfo before ncurses takes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glimra::platform {

// The byte strings that hand the terminal back, padding removed.
struct TerminalCapabilities {
  std::string resetAttributes;  // sgr0, then op
  std::string normalCursor;     // cnorm
  std::string enterScreen;      // smcup
  std::string exitScreen;       // rmcup
  std::string ring;             // bel
  // The terminfo entry that stands in for TERM's own, which the database lacks;
  // empty when TERM's own is used.
  std::string standIn;
};

// Nothing when the terminal is unknown or cannot be driven (no cursor addressing,
// hard copy, generic). A TERM of a terminal that speaks xterm's language but is
// missing from the database (kitty, alacritty, foot, wezterm, ghostty, xterm-*)
// is driven as xterm-256color, else as xterm. Leaves no terminal current.
std::optional<TerminalCapabilities> probeTerminal(int fd);

// Whether a TERM names a terminal that speaks xterm's language.
bool xtermCompatible(std::string_view term);

// A terminfo string without its "$<...>" delays, for writing it directly.
std::string withoutPadding(const char* capability);

}  // namespace glimra::platform
