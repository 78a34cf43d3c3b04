// GLIMRA: finds the readable text buried in any file.
#include <string_view>
#include <vector>

#include "Program.h"
#include "control/CommandLine.h"
#include "platform/files/FileSystem.h"
#include "platform/process/OutOfMemory.h"
#include "platform/terminal/Console.h"

int main(int argc, char** argv) {
  // Before the first allocation: running out of memory ends the run, never aborts it.
  glimra::platform::endOnOutOfMemory();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // Only a run takes the terminal. A bad option value is told before anything else.
  const glimra::control::Arguments read = glimra::control::readArguments(arguments);
  if (const auto pace = glimra::control::paceOf(read); !pace.problem.empty()) {
    return glimra::reportBadPace(pace);
  }
  switch (read.request) {
    case glimra::control::Request::version: return glimra::printVersion();
    case glimra::control::Request::help: return glimra::printHelp();
    case glimra::control::Request::badOption: return glimra::reportBadOption(read);
    case glimra::control::Request::run: break;
  }
  glimra::platform::FileSystem files(read.words, 0);
  auto console =
      glimra::platform::Console::forProcess(glimra::scansStandardInput(read.words, files));
  return glimra::runProgram(arguments, *console, files);
}
