// Reading the command line into the run's options and display profile.
#include "control/CommandLine.h"

#include <string>

#include "platform/FileSystem.h"
#include "platform/NameFolding.h"

namespace glimra::control {
namespace {

bool asksForHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }
bool asksForVersion(std::string_view argument) {
  return argument == "--version" || argument == "-V";
}

// How many arguments from index i on make a pace option: 2 for "--pace N" and
// "-p N", 1 for "--pace=N", "-pN" and an option with nothing after it, 0 for
// any other argument.
std::size_t paceArguments(const std::vector<std::string_view>& arguments, std::size_t i) {
  const std::string_view a = arguments[i];
  if (a == "--pace" || a == "-p") return i + 1 < arguments.size() ? 2 : 1;
  if (a.starts_with("--pace=") || (a.starts_with("-p") && a.size() > 2)) return 1;
  return 0;
}

// A whole number from 1 to kMostChunksPerSecond in decimal digits alone; 0 for
// anything else.
std::uint32_t chunksPerSecondOf(std::string_view value) {
  if (value.empty() || value.size() > 12) return 0;
  std::uint64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n <= kMostChunksPerSecond ? static_cast<std::uint32_t>(n) : 0;
}

}  // namespace

PaceRequest paceOf(const std::vector<std::string_view>& arguments) {
  PaceRequest request;
  const std::string range =
      "chunks a second, 1 to " + std::to_string(kMostChunksPerSecond) + " (see glimra --help)";
  for (std::size_t i = 0; i < arguments.size();) {
    const std::size_t taken = paceArguments(arguments, i);
    if (taken == 0) {
      ++i;
      continue;
    }
    const std::string_view option = arguments[i];
    if (taken == 1 && (option == "--pace" || option == "-p")) {
      request.problem = "glimra: option '" + std::string(option) + "' needs a value: " + range;
      return request;
    }
    const std::string_view value = taken == 2                      ? arguments[i + 1]
                                   : option.starts_with("--pace=") ? option.substr(7)
                                                                   : option.substr(2);
    const std::string_view name = option.starts_with("--") ? "--pace" : "-p";
    request.pace = chunksPerSecondOf(value);
    if (request.pace == 0) {
      request.problem = "glimra: invalid value '" + std::string(value) + "' for " +
                        std::string(name) + ": " + range;
      return request;
    }
    i += taken;
  }
  return request;
}

Request requestOf(const std::vector<std::string_view>& arguments) {
  for (const std::string_view argument : arguments) {
    if (asksForHelp(argument)) return Request::help;
    if (asksForVersion(argument)) return Request::version;
  }
  return Request::run;
}

Text commandTail(const std::vector<std::string_view>& arguments,
                 const platform::FileSystem& files) {
  Text joined;
  bool first = true;
  for (std::size_t a = 0; a < arguments.size(); ++a) {
    if (const std::size_t taken = paceArguments(arguments, a); taken != 0) {
      a += taken - 1;
      continue;
    }
    const std::string_view argument = arguments[a];
    if (asksForHelp(argument)) continue;
    if (!first) joined.push_back(' ');
    first = false;
    const std::size_t start = joined.size();
    joined.append(argument);
    // A lone "/" is the root, which is no file to scan: it stays a switch's "/".
    const bool slashesOnly = argument.find_first_not_of('/') == std::string_view::npos;
    if (argument.find('/') != std::string_view::npos && !slashesOnly &&
        files.pathExists(argument)) {
      for (std::size_t i = start; i < joined.size(); ++i) {
        if (joined[i] == '/') joined[i] = '\\';
      }
    }
  }
  std::size_t start = 0;
  while (start < joined.size() && joined[start] == ' ') ++start;
  Text tail;
  for (std::size_t i = start; i < joined.size(); ++i) {
    const char c = joined[i];
    if (c == '\r' || c == '\0') break;
    tail.push_back(platform::upperCased(c));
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
