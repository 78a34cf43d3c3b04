// The command line: what the arguments ask for, the command tail, the file name
// and the switches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/DisplayProfile.h"
#include "control/FindPatterns.h"
#include "control/Text.h"
#include "platform/files/FileSystem.h"

namespace glimra::control {

// The length of a scan that reads to the end of its file.
inline constexpr std::uint64_t kWholeFile = UINT64_MAX;

// The list mode: the matches alone, one line or object a match on standard
// output, no screen.
struct ListOptions {
  enum class Radix : std::uint8_t { decimal, hex, octal };
  enum class Form : std::uint8_t { lines, json };
  bool on = false;
  Radix radix = Radix::decimal;
  Form form = Form::lines;
  std::uint32_t context = 0;  // bytes before and after each match, with contextGiven
  bool contextGiven = false;
  std::uint32_t rows = 0;  // chunks before and after the match's own, with rowsGiven
  bool rowsGiven = false;
};

// The most bytes of context, and the most chunks of rows, around a match.
inline constexpr std::uint32_t kMostContext = 65536;
inline constexpr std::uint32_t kMostRows = 1000;

// Set from the command line, once: the options' values as the arguments are
// read, each checked there; the file name and the switches from the tail at
// start-up.
struct CommandOptions {
  Text fileName;  // as typed, every blank removed; empty for the help screen
  bool outputWanted = false;
  bool standardInput = false;  // "-" named standard input: fileName is then kStandardInputName
  std::uint32_t pace = 0;      // chunks a second at most; 0: as fast as the scan goes
  std::uint64_t skip = 0;      // the offset the scan starts at
  std::uint64_t length = kWholeFile;  // the most bytes it reads from there
  std::uint32_t readSize = 0;         // the bytes of each read of the input; 0: one read a chunk
  std::vector<FindPattern> patterns;  // the scan stops where any of them stands
  bool ignoreCase = false;  // the letters of text patterns and expressions match in either case
  bool wide = false;        // text patterns match as UTF-16LE and UTF-16BE too
  // The pattern files named, each with the place among the patterns where its
  // lines go once it is read (readPatternFiles).
  struct PatternFile {
    std::size_t at = 0;
    std::string path;  // as typed
  };
  std::vector<PatternFile> patternFiles;
  // -o: where the output goes, as typed ("-" standard output); empty: beside the input.
  std::string outputPath;
  ListOptions list;
};

// -o - names standard output, where the records then go.
inline bool namesStandardOutput(std::string_view outputPath) { return outputPath == "-"; }

// What the arguments ask for: a scan (or the help screen, when no file is named),
// the help text, the version line, or nothing but a complaint about an option.
enum class Request { run, help, version, badOption };

// A value that an option cannot take, or one that is missing: the line for
// standard error, with the value as typed at valueAt, valueSize bytes long (0 for
// a missing one), so that the report can show it as the user typed it.
struct ValueProblem {
  std::string line;  // empty: every value was good
  std::size_t valueAt = 0;
  std::size_t valueSize = 0;
};

// The arguments sorted into options and words. Up to a "--", an argument that
// begins with "-" and is more than "-" is an option; the first of --help, -h,
// --version, -V and an unknown option decides the request. Every other argument,
// and every one after the "--", is a word of the command tail. An option's value
// is read into the options as it comes (the last one counts); the first that
// will not do is the problem, and the options then keep no value at all.
struct Arguments {
  Request request = Request::run;
  std::string_view badOption;  // the unknown option, as typed
  ValueProblem problem;
  std::vector<std::string_view> words;
  CommandOptions options;
};
Arguments readArguments(const std::vector<std::string_view>& arguments);

// The least and the most bytes a read of the input can be asked to take: a
// chunk, and a block that costs no more memory than a scan can spare.
inline constexpr std::uint32_t kLeastReadSize = 80;
inline constexpr std::uint32_t kMostReadSize = 16u << 20;

// An option as the command line knows it, for what describes the options (the help,
// the manual page, the shell completions) to be made from or checked against.
struct OptionName {
  std::string_view name;  // "--pace", "-p"
  bool takesValue = false;
  std::string_view takes;  // what its value may be; empty for one without a value
};
// Every option the command line reads, in the order of its table.
std::vector<OptionName> knownOptionNames();

// The most chunks a second a pace can ask for.
inline constexpr std::uint32_t kMostChunksPerSecond = 1'000'000;

// The words as the tail joins them, kept as typed: for the reports on standard error.
struct TypedName {
  std::string name;  // the text the file name came from: "/" and case as typed, end blanks cut
  std::vector<std::string_view> words;  // the words that lie wholly inside the name
};

// The tail as the program reads it: the words joined with single blanks, leading
// blanks skipped, ended before the first CR or NUL, a to z upper-cased. A word that
// is a path as the shell gives it has its "/" turned to "\" first, so that they do
// not start switches (see isShellPath). typed, when given, gets the name as typed.
Text commandTail(const std::vector<std::string_view>& words, const platform::FileSystem& files,
                 TypedName* typed = nullptr);

// A run's command line, read once, as main hands it to the run: the options with
// their values, the tail and the name as typed.
struct CommandLine {
  CommandOptions options;
  Text tail;
  TypedName typed;
  // No name, and standard input is a pipe, a FIFO or a file: it is scanned as "-" is.
  bool namelessInput = false;
};
CommandLine commandLineOf(const Arguments& read, const platform::FileSystem& files);

// Whether a word is a path as the shell gives it: it holds a "/" and is not made
// of "/" alone, and it names an existing object, or it begins with "/", holds
// another "/", and one of its "/" starts no switch (/W, /M, /25; a "/" right before
// another "/" is voided by it, as the switch scan has it).
bool isShellPath(std::string_view word, const platform::FileSystem& files);

// The text before the first "/" folded into the program's form: UTF-8 characters of
// the upper half of the PC character set made their codes, every blank removed.
Text fileNameOf(std::string_view tail);

// "-" names standard input, as for the usual tools (a file named "-" is reached
// as ".\-"); the screen and the messages call it this, and the output is this
// name's in the working directory.
inline constexpr std::string_view kStandardInputName = "STDIN";
inline bool namesStandardInput(std::string_view fileName) { return fileName == "-"; }

// Runs the switch scan over the tail: /25, /W and /M, one switch per "/".
void applySwitches(std::string_view tail, DisplayProfile& profile, CommandOptions& options);

}  // namespace glimra::control
