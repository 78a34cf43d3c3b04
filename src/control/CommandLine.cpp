// Reading the command line into the run's options and display profile.
#include "control/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "control/ByteCount.h"
#include "platform/files/FileSystem.h"
#include "platform/files/NameFolding.h"

namespace glimra::control {
namespace {

// A whole number from 0 to most in decimal digits alone, leading zeros allowed.
bool readSmallCount(std::string_view value, std::uint32_t most, std::uint32_t& count) {
  std::uint32_t n = 0;
  const char* const end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, n);
  if (error != std::errc{} || stop != end || n > most) return false;
  count = n;
  return true;
}

// From 1 to kMostChunksPerSecond; the pace stays 0 for anything else.
bool readPace(std::string_view value, CommandOptions& options) {
  std::uint32_t pace = 0;
  options.pace = readSmallCount(value, kMostChunksPerSecond, pace) ? pace : 0;
  return options.pace != 0;
}
static_assert(kMostChunksPerSecond == 1'000'000, "the pace's range below spells it");
constexpr std::string_view kPaceRange = "chunks a second, 1 to 1000000";

// Where the scan starts and how many bytes it reads, as byteCountOf reads them.
bool readCount(std::string_view value, std::uint64_t& count) {
  const std::optional<std::uint64_t> read = byteCountOf(value);
  if (read) count = *read;
  return read.has_value();
}
bool readSkip(std::string_view value, CommandOptions& options) {
  return readCount(value, options.skip);
}
bool readLength(std::string_view value, CommandOptions& options) {
  return readCount(value, options.length);
}
constexpr std::string_view kByteCount = "a count of bytes such as 4096, 0x1F000, 64K or 2MB";
bool readReadSize(std::string_view value, CommandOptions& options) {
  const std::optional<std::uint64_t> size = byteCountOf(value);
  if (!size || *size < kLeastReadSize || *size > kMostReadSize) return false;
  options.readSize = static_cast<std::uint32_t>(*size);
  return true;
}
static_assert(kLeastReadSize == 80 && kMostReadSize == 16u << 20,
              "the read size's range below spells it");
constexpr std::string_view kReadSizeRange = "a count of bytes from 80 to 16M, such as 64K or 1M";

// The patterns, each one more to look for, and how their letters match.
bool readFind(std::string_view value, CommandOptions& options) {
  std::optional<FindPattern> pattern = textPattern(value);
  if (pattern) options.patterns.push_back(std::move(*pattern));
  return pattern.has_value();
}
bool readFindBytes(std::string_view value, CommandOptions& options) {
  std::optional<FindPattern> pattern = bytePattern(value);
  if (pattern) options.patterns.push_back(std::move(*pattern));
  return pattern.has_value();
}
bool readFindRegex(std::string_view value, CommandOptions& options) {
  std::optional<FindPattern> pattern = expressionPattern(value);
  if (pattern) options.patterns.push_back(std::move(*pattern));
  return pattern.has_value();
}
bool readFindFile(std::string_view value, CommandOptions& options) {
  if (value.empty()) return false;
  options.patternFiles.push_back({options.patterns.size(), std::string(value)});
  return true;
}
bool readWide(std::string_view, CommandOptions& options) {
  options.wide = true;
  return true;
}
bool readIgnoreCase(std::string_view, CommandOptions& options) {
  options.ignoreCase = true;
  return true;
}
static_assert(kLongestPattern == 256, "the patterns' lengths below spell it");
constexpr std::string_view kFindText = "a text of 1 to 256 bytes";
constexpr std::string_view kFindBytes =
    "bytes in hex such as 'FF D8 ?? FF', '7f:45:4c:46', '4? [2-4] ( 4D | 7F )' or '\"PK\" 03', "
    "at most 4096";
constexpr std::string_view kFindRegex = "a regular expression over bytes";
constexpr std::string_view kFindFile = "a file of patterns, one a line";
// -o FILE asks for the output, in FILE.
bool readOutput(std::string_view value, CommandOptions& options) {
  if (value.empty()) return false;
  options.outputPath = std::string(value);
  options.outputWanted = true;
  return true;
}
constexpr std::string_view kOutputFile = "a file name, or - for standard output";

// The list mode and what its lines hold; each of its options asks for it.
bool readList(std::string_view, CommandOptions& options) {
  options.list.on = true;
  return true;
}
bool readJson(std::string_view, CommandOptions& options) {
  options.list.on = true;
  options.list.form = ListOptions::Form::json;
  return true;
}
bool readRadix(std::string_view value, CommandOptions& options) {
  options.list.on = true;
  using Radix = ListOptions::Radix;
  if (value == "d")
    options.list.radix = Radix::decimal;
  else if (value == "x")
    options.list.radix = Radix::hex;
  else if (value == "o")
    options.list.radix = Radix::octal;
  else
    return false;
  return true;
}
constexpr std::string_view kRadix = "d (decimal), x (hex) or o (octal)";
bool readContext(std::string_view value, CommandOptions& options) {
  options.list.on = true;
  options.list.contextGiven = true;
  return readSmallCount(value, kMostContext, options.list.context);
}
bool readRows(std::string_view value, CommandOptions& options) {
  options.list.on = true;
  options.list.rowsGiven = true;
  return readSmallCount(value, kMostRows, options.list.rows);
}
static_assert(kMostContext == 65536 && kMostRows == 1000, "the ranges below spell them");
constexpr std::string_view kContextRange = "bytes, 0 to 65536";
constexpr std::string_view kRowsRange = "chunks, 0 to 1000";

// An option the program knows. One that takes a value is given as --name=value
// or --name value, -nvalue or -n value; read takes that value (an empty one for
// an option without a value) into the options, and says whether it will do;
// takes says what will, for the line on one that does not.
struct KnownOption {
  std::string_view name;
  Request request = Request::run;  // what it asks for; run for one that only sets a value
  bool takesValue = false;
  bool (*read)(std::string_view value, CommandOptions& options) = nullptr;
  std::string_view takes = {};
};

// Every option the program knows, in the one place where each is read.
constexpr KnownOption kKnownOptions[] = {
    {.name = "--help", .request = Request::help},
    {.name = "-h", .request = Request::help},
    {.name = "--version", .request = Request::version},
    {.name = "-V", .request = Request::version},
    {.name = "--pace", .takesValue = true, .read = readPace, .takes = kPaceRange},
    {.name = "-p", .takesValue = true, .read = readPace, .takes = kPaceRange},
    {.name = "--skip", .takesValue = true, .read = readSkip, .takes = kByteCount},
    {.name = "-s", .takesValue = true, .read = readSkip, .takes = kByteCount},
    {.name = "--length", .takesValue = true, .read = readLength, .takes = kByteCount},
    {.name = "-n", .takesValue = true, .read = readLength, .takes = kByteCount},
    {.name = "--read-size", .takesValue = true, .read = readReadSize, .takes = kReadSizeRange},
    {.name = "-b", .takesValue = true, .read = readReadSize, .takes = kReadSizeRange},
    {.name = "--find", .takesValue = true, .read = readFind, .takes = kFindText},
    {.name = "-f", .takesValue = true, .read = readFind, .takes = kFindText},
    {.name = "--find-bytes", .takesValue = true, .read = readFindBytes, .takes = kFindBytes},
    {.name = "--find-regex", .takesValue = true, .read = readFindRegex, .takes = kFindRegex},
    {.name = "-e", .takesValue = true, .read = readFindRegex, .takes = kFindRegex},
    {.name = "--find-file", .takesValue = true, .read = readFindFile, .takes = kFindFile},
    {.name = "-F", .takesValue = true, .read = readFindFile, .takes = kFindFile},
    {.name = "--wide", .read = readWide},
    {.name = "--ignore-case", .read = readIgnoreCase},
    {.name = "-i", .read = readIgnoreCase},
    {.name = "--output", .takesValue = true, .read = readOutput, .takes = kOutputFile},
    {.name = "-o", .takesValue = true, .read = readOutput, .takes = kOutputFile},
    {.name = "--list", .read = readList},
    {.name = "-l", .read = readList},
    {.name = "--json", .read = readJson},
    {.name = "--radix", .takesValue = true, .read = readRadix, .takes = kRadix},
    {.name = "--context", .takesValue = true, .read = readContext, .takes = kContextRange},
    {.name = "-C", .takesValue = true, .read = readContext, .takes = kContextRange},
    {.name = "--rows", .takesValue = true, .read = readRows, .takes = kRowsRange},
};

// The known option an argument gives; a value glued on (--name=value, -nvalue)
// goes to gluedValue.
const KnownOption* knownOption(std::string_view argument, std::string_view& gluedValue,
                               bool& glued) {
  for (const KnownOption& option : kKnownOptions) {
    glued = false;
    if (argument == option.name) return &option;
    if (!option.takesValue || !argument.starts_with(option.name)) continue;
    const bool longOption = option.name.starts_with("--");
    if (longOption && argument[option.name.size()] != '=') continue;
    glued = true;
    gluedValue = argument.substr(option.name.size() + (longOption ? 1 : 0));
    return &option;
  }
  return nullptr;
}

// The line on a value that the option cannot take; missing: none came.
ValueProblem valueProblem(const KnownOption& option, std::string_view value, bool missing) {
  const std::string takes = std::string(option.takes) + " (see glimra --help)";
  ValueProblem problem;
  if (missing) {
    problem.line = "glimra: option '" + std::string(option.name) + "' needs a value: " + takes;
    return problem;
  }
  problem.line = "glimra: invalid value '";
  problem.valueAt = problem.line.size();
  problem.valueSize = value.size();
  problem.line += std::string(value) + "' for " + std::string(option.name) + ": " + takes;
  return problem;
}

// Whether the "/" at i starts a switch, or is voided by the "/" right after it.
bool startsSwitch(std::string_view text, std::size_t i) {
  const std::string_view after = text.substr(i + 1);
  if (after.empty()) return false;
  const char c = after[0];
  return after.starts_with("25") || c == 'W' || c == 'w' || c == 'M' || c == 'm' || c == '/';
}

}  // namespace

