// The help screen.
#include "control/Help.h"

#include "control/MessageBar.h"

namespace glimra::control {

std::optional<Outcome> showHelp(Session& session) {
  auto& s = session.screen();
  session.alertTone();
  for (std::string_view line : kHelpLines) s.putLine(line);
  {
    // The key is waited for at the end of the bar.
    const OnBar on(s, session.profile, session.profile.statusRow());
    showMessageBar(s, {" Format:  GLIMRA [filename] [/25] [/M] [/W]"}, kAnyKey);  // always fits
    session.console.waitForKey();
  }
  if (!session.console.setScreenSize(25)) return Outcome::failure(Reason::display25Rows);
  return std::nullopt;
}

}  // namespace glimra::control
