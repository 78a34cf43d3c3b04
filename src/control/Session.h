// The run's records (display profile, command options) and the ways out of a
// run: the message bar, the alert tone, the three endings and the error trap.
#pragma once

#include <string>
#include <string_view>

#include "platform/Console.h"
#include "platform/FileSystem.h"

namespace glimra::control {

// 8-bit text in the PC character set; it may hold code 0.
using Text = std::string;

struct DisplayProfile {
  Text adapterName;  // "CGA", "MDA" or "EGA"
  int screenRows = 25;
  int textFg = 14, textBg = 0;
  int barFg = 15, barBg = 1;
  int noteFg = 14, noteBg = 4;
};

struct CommandOptions {
  Text fileName;
  bool outputWanted = false;
};

enum class Ending { completion, abort, failure };

// An ending has run to its last step: the program ends with exit status 0.
struct ProgramEnded {};

// A failure the program does not test for itself: it goes to the error trap.
struct TrappedFailure {
  std::string what;  // for the report when the trap cannot show it
};

class Session;

// What the scan adds to start-up, dispatch and the endings.
class ScanProgram {
 public:
  virtual ~ScanProgram() = default;
  // Start-up: the filter's outer cells, before any scan.
  virtual void prepareFilter() = 0;
  // The scan loop; it leaves only through an ending or a trapped failure.
  virtual void run(Session& session) = 0;
  // Ending step 2: closes whichever files are open.
  virtual void closeFiles() = 0;
  // The note a completion or abort ending writes on the note row; empty for none.
  virtual Text endingNote(Ending ending) const = 0;
};

inline constexpr int kToneHz = 2500;
inline constexpr int kToneTicks = 5;
inline constexpr std::string_view kAnyKey = "[Press any key] ";
inline constexpr std::string_view kTrapText = " Error Encountered.  Please Check Drive/Path/File.";

class Session {
 public:
  Session(platform::Console& console, platform::FileSystem& files, ScanProgram& scan)
      : console(console), files(files), scan(scan) {}

  platform::TextScreen& screen() { return console.screen(); }

  void alertTone() { console.soundTone(toneHz, toneTicks); }

  // Left text, filling blanks, right text, at the cursor; a negative count of
  // blanks is a trapped failure, raised after the left text is written.
  void showMessageBar(std::string_view left, std::string_view right);

  // Each runs to its end and throws ProgramEnded; a failure on the way is trapped.
  [[noreturn]] void completionEnding() { runEnding(Ending::completion, {}); }
  [[noreturn]] void abortEnding() { runEnding(Ending::abort, {}); }
  [[noreturn]] void failureEnding(std::string_view failureText) {
    runEnding(Ending::failure, failureText);
  }

  platform::Console& console;
  platform::FileSystem& files;
  ScanProgram& scan;
  DisplayProfile profile;
  CommandOptions options;
  int toneHz = 0;
  int toneTicks = 0;
  bool trapArmed = false;
  bool trapEntered = false;

 private:
  [[noreturn]] void runEnding(Ending ending, std::string_view failureText);
};

// Sets the screen's rows, as a trapped failure when the display cannot take them.
void setScreenSize(Session& session, int rows);

}  // namespace glimra::control
