// The message bar, the three endings and the screen size with their failures.
#include "control/Session.h"

namespace glimra::control {

// Writes the message bar, sets the screen size and runs the endings, reporting trouble by
// exception. A bar that does not fit or a refused screen size throws TrappedFailure, and an ending
// that reaches its last step throws ProgramEnded, so runEnding does not return to its caller.
void Session::showMessageBar(std::string_view left, std::string_view right) {
  auto& s = screen();
  s.putText(left);
  // Signed, so that an overlong pair is caught below before the count becomes a string length; the
  // left text is on the screen by then.
  const long blanks = 80L - static_cast<long>(left.size()) - static_cast<long>(right.size());
  if (blanks < 0) {
    throw TrappedFailure{"the message bar does not fit: " + std::to_string(left.size()) + " + " +
                         std::to_string(right.size()) + " characters on an 80-column row"};
  }
  s.putText(std::string(static_cast<std::size_t>(blanks), ' '));
  s.putText(right);
}

void setScreenSize(Session& session, int rows) {
  if (!session.console.setScreenSize(rows)) {
    throw TrappedFailure{"the display cannot show " + std::to_string(rows) + " rows"};
  }
}

void Session::runEnding(Ending ending, std::string_view failureText) {
  auto& s = screen();
  // The note goes on rows - 2 and the bar on rows - 1: 23 and 24 of 25 rows, 41 and 42 of 43.
  const int rows = profile.screenRows;
  if (ending != Ending::completion) alertTone();
  scan.closeFiles();
  s.resetTextRegion();
  if (ending == Ending::failure) {
    s.setColours(profile.noteFg, profile.noteBg);
    s.moveCursor(rows - 2, 1);
    s.putText(failureText);
  } else if (const Text note = scan.endingNote(ending); !note.empty()) {
    // A failure never asks the scan for its note; an empty note leaves the row as the reset left
    // it.
    s.moveCursor(rows - 2, 1);
    s.setColours(profile.noteFg, profile.noteBg);
    s.putText(note);
  }
  s.moveCursor(rows - 1, 1);
  s.setColours(profile.barFg, profile.barBg);
  const Text& name = options.fileName;
  switch (ending) {
    case Ending::completion: showMessageBar(" Reached end of: " + name, kAnyKey); break;
    case Ending::abort: showMessageBar(" " + name + "terminated by user.", kAnyKey); break;
    case Ending::failure: showMessageBar(" GLIMRAing:  " + name, kAnyKey); break;
  }
  console.waitForKey();
  // Comes after the key wait, so the ending stays readable in its own layout until then.
  setScreenSize(*this, 25);
  throw ProgramEnded{};
}

}  // namespace glimra::control
