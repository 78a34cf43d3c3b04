// Terminfo look-ups for the terminal view; term.h stays in this file, as its
// capability macros would clash with ordinary names elsewhere.
#include "platform/TerminalInfo.h"

#include <cstring>

// Loads the terminfo entry for a descriptor, copies out the strings that hand the terminal back,
// and frees the entry again. Each string goes through stringCapability, which strips the padding
// and turns a missing one into an empty string.
#define NCURSES_WIDECHAR 1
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
    // Only a closed delay is skipped: "A$<5>B" gives "AB", while a "$<" with no ">" after it is
    // kept as text.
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

std::optional<TerminalCapabilities> probeTerminal(int fd) {
  int error = 0;
  // With an error pointer given, setupterm returns on failure; with a null one it would print a
  // message and exit the process.
  if (setupterm(nullptr, fd, &error) != OK) return std::nullopt;
  const bool usable =
      !stringCapability("cup").empty() && tigetflag("hc") <= 0 && tigetflag("gn") <= 0;
  TerminalCapabilities caps;
  caps.resetAttributes = stringCapability("sgr0") + stringCapability("op");
  caps.normalCursor = stringCapability("cnorm");
  caps.exitScreen = stringCapability("rmcup");
  caps.ring = stringCapability("bel");
  // This frees the strings tigetstr pointed to, so caps must hold its own copies by now.
  del_curterm(cur_term);
  if (!usable) return std::nullopt;
  return caps;
}

}  // namespace glimra::platform
