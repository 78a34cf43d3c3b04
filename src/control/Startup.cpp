// Start-up in its order, the frame, the dispatch and the error trap.
#include "control/Startup.h"

#include <exception>
#include <new>

#include "control/CommandLine.h"
#include "control/Help.h"
#include "platform/FileSystem.h"

namespace glimra::control {
namespace {

void drawFrame(Session& session) {
  auto& s = session.screen();
  const DisplayProfile& p = session.profile;
  s.clearScreen();
  s.setColours(p.barFg, p.barBg);
  constexpr std::string_view kBanner = " GLIMRA.EXE ver 1.2";
  s.putText(kBanner);
  s.putText(std::string(80 - kBanner.size(), ' '));
  s.moveCursor(p.screenRows - 1, 1);
  s.putText(std::string(80, ' '));
  s.setColours(p.textFg, p.textBg);
  s.moveCursor(2, 1);
}

void startAndDispatch(Session& session, const Text& tail) {
  session.trapArmed = true;
  session.scan.prepareFilter();
  session.toneHz = kToneHz;
  session.toneTicks = kToneTicks;
  setScreenSize(session, 25);
  session.profile = detectProfile(session.console.platformData());
  session.options.fileName = fileNameOf(tail);
  applySwitches(tail, session.profile, session.options);
  if (session.profile.screenRows == 43 && session.profile.adapterName == "EGA" &&
      !session.console.setScreenSize(43)) {
    // The screen stayed at 25 rows, so the ending must lay its rows out for 25.
    session.profile.screenRows = 25;
    throw TrappedFailure{"the display cannot show 43 rows"};
  }
  drawFrame(session);
  if (session.options.fileName.empty()) showHelp(session);
  session.scan.run(session);
  // The scan ends only through an ending; coming back would be a fault of its own.
  throw TrappedFailure{"the scan returned without an ending"};
}

// What a failure was, for the report when even the trap's ending fails.
template <typename Body>
bool trapping(Body body, std::string& what) {
  try {
    body();
    return true;
  } catch (const ProgramEnded&) {
    return true;
  } catch (const TrappedFailure& f) {
    what = f.what;
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    what = e.what();
  }
  return false;
}

}  // namespace

int runProgram(const Text& tail, platform::Console& console, platform::FileSystem& files,
               ScanProgram& scan) {
  Session session(console, files, scan);
  std::string what;
  if (!trapping([&] { startAndDispatch(session, tail); }, what)) {
    // The error trap: entered at most once; its failure ending gets no second trap.
    session.trapEntered = true;
    std::string second;
    if (!trapping([&] { session.failureEnding(kTrapText); }, second)) {
      console.present();
      console.stop();
      platform::reportToStandardError("GLIMRA stopped: " + second + " (after: " + what + ")");
      return 0;
    }
  }
  console.stop();
  return 0;
}

}  // namespace glimra::control
