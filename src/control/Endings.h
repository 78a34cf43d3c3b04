// The three endings of a run: completion, abort and failure.
#pragma once

#include <optional>
#include <string_view>

#include "control/FileName.h"
#include "control/Outcome.h"
#include "control/Session.h"

namespace glimra::control {

inline constexpr std::string_view kTrapText = " Error Encountered.  Please Check Drive/Path/File.";

// The names a failure's subject stands for, in the forms they have when the
// ending runs; borrowed for the ending's length.
struct Names {
  NameForms input;
  NameForms output;
  NameForms of(Subject subject) const {
    switch (subject) {
      case Subject::none: return {};
      case Subject::input: return input;
      case Subject::output: return output;
    }
    return {};
  }
};

// What a completion or abort ending writes on the note row: message then name.
struct Note {
  std::string_view message;
  std::string_view name;
  bool empty() const { return message.empty() && name.empty(); }
};

// Runs the ending the outcome names, from its alert tone to the screen set back
// to 25 rows (for help, the help screen); a trapped failure runs the failure
// ending with the error trap's text. The caller has closed the files. Gives
// nothing when the ending ran to its last step, else the trapped failure of the
// step that failed (its bar did not fit, the display refused 25 rows). Takes no
// memory of its own, so that an ending works when memory has run out.
[[nodiscard]] std::optional<Outcome> runEnding(Session& session, const Outcome& outcome,
                                               const Names& names, const Note& note);

}  // namespace glimra::control
