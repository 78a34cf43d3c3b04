// GLIMRA: finds the readable text buried in any file.
#include <string_view>
#include <vector>

#include "Program.h"
#include "control/CommandLine.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/StandardError.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // A bad option value is told before anything else, the terminal untouched.
  if (const auto pace = glimra::control::paceOf(arguments); !pace.problem.empty()) {
    glimra::platform::reportToStandardError(pace.problem);
    return glimra::kStatusUsage;
  }
  // The version line never touches the terminal.
  if (glimra::control::requestOf(arguments) == glimra::control::Request::version) {
    return glimra::printVersion();
  }
  glimra::platform::FileSystem files(arguments, 0);
  auto console = glimra::platform::Console::forProcess();
  return glimra::runProgram(arguments, *console, files);
}
