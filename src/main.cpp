// GLIMRA: finds the readable text buried in any file.
#include <string_view>
#include <vector>

#include "control/CommandLine.h"
#include "control/Startup.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "scan/ScanLoop.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const glimra::control::Text tail = glimra::control::commandTail(arguments);
  glimra::platform::FileSystem files;
  files.noteKeyTerminal(0);
  files.setTypedNames(arguments);
  auto console = glimra::platform::Console::forProcess();
  glimra::scan::Scanner scanner;
  return glimra::control::runProgram(tail, *console, files, scanner);
}
