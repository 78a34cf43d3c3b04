// A file's name in the forms a run gives it, and the limits on it.
#pragma once

#include <cstddef>
#include <string_view>

#include "control/Text.h"

namespace glimra::control {

// The most characters a name to scan may have, its path included.
inline constexpr std::size_t kLongestName = 27;
// A name too long to scan is shown whole up to kShownWhole characters, and
// beyond that as "... " and its last kShownTail.
inline constexpr std::size_t kShownWhole = 47;
inline constexpr std::size_t kShownTail = 46;

// Each form is made once, where it is made: plain is the program's form ("\"
// between directories, a to z raised), as the reports on standard error give
// it; forSystem is the same ended by the NUL the system is handed, made when the
// run hands the name over. From then on the screen shows it, the NUL as a blank.
struct FileName {
  Text plain;
  Text forSystem;

  void handOver() { forSystem = plain + '\0'; }
  std::string_view shown() const { return forSystem.empty() ? plain : forSystem; }
};

// A name as the screen shows it and as a report gives it, borrowed.
struct NameForms {
  std::string_view shown;
  std::string_view plain;

  static NameForms of(const FileName& name) { return {name.shown(), name.plain}; }
  static NameForms of(std::string_view plain) { return {plain, plain}; }
};

}  // namespace glimra::control
