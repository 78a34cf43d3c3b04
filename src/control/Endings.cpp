// The endings.
#include "control/Endings.h"

#include "control/MessageBar.h"

namespace glimra::control {

Outcome runEnding(Session& session, const Outcome& outcome, const Note& note) {
  using Kind = Outcome::Kind;
  auto& s = session.screen();
  const DisplayProfile& p = session.profile;
  const bool failure = outcome.kind == Kind::failure || outcome.kind == Kind::trapped;
  if (outcome.kind != Kind::completion) session.alertTone();
  s.resetTextRegion();
  if (failure) {
    s.setColours(p.noteFg, p.noteBg);
    s.moveCursor(p.screenRows - 2, 1);
    if (outcome.kind == Kind::trapped) {
      s.putText(kTrapText);
    } else {
      s.putText(outcome.message);
      s.putText(outcome.name);
    }
  } else if (!note.empty()) {
    s.moveCursor(p.screenRows - 2, 1);
    s.setColours(p.noteFg, p.noteBg);
    s.putText(note.message);
    s.putText(note.name);
  }
  s.moveCursor(p.screenRows - 1, 1);
  s.setColours(p.barFg, p.barBg);
  const std::string_view name = session.options.fileName;
  bool fits = false;
  if (failure) {
    fits = showMessageBar(s, {" GLIMRAing:  ", name}, kAnyKey);
  } else if (outcome.kind == Kind::completion) {
    fits = showMessageBar(s, {" Reached end of: ", name}, kAnyKey);
  } else {
    fits = showMessageBar(s, {" ", name, "terminated by user."}, kAnyKey);
  }
  if (!fits) return Outcome::trapped("the ending's bar does not fit on its row", name);
  session.console.waitForKey();
  if (!session.console.setScreenSize(25))
    return Outcome::trapped("the display cannot show 25 rows");
  return Outcome::ended();
}

}  // namespace glimra::control
