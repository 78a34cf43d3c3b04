// Test helpers: whole-program runs on the test console.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Program.h"
#include "platform/FileSystem.h"
#include "support/Files.h"
#include "support/Records.h"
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
  std::string text() const { return platform::screenText(lastWait()); }
  int waits() const { return static_cast<int>(console->screensAtWaits().size()); }
  int tones() const { return console->tonesSounded(); }
};

// Runs the whole program on a command line (the arguments as typed) through the
// given file system, which knows no typed spellings unless it was made with them.
inline RunResult runGlimra(platform::FileSystem& files, const std::vector<std::string>& arguments,
                           const ConsoleSetup& setup = {}) {
  RunResult result;
  result.console = std::make_unique<TestConsole>(setup);
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  result.status = glimra::runProgram(views, *result.console, files);
  return result;
}

// The same through a file system of its own.
inline RunResult runGlimra(const std::vector<std::string>& arguments,
                           const ConsoleSetup& setup = {}) {
  platform::FileSystem files(std::vector<std::string_view>(arguments.begin(), arguments.end()));
  return runGlimra(files, arguments, setup);
}

// Runs the whole program on a command tail as the program receives it: one
// argument that holds the whole tail.
inline RunResult runTail(const std::string& tail, const ConsoleSetup& setup = {}) {
  return runGlimra({tail}, setup);
}

}  // namespace glimra::testing
