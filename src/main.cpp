// GLIMRA: finds the readable text buried in any file.
#include <string_view>
#include <utility>
#include <vector>

#include "Program.h"
#include "control/CommandLine.h"
#include "platform/files/FileSystem.h"
#include "platform/process/OutOfMemory.h"
#include "platform/terminal/Console.h"

int main(int argc, char** argv) {
  // Before the first allocation: running out of memory ends the run, never aborts it.
  glimra::platform::endOnOutOfMemory();
  // The arguments are read here once. Only a run takes the terminal, and a bad
  // option value is told before anything else.
  const glimra::control::Arguments read =
      glimra::control::readArguments(std::vector<std::string_view>(argv + 1, argv + argc));
  if (!read.problem.line.empty()) return glimra::reportBadValue(read.problem);
  switch (read.request) {
    case glimra::control::Request::version: return glimra::printVersion();
    case glimra::control::Request::help: return glimra::printHelp();
    case glimra::control::Request::badOption: return glimra::reportBadOption(read);
    case glimra::control::Request::run: break;
  }
  glimra::platform::FileSystem files(read.words, 0);
  glimra::control::CommandLine commandLine = glimra::control::commandLineOf(read, files);
  // The pattern files are read and the patterns compiled before the terminal is
  // taken: the files first, since the list's refusal asks whether there is a
  // pattern; the compile after the quick refusals, so that none waits for it.
  if (const glimra::control::ValueProblem problem = glimra::readPatterns(commandLine, files);
      !problem.line.empty())
    return glimra::reportBadValue(problem);
  if (glimra::namesTerminalInput(commandLine, files)) return glimra::reportTerminalInput();
  if (glimra::listRefused(commandLine)) return glimra::kStatusUsage;
  if (glimra::recordsToTerminal(commandLine, files)) return glimra::reportRecordsToTerminal();
  if (const glimra::control::ValueProblem problem = glimra::compilePatterns(commandLine);
      !problem.line.empty())
    return glimra::reportBadValue(problem);
  // The list mode takes no terminal and draws nothing: its lines are the output.
  const bool listMode = commandLine.options.list.on;
  auto console = listMode
                     ? glimra::platform::Console::forNoScreen()
                     : glimra::platform::Console::forProcess(
                           glimra::scansStandardInput(commandLine, files),
                           glimra::control::namesStandardOutput(commandLine.options.outputPath));
  if (!console) return listMode ? glimra::kStatusUsage : glimra::kStatusFailed;
  return glimra::runProgram(std::move(commandLine), *console, files);
}
