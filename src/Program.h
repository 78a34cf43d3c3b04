// The whole program on its arguments: start-up, then the help screen or the
// scan, one ending, and the error trap around them.
#pragma once

#include "control/CommandLine.h"
#include "platform/files/FileSystem.h"
#include "platform/terminal/Console.h"

namespace glimra {

// Exit statuses.
inline constexpr int kStatusDone = 0;     // completion, abort, help, version
inline constexpr int kStatusFailed = 1;   // a failure ending, the error trap's too
inline constexpr int kStatusStopped = 2;  // a failure inside the error trap's own ending
inline constexpr int kStatusUsage = 2;    // a bad command line; nothing was run
// In the list mode: 0 for a match, this for none, 2 for a failure or a bad command line.
inline constexpr int kStatusNoMatch = 1;

// Runs the program on its command line, read once from the arguments that
// follow its name when they ask for a run with good values (the other requests
// are answered by the functions below); gives the exit status. The console is stopped (the terminal
// given back) before it returns, and a failure is then reported in one line on standard error.
// The command line is the run's own: its patterns move to the run's session, never copied.
int runProgram(control::CommandLine commandLine, platform::Console& console,
               platform::FileSystem& files);

// Whether the file a run's command line names is the program's own standard
// input: "-", or another name of the same file. Its bytes are data then, and
// never keys; the file system keeps the answer.
bool scansStandardInput(const control::CommandLine& commandLine, platform::FileSystem& files);

// Whether the command line names standard input ("-") while it is a terminal,
// which has no data to scan and whose bytes are the keys.
bool namesTerminalInput(const control::CommandLine& commandLine, const platform::FileSystem& files);

// Whether the list mode was asked for with what it cannot do (no pattern, -o -,
// --rows with --json), said on standard error; the status is then kStatusUsage.
bool listRefused(const control::CommandLine& commandLine);

// Says on standard error that standard input is a terminal; gives the exit status.
int reportTerminalInput();

// Whether the records are to go to standard output (-o -) while it is a
// terminal, which shows the screen.
bool recordsToTerminal(const control::CommandLine& commandLine, const platform::FileSystem& files);

// Says on standard error that standard output is a terminal; gives the exit status.
int reportRecordsToTerminal();

// Writes the version line on standard output; gives the exit status.
int printVersion();

// Writes the help text on standard output, as plain text; gives the exit status.
int printHelp();

// Says on standard error which option is unknown; gives the exit status.
int reportBadOption(const control::Arguments& read);

// Reads the pattern files into the command line's patterns: the problem with a
// file or a line of it, or none.
control::ValueProblem readPatterns(control::CommandLine& commandLine, platform::FileSystem& files);

// Compiles the patterns for the search once before the run, when they need it:
// the problem with a pattern the search refuses, or none. The slowest of the
// checks before a run (many patterns take seconds), so the last of them.
control::ValueProblem compilePatterns(const control::CommandLine& commandLine);

// Says on standard error what is wrong with an option's value, the value as
// typed; gives the exit status.
int reportBadValue(const control::ValueProblem& problem);

}  // namespace glimra
