// The endings.
#include "control/Endings.h"

#include "control/Help.h"
#include "control/MessageBar.h"

namespace glimra::control {

std::optional<Outcome> runEnding(Session& session, const Outcome& outcome, const Names& names,
                                 const Note& note) {
  using How = Outcome::How;
  if (outcome.how == How::help) return showHelp(session);
  auto& s = session.screen();
  const DisplayProfile& p = session.profile;
  const bool failure = outcome.failed();
  if (outcome.how != How::completion) session.alertTone();
  s.resetTextRegion();
  if (failure) {
    s.setColours(p.noteFg, p.noteBg);
    s.moveCursor(p.noteRow(), 1);
    if (outcome.how == How::trapped) {
      s.putText(kTrapText);
    } else {
      const ReasonText reason = reasonText(outcome.reason);
      s.putText(reason.text);
      if (reason.named) s.putText(names.of(outcome.subject).shown);
    }
  } else if (!note.empty()) {
    s.moveCursor(p.noteRow(), 1);
    s.setColours(p.noteFg, p.noteBg);
    s.putText(note.message);
    s.putText(note.name);
  }
  const std::string_view name = names.input.shown;
  {
    // The key is waited for at the end of the bar.
    const OnBar on(s, p, p.statusRow());
    bool fits = false;
    if (failure) {
      fits = showMessageBar(s, {" GLIMRAing:  ", name}, kAnyKey);
    } else if (outcome.how == How::completion) {
      fits = showMessageBar(s, {" Reached end of: ", name}, kAnyKey);
    } else {
      fits = showMessageBar(s, {" ", name, "terminated by user."}, kAnyKey);
    }
    if (!fits) return Outcome::failure(Reason::barDoesNotFit, Subject::input);
    session.console.waitForKey();
  }
  if (!session.console.setScreenSize(25)) return Outcome::failure(Reason::display25Rows);
  return std::nullopt;
}

}  // namespace glimra::control