std::vector<OptionName> knownOptionNames() {
  std::vector<OptionName> names;
  for (const KnownOption& option : kKnownOptions) {
    names.push_back({.name = option.name, .takesValue = option.takesValue, .takes = option.takes});
  }
  return names;
}

Arguments readArguments(const std::vector<std::string_view>& arguments) {
  Arguments read;
  bool optionsEnded = false;
  const auto decide = [&read](Request request) {
    if (read.request == Request::run) read.request = request;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      read.words.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string_view value;
    bool glued = false;
    const KnownOption* option = knownOption(argument, value, glued);
    if (option == nullptr) {
      if (read.request == Request::run) read.badOption = argument;
      decide(Request::badOption);
      continue;
    }
    const bool missing = option->takesValue && !glued && i + 1 == arguments.size();
    if (option->takesValue && !glued && !missing) value = arguments[++i];
    if (read.problem.line.empty() && option->read != nullptr &&
        (missing || !option->read(value, read.options))) {
      read.problem = valueProblem(*option, value, missing);
    }
    decide(option->request);
  }
  // A bad value is told and nothing runs: no value at all goes on.
  if (!read.problem.line.empty()) read.options = {};
  return read;
}

CommandLine commandLineOf(const Arguments& read, const platform::FileSystem& files) {
  CommandLine line;
  line.options = read.options;
  line.tail = commandTail(read.words, files, &line.typed);
  line.namelessInput = fileNameOf(line.tail).empty() && files.standardInputHoldsData();
  return line;
}

