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

}  // namespace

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
  for (const std::string_view argument : arguments) {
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
