// Start-up in its order, and the frame.
#include "control/Startup.h"

#include <utility>
#include <vector>

#include "control/MessageBar.h"

namespace glimra::control {
namespace {

void drawFrame(Session& session) {
  auto& s = session.screen();
  const DisplayProfile& p = session.profile;
  s.clearScreen();
  // Both rows are bars without a right text: 80 columns each.
  drawBar(s, p, DisplayProfile::kTitleRow, {kBanner}, {});
  drawBar(s, p, p.statusRow(), {}, {});
  s.setColours(p.textFg, p.textBg);
  s.moveCursor(DisplayProfile::kRegionTop, 1);
}

}  // namespace

Outcome startUp(Session& session, CommandLine& commandLine) {
  if (!session.console.setScreenSize(25)) return Outcome::failure(Reason::display25Rows);
  session.profile = detectProfile(session.console.platformData());
  std::vector<FindPattern> patterns = std::move(commandLine.options.patterns);
  commandLine.options.patterns.clear();
  session.options = commandLine.options;
  session.options.patterns = std::move(patterns);
  const Text& tail = commandLine.tail;
  session.options.fileName = fileNameOf(tail);
  if (namesStandardInput(session.options.fileName) || commandLine.namelessInput) {
    session.options.standardInput = true;
    session.options.fileName = kStandardInputName;
  }
  applySwitches(tail, session.profile, session.options);
  if (session.profile.screenRows == 43 && session.profile.adapterName == "EGA" &&
      !session.console.setScreenSize(43)) {
    // The screen stayed at 25 rows, so the ending must lay its rows out for 25.
    session.profile.screenRows = 25;
    return Outcome::failure(Reason::display43Rows);
  }
  drawFrame(session);
  return Outcome::goOn();
}

}  // namespace glimra::control
