// Fuzzes the command tail, the file name and the switch scan against plain restatements.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/CommandLine.h"
#include "support/ListedPaths.h"
#include "support/Require.h"

namespace {

using glimra::control::CommandOptions;
using glimra::control::DisplayProfile;
using glimra::control::Text;
using glimra::testing::ListedPaths;
using glimra::testing::require;

// Arguments joined by one blank, the help flags left out and the "/" of an
// existing path (not made of "/" alone) turned to "\", leading blanks dropped,
// cut at CR or NUL, a-z raised.
Text expectedTail(const std::vector<std::string>& arguments, const ListedPaths& files) {
  std::string joined;
  bool first = true;
  for (std::string argument : arguments) {
    if (argument == "--help" || argument == "-h") continue;
    if (argument.find_first_not_of('/') != std::string::npos && files.pathExists(argument)) {
      for (char& c : argument) c = c == '/' ? '\\' : c;
    }
    joined += (first ? "" : " ") + argument;
    first = false;
  }
  Text tail;
  bool leading = true;
  for (char c : joined) {
    if (leading && c == ' ') continue;
    leading = false;
    if (c == '\r' || c == '\0') break;
    tail += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return tail;
}

// Everything before the first '/', without its blanks.
Text expectedName(std::string_view tail) {
  Text name;
  for (char c : tail) {
    if (c == '/') break;
    if (c != ' ') name += c;
  }
  return name;
}

bool sameProfile(const DisplayProfile& a, const DisplayProfile& b) {
  return a.adapterName == b.adapterName && a.screenRows == b.screenRows && a.textFg == b.textFg &&
         a.textBg == b.textBg && a.barFg == b.barFg && a.barBg == b.barBg && a.noteFg == b.noteFg &&
         a.noteBg == b.noteBg;
}

// One switch per '/': "25" after it sets 25 rows; else W or w asks for the output
// file; else M or m takes the monochrome profile; anything else is ignored.
void checkSwitches(std::string_view tail, const DisplayProfile& start) {
  DisplayProfile expected = start;
  bool wanted = false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] != '/') continue;
    const std::string_view after = tail.substr(i + 1);
    if (after.substr(0, 2) == "25") {
      expected.screenRows = 25;
    } else if (!after.empty() && (after[0] == 'W' || after[0] == 'w')) {
      wanted = true;
    } else if (!after.empty() && (after[0] == 'M' || after[0] == 'm')) {
      expected = glimra::control::monochromeSwitchProfile();
    }
  }
  DisplayProfile profile = start;
  CommandOptions options;
  options.fileName = "UNTOUCHED";
  glimra::control::applySwitches(tail, profile, options);
  require(sameProfile(profile, expected));
  require(options.outputWanted == wanted);
  require(options.fileName == "UNTOUCHED");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto adapter =
      in.PickValueInArray({glimra::platform::Adapter::colour, glimra::platform::Adapter::enhanced,
                           glimra::platform::Adapter::monochrome});
  const DisplayProfile start =
      glimra::control::detectProfile(glimra::platform::platformDataFor(adapter));
  const auto existing = in.ConsumeIntegral<std::uint8_t>();  // bit i: argument i is a path
  std::vector<std::string> arguments(in.ConsumeIntegralInRange<std::size_t>(0, 6));
  for (std::string& a : arguments) a = in.ConsumeRandomLengthString(200);
  if (!arguments.empty()) arguments.back() += in.ConsumeRemainingBytesAsString();
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  ListedPaths files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if ((existing >> i) & 1) files.paths.push_back(arguments[i]);
  }

  const Text tail = glimra::control::commandTail(views, files);
  require(tail == expectedTail(arguments, files));
  const Text name = glimra::control::fileNameOf(tail);
  require(name == expectedName(tail));
  require(name.find(' ') == Text::npos && name.find('/') == Text::npos);

  checkSwitches(tail, start);
  // The scan itself takes either case, so it sees the raw bytes too.
  for (const std::string& a : arguments) checkSwitches(a, start);
  return 0;
}
