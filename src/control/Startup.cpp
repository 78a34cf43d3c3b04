// Start-up in its order, and the frame.
#include "control/Startup.h"

namespace glimra::control {
namespace {

void drawFrame(Session& session) {
  auto& s = session.screen();
  const DisplayProfile& p = session.profile;
  s.clearScreen();
  s.setColours(p.barFg, p.barBg);
  s.putText(kBanner);
  s.putText(std::string(80 - kBanner.size(), ' '));
  s.moveCursor(p.screenRows - 1, 1);
  s.putText(std::string(80, ' '));
  s.setColours(p.textFg, p.textBg);
  s.moveCursor(2, 1);
}

}  // namespace

Outcome startUp(Session& session, const Text& tail) {
  session.toneHz = kToneHz;
  session.toneTicks = kToneTicks;
  if (!setScreenSize(session, 25)) return Outcome::trapped("the display cannot show 25 rows");
  session.profile = detectProfile(session.console.platformData());
  session.options.fileName = fileNameOf(tail);
  applySwitches(tail, session.profile, session.options);
  if (session.profile.screenRows == 43 && session.profile.adapterName == "EGA" &&
      !setScreenSize(session, 43)) {
    // The screen stayed at 25 rows, so the ending must lay its rows out for 25.
    session.profile.screenRows = 25;
    return Outcome::trapped("the display cannot show 43 rows");
  }
  drawFrame(session);
  return Outcome::goOn();
}

}  // namespace glimra::control
