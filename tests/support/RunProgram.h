// A whole run of the program on arguments as typed, read as main reads them.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "Program.h"
#include "control/CommandLine.h"
#include "platform/files/FileSystem.h"
#include "platform/terminal/Console.h"
#include "support/Require.h"

namespace glimra::testing {

// Runs the program on arguments that ask for a run with good values (anything
// else never reaches a run: main answers it); gives the exit status.
inline int runArguments(const std::vector<std::string_view>& arguments, platform::Console& console,
                        platform::FileSystem& files) {
  const control::Arguments read = control::readArguments(arguments);
  require(read.request == control::Request::run && read.problem.line.empty());
  control::CommandLine commandLine = control::commandLineOf(read, files);
  require(readPatterns(commandLine, files).line.empty());
  require(compilePatterns(commandLine).line.empty());
  return runProgram(std::move(commandLine), console, files);
}

}  // namespace glimra::testing