bool isShellPath(std::string_view word, const platform::FileSystem& files) {
  const std::size_t slash = word.find('/');
  // A lone "/" is the root, which is no file to scan: it stays a switch's "/".
  if (slash == std::string_view::npos || word.find_first_not_of('/') == std::string_view::npos)
    return false;
  if (slash == 0 && word.find('/', 1) != std::string_view::npos) {
    for (std::size_t i = 0; i != std::string_view::npos; i = word.find('/', i + 1)) {
      if (!startsSwitch(word, i)) return true;
    }
  }
  return files.pathExists(word);
}

Text commandTail(const std::vector<std::string_view>& words, const platform::FileSystem& files,
                 TypedName* typed) {
  std::string joined;  // as typed
  std::string read;    // the same, the paths' "/" turned to "\"
  std::vector<std::size_t> wordEnds;
  for (const std::string_view word : words) {
    if (!wordEnds.empty()) {
      joined.push_back(' ');
      read.push_back(' ');
    }
    joined.append(word);
    const std::size_t start = read.size();
    read.append(word);
    if (isShellPath(word, files)) {
      for (std::size_t i = start; i < read.size(); ++i) {
        if (read[i] == '/') read[i] = '\\';
      }
    }
    wordEnds.push_back(read.size());
  }
  std::size_t start = 0;
  while (start < read.size() && read[start] == ' ') ++start;
  std::size_t end = read.find_first_of(std::string_view("\r\0", 2), start);
  if (end == std::string::npos) end = read.size();
  Text tail;
  for (std::size_t i = start; i < end; ++i) tail.push_back(platform::upperCased(read[i]));
  if (typed != nullptr) {
    const std::size_t cut = std::min(end, read.find('/', start));
    std::string_view name = std::string_view(joined).substr(start, cut - start);
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    typed->name = std::string(name);
    typed->words.clear();
    std::size_t wordStart = 0;
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (wordEnds[k] > cut) break;
      if (wordEnds[k] > wordStart) typed->words.push_back(words[k]);
      wordStart = wordEnds[k] + 1;
    }
  }
  return tail;
}

Text fileNameOf(std::string_view tail) {
  return platform::foldedName(tail.substr(0, tail.find('/')));
}

void applySwitches(std::string_view tail, DisplayProfile& profile, CommandOptions& options) {
  std::size_t p = 0;  // positions from 0 here
  for (;;) {
    const std::size_t s = tail.find('/', p);
    if (s == std::string_view::npos) return;
    const char c1 = s + 1 < tail.size() ? tail[s + 1] : '\0';
    const char c2 = s + 2 < tail.size() ? tail[s + 2] : '\0';
    if (s + 2 < tail.size() && c1 == '2' && c2 == '5') {
      profile.screenRows = 25;
    } else if (s + 1 < tail.size() && (c1 == 'W' || c1 == 'w')) {
      options.outputWanted = true;
    } else if (s + 1 < tail.size() && (c1 == 'M' || c1 == 'm')) {
      profile = monochromeSwitchProfile();
    }
    p = s + 1;
  }
}

}  // namespace glimra::control
