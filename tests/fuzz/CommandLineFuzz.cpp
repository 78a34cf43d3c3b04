// Fuzzes the command tail, the file name and the switch scan against plain restatements.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/CommandLine.h"
#include "platform/charset/Cp437.h"
#include "support/ListedPaths.h"
#include "support/Require.h"
#include "support/TestConsole.h"

namespace {

using glimra::control::CommandOptions;
using glimra::control::DisplayProfile;
using glimra::control::Text;
using glimra::testing::ListedPaths;
using glimra::testing::require;

// Whether each "/" of a word that begins with "/" starts a switch or stands right
// before another "/".
bool onlySwitchSlashes(const std::string& word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '/') continue;
    const char next = i + 1 < word.size() ? word[i + 1] : '\0';
    const bool twentyFive = word.compare(i + 1, 2, "25") == 0;
    if (!twentyFive && std::string_view("WwMm/").find(next) == std::string_view::npos) return false;
  }
  return true;
}

// Words joined by one blank, the "/" of a path turned to "\" (an existing one not made
// of "/" alone, or one from the root with a second "/" and a "/" that starts no
// switch), leading blanks dropped, cut at CR or NUL, a-z raised.
Text expectedTail(const std::vector<std::string>& words, const ListedPaths& files) {
  std::string joined;
  bool first = true;
  for (std::string word : words) {
    const bool slashes = word.find('/') != std::string::npos;
    const bool onlySlashes = word.find_first_not_of('/') == std::string::npos;
    const bool fromRoot = !word.empty() && word[0] == '/' && word.find('/', 1) != std::string::npos;
    if (slashes && !onlySlashes &&
        (files.pathExists(word) || (fromRoot && !onlySwitchSlashes(word)))) {
      for (char& c : word) c = c == '/' ? '\\' : c;
    }
    joined += (first ? "" : " ") + word;
    first = false;
  }
  std::string kept;
  bool leading = true;
  for (char c : joined) {
    if (leading && c == ' ') continue;
    leading = false;
    if (c == '\r' || c == '\0') break;
    kept += c;
  }
  Text tail;
  for (char c : kept) tail += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return tail;
}

// The words: every argument but the options before the first "--", the value
// after a --pace or -p, and that "--".
std::vector<std::string_view> expectedWords(const std::vector<std::string_view>& arguments) {
  std::vector<std::string_view> words;
  bool ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (!ended && a == "--") {
      ended = true;
    } else if (ended || a.size() < 2 || a[0] != '-') {
      words.push_back(a);
    } else if (a == "--pace" || a == "-p") {
      ++i;
    }
  }
  return words;
}

// Everything before the first '/', UTF-8 of the upper half made codes, then its
// blanks dropped (a blank never joins the bytes around it into a character).
Text expectedName(std::string_view tail) {
  Text name;
  for (char c : glimra::platform::cp437FromUtf8(tail.substr(0, tail.find('/')))) {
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

// The pace: the value of the last pace option, when every one has a value of
// digits alone from 1 to 1,000,000; nothing and a problem when one has not.
void checkPace(const std::vector<std::string>& arguments) {
  std::uint32_t expected = 0;
  bool bad = false;
  for (std::size_t i = 0; i < arguments.size() && !bad; ++i) {
    const std::string& a = arguments[i];
    if (a == "--") break;  // the rest are names
    std::string value;
    if (a == "--pace" || a == "-p") {
      if (i + 1 == arguments.size()) {
        bad = true;
        break;
      }
      value = arguments[++i];
    } else if (a.rfind("--pace=", 0) == 0) {
      value = a.substr(7);
    } else if (a.rfind("-p", 0) == 0) {
      value = a.substr(2);
    } else {
      continue;
    }
    std::uint64_t n = value.empty() ? 0 : 1;  // 0 stays 0: no digits, or a bad one
    std::uint64_t number = 0;
    for (const char c : value) {
      if (c < '0' || c > '9') n = 0;
      number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(c - '0'), 1u << 30);
    }
    n = n == 0 ? 0 : number;
    bad = n < 1 || n > 1'000'000;
    if (!bad) expected = static_cast<std::uint32_t>(n);
  }
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const glimra::control::Arguments read = glimra::control::readArguments(views);
  require(read.problem.line.empty() == !bad);
  require(read.options.pace == (bad ? 0 : expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto adapter = in.PickValueInArray(glimra::testing::kEveryAdapter);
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

  require(glimra::control::readArguments(views).words == expectedWords(views));
  const Text tail = glimra::control::commandTail(views, files);
  require(tail == expectedTail(arguments, files));
  const Text name = glimra::control::fileNameOf(tail);
  require(name == expectedName(tail));
  require(name.find(' ') == Text::npos && name.find('/') == Text::npos);

  checkPace(arguments);
  checkSwitches(tail, start);
  // The scan itself takes either case, so it sees the raw bytes too.
  for (const std::string& a : arguments) checkSwitches(a, start);
  return 0;
}
