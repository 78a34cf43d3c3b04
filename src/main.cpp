// GLIMRA: finds the readable text buried in any file.
#include <string_view>
#include <vector>

#include "Program.h"
#include "control/CommandLine.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // The version line never touches the terminal.
  if (glimra::control::requestOf(arguments) == glimra::control::Request::version) {
    return glimra::printVersion();
  }
  glimra::platform::FileSystem files(arguments, 0);
  auto console = glimra::platform::Console::forProcess();
  return glimra::runProgram(arguments, *console, files);
}
