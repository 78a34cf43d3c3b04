// Reading the command line into the run's options and display profile.
#include "control/CommandLine.h"

#include <algorithm>
#include <string>

#include "platform/files/FileSystem.h"
#include "platform/files/NameFolding.h"

namespace glimra::control {
namespace {

struct KnownOption {
  std::string_view name;
  Request request;  // what it asks for; run for one that only sets a value
  bool takesValue;
};

// Every option the program knows.
constexpr KnownOption kKnownOptions[] = {
    {"--help", Request::help, false},       {"-h", Request::help, false},
    {"--version", Request::version, false}, {"-V", Request::version, false},
    {"--pace", Request::run, true},         {"-p", Request::run, true},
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

// A whole number from 1 to kMostChunksPerSecond in decimal digits alone, leading
// zeros allowed; 0 for anything else.
std::uint32_t chunksPerSecondOf(std::string_view value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  const std::string_view digits =
      value.substr(std::min(value.find_first_not_of('0'), value.size()));
  if (digits.size() > 7) return 0;
  std::uint32_t n = 0;
  for (const char c : digits) n = n * 10 + static_cast<std::uint32_t>(c - '0');
  return n <= kMostChunksPerSecond ? n : 0;
}

// Whether the "/" at i starts a switch, or is voided by the "/" right after it.
bool startsSwitch(std::string_view text, std::size_t i) {
  const std::string_view after = text.substr(i + 1);
  if (after.empty()) return false;
  const char c = after[0];
  return after.starts_with("25") || c == 'W' || c == 'w' || c == 'M' || c == 'm' || c == '/';
}

}  // namespace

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
    if (option->takesValue) {
      const bool missing = !glued && i + 1 == arguments.size();
      if (!glued && !missing) value = arguments[++i];
      read.values.push_back({option->name, value, missing});
    }
    if (option->request != Request::run) decide(option->request);
  }
  return read;
}

PaceRequest paceOf(const Arguments& read) {
  PaceRequest request;
  const std::string range =
      "chunks a second, 1 to " + std::to_string(kMostChunksPerSecond) + " (see glimra --help)";
  for (const OptionValue& given : read.values) {
    if (given.option != "--pace" && given.option != "-p") continue;
    if (given.missing) {
      request.pace = 0;
      request.problem =
          "glimra: option '" + std::string(given.option) + "' needs a value: " + range;
      return request;
    }
    request.pace = chunksPerSecondOf(given.value);
    if (request.pace == 0) {
      request.problem = "glimra: invalid value '";
      request.valueAt = request.problem.size();
      request.valueSize = given.value.size();
      request.problem +=
          std::string(given.value) + "' for " + std::string(given.option) + ": " + range;
      return request;
    }
  }
  return request;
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
