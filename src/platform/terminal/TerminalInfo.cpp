// Terminfo look-ups for the terminal view; term.h stays in this file, as its
// capability macros would clash with ordinary names elsewhere.
#include "platform/terminal/TerminalInfo.h"

#include <cstdlib>
#include <cstring>

// Last: curses' macros would clash with the names above.
#include <curses.h>
#include <term.h>

namespace glimra::platform {
namespace {

std::string stringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return withoutPadding(value);
}

}  // namespace

std::string withoutPadding(const char* capability) {
  std::string out;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

bool xtermCompatible(std::string_view term) {
  for (const std::string_view family :
       {"xterm-", "kitty", "alacritty", "foot", "wezterm", "ghostty", "contour"}) {
    if (term.starts_with(family)) return true;
  }
  return false;
}

std::optional<TerminalCapabilities> probeTerminal(int fd) {
  int error = 0;
  std::string standIn;
  if (setupterm(nullptr, fd, &error) != OK) {
    // error 0: TERM is not in the database (-1 would be no database at all).
    const char* term = std::getenv("TERM");
    if (error != 0 || term == nullptr || !xtermCompatible(term)) return std::nullopt;
    for (const char* known : {"xterm-256color", "xterm"}) {
      if (setupterm(known, fd, &error) == OK) {
        standIn = known;
        break;
      }
    }
    if (standIn.empty()) return std::nullopt;
  }
  const bool usable =
      !stringCapability("cup").empty() && tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
  TerminalCapabilities caps;
  caps.resetAttributes = stringCapability("sgr0") + stringCapability("op");
  caps.normalCursor = stringCapability("cnorm");
  caps.enterScreen = stringCapability("smcup");
  caps.exitScreen = stringCapability("rmcup");
  caps.ring = stringCapability("bel");
  caps.standIn = standIn;
  del_curterm(cur_term);
  if (!usable) return std::nullopt;
  return caps;
}

}  // namespace glimra::platform
