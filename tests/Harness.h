// Test helpers: whole-program runs on the test console.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Program.h"
#include "platform/files/FileSystem.h"
#include "support/Files.h"
#include "support/Records.h"
#include "support/RunProgram.h"
#include "support/ScreenRows.h"
#include "support/TestConsole.h"

namespace glimra::testing {

struct RunResult {
  std::unique_ptr<TestConsole> console;
  int status = -1;
  // The screen as the last wait for a key showed it, or the final screen.
  const platform::TextScreen& lastWait() const {
    return console->screensAtWaits().empty() ? console->finalScreen()
                                             : console->screensAtWaits().back();
  }
  std::string text() const { return screenText(lastWait()); }
  int waits() const { return static_cast<int>(console->screensAtWaits().size()); }
  int tones() const { return console->tonesSounded(); }
};

// Runs the whole program on a command line (the arguments as typed) through the
// given file system, which knows no typed spellings unless it was made with them.
// Every run sounds one tone, whatever its ending: the end of the file's, the
// abort's, the error trap's or the help screen's; each run is checked for it.
inline RunResult runGlimra(platform::FileSystem& files, const std::vector<std::string>& arguments,
                           const ConsoleSetup& setup = {}) {
  RunResult result;
  result.console = std::make_unique<TestConsole>(setup);
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  result.status = runArguments(views, *result.console, files);
  EXPECT_EQ(result.tones(), 1) << "the tones of a run of " << ::testing::PrintToString(arguments)
                               << " with the keys " << ::testing::PrintToString(setup.keys);
  return result;
}

// The same through a file system of its own, whose standard input is closed:
// the test's own is none of the run's business.
inline RunResult runGlimra(const std::vector<std::string>& arguments,
                           const ConsoleSetup& setup = {}) {
  platform::FileSystem files(std::vector<std::string_view>(arguments.begin(), arguments.end()), -1,
                             -1);
  return runGlimra(files, arguments, setup);
}

// A name as the program shows it: "/" turned to "\\", a to z raised.
inline std::string asShown(std::string name) {
  for (char& c : name) c = c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return name;
}

// A failure ending as it shows: the note alone on the row above the bar, " GLIMRAing:  "
// and the name on the bar, status 1. Both as codes: the name with its NUL once the
// run took it as a file's.
inline void expectFailureEnding(const RunResult& run, const std::string& note,
                                const std::string& shownName) {
  const platform::TextScreen& s = run.lastWait();
  const int barRow = s.screenRows() - 1;
  EXPECT_EQ(rowCodes(s, barRow - 1), note + std::string(80 - note.size(), ' ')) << "the note row";
  EXPECT_EQ(rowCodes(s, barRow), bar(" GLIMRAing:  " + shownName)) << "the bar";
  EXPECT_EQ(run.status, 1);
}

// Runs the whole program on a command tail as the program receives it: one
// argument that holds the whole tail.
inline RunResult runTail(const std::string& tail, const ConsoleSetup& setup = {}) {
  return runGlimra({tail}, setup);
}

}  // namespace glimra::testing
