// The three endings of a run: completion, abort and failure.
#pragma once

#include <string_view>

#include "control/Outcome.h"
#include "control/Session.h"

namespace glimra::control {

inline constexpr std::string_view kTrapText = " Error Encountered.  Please Check Drive/Path/File.";

// What a completion or abort ending writes on the note row: message then name.
struct Note {
  std::string_view message;
  std::string_view name;
  bool empty() const { return message.empty() && name.empty(); }
};

// Runs the ending the outcome names, from its alert tone to the screen set back
// to 25 rows; a trapped failure runs the failure ending with the error trap's
// text. The caller has closed the files. Gives ended, or trapped when one of
// its steps failed (its bar did not fit, the display refused 25 rows). Takes no
// memory of its own, so that an ending works when memory has run out.
Outcome runEnding(Session& session, const Outcome& outcome, const Note& note);

}  // namespace glimra::control
