// Fuzzes the command tail, the file name and the switch scan against plain restatements.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/CommandLine.h"
#include "control/FindPatterns.h"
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

// Whether an argument is an option that takes a value, which then comes in the next
// argument: which ones do is the options table's to say, so that a new option
// needs no change here.
bool takesValue(std::string_view argument) {
  static const std::vector<glimra::control::OptionName> options =
      glimra::control::knownOptionNames();
  return std::any_of(options.begin(), options.end(), [&](const auto& option) {
    return option.takesValue && option.name == argument;
  });
}

// The words: every argument but the options before the first "--", the value
// after an option that takes one, and that "--".
std::vector<std::string_view> expectedWords(const std::vector<std::string_view>& arguments) {
  std::vector<std::string_view> words;
  bool ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (!ended && a == "--") {
      ended = true;
    } else if (ended || a.size() < 2 || a[0] != '-') {
      words.push_back(a);
    } else if (takesValue(a)) {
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

// A count of bytes, read another way: an optional 0x, the digits of its base
// (hexadecimal digits greedily), then nothing, K, M, G, KB, MB or GB in either
// case; at most 2^63 - 1. Nothing for anything else.
std::optional<std::uint64_t> referenceCount(std::string_view v) {
  const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
  if (hex) v.remove_prefix(2);
  const std::string_view digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
  const std::size_t end = std::min(v.find_first_not_of(digits), v.size());
  if (end == 0) return std::nullopt;
  unsigned __int128 n = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = v[i];
    const unsigned d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    n = n * (hex ? 16 : 10) + d;
    if (n > 0x7fff'ffff'ffff'ffffu) return std::nullopt;
  }
  std::string suffix(v.substr(end));
  for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::pair<std::string_view, std::uint64_t> factors[] = {
      {"", 1},      {"K", 1ull << 10}, {"M", 1ull << 20},     {"G", 1ull << 30},
      {"KB", 1000}, {"MB", 1'000'000}, {"GB", 1'000'000'000},
  };
  for (const auto& [name, factor] : factors) {
    if (suffix != name) continue;
    n *= factor;
    if (n > 0x7fff'ffff'ffff'ffffu) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

// The options that take a value: the pace, the value of the last pace option,
// when every one has a value of digits alone from 1 to 1,000,000; the skip and
// the length, counts of bytes; the read size, a count from 80 to 16 MiB; the patterns, each as its
// own reading takes it (their syntax has tests of its own); the output, a name that is not empty;
// nothing and a problem as soon as one will not do.
void checkValues(const std::vector<std::string>& arguments) {
  std::uint32_t expected = 0;
  std::uint64_t skip = 0;
  std::uint64_t length = glimra::control::kWholeFile;
  std::uint32_t readSize = 0;
  std::string output;
  glimra::control::ListOptions list;
  bool bad = false;
  // Digits alone, from 0 to most.
  const auto smallCount = [](const std::string& value, std::uint32_t most) {
    std::uint64_t n = 0;
    for (const char c : value) {
      if (c < '0' || c > '9') return std::optional<std::uint32_t>{};
      n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), 1u << 30);
    }
    if (value.empty() || n > most) return std::optional<std::uint32_t>{};
    return std::optional<std::uint32_t>(static_cast<std::uint32_t>(n));
  };
  const auto valueOf = [&](std::size_t& i, std::string_view longName, std::string_view shortName,
                           std::string& value) {
    const std::string& a = arguments[i];
    if (a == longName || a == shortName) {
      if (i + 1 == arguments.size()) {
        bad = true;
        return true;
      }
      value = arguments[++i];
      return true;
    }
    if (a.rfind(std::string(longName) + "=", 0) == 0) {
      value = a.substr(longName.size() + 1);
      return true;
    }
    if (!shortName.empty() && a.rfind(shortName, 0) == 0 && a.rfind("--", 0) != 0) {
      value = a.substr(2);
      return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < arguments.size() && !bad; ++i) {
    if (arguments[i] == "--") break;  // the rest are names
    std::string value;
    const bool skipping = valueOf(i, "--skip", "-s", value);
    const bool measuring = !skipping && valueOf(i, "--length", "-n", value);
    if (skipping || measuring) {
      if (bad) break;  // no value came
      const std::optional<std::uint64_t> count = referenceCount(value);
      bad = !count;
      if (count) (skipping ? skip : length) = *count;
      continue;
    }
    if (valueOf(i, "--read-size", "-b", value)) {
      if (bad) break;
      const std::optional<std::uint64_t> count = referenceCount(value);
      bad = !count || *count < 80 || *count > (16u << 20);
      if (!bad) readSize = static_cast<std::uint32_t>(*count);
      continue;
    }
    const std::string& a = arguments[i];
    if (a == "--list" || a == "-l" || a == "--json") {
      list.on = true;
      if (a == "--json") list.form = glimra::control::ListOptions::Form::json;
      continue;
    }
    if (valueOf(i, "--radix", "--radix", value)) {
      using Radix = glimra::control::ListOptions::Radix;
      list.on = true;
      bad = bad || (value != "d" && value != "x" && value != "o");
      if (!bad)
        list.radix = value == "d" ? Radix::decimal : value == "x" ? Radix::hex : Radix::octal;
      continue;
    }
    const bool context = valueOf(i, "--context", "-C", value);
    if (context || valueOf(i, "--rows", "--rows", value)) {
      if (bad) break;
      list.on = true;
      const std::optional<std::uint32_t> n = smallCount(value, context ? 65536 : 1000);
      bad = !n;
      if (n) (context ? list.context : list.rows) = *n;
      (context ? list.contextGiven : list.rowsGiven) = true;
      continue;
    }
    if (valueOf(i, "--output", "-o", value)) {
      bad = bad || value.empty();
      if (!bad) output = value;
      continue;
    }
    if (valueOf(i, "--find-regex", "-e", value)) {
      if (bad) break;
      bad = !glimra::control::expressionPattern(value);
      continue;
    }
    if (valueOf(i, "--find-file", "-F", value)) {
      bad = bad || value.empty();
      continue;
    }
    const bool findingText = !skipping && !measuring && valueOf(i, "--find", "-f", value);
    const bool findingBytes = !findingText && valueOf(i, "--find-bytes", "--find-bytes", value);
    if (findingText || findingBytes) {
      if (bad) break;
      bad = !(findingText ? glimra::control::textPattern(value)
                          : glimra::control::bytePattern(value));
      continue;
    }
    if (!valueOf(i, "--pace", "-p", value) || bad) continue;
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
  require(read.options.skip == (bad ? 0 : skip));
  require(read.options.length == (bad ? glimra::control::kWholeFile : length));
  require(read.options.readSize == (bad ? 0 : readSize));
  require(read.options.outputPath == (bad ? "" : output));
  require(read.options.outputWanted == (!bad && !output.empty()));
  const glimra::control::ListOptions& got = read.options.list;
  if (bad) list = {};
  require(got.on == list.on && got.form == list.form && got.radix == list.radix);
  require(got.context == list.context && got.contextGiven == list.contextGiven);
  require(got.rows == list.rows && got.rowsGiven == list.rowsGiven);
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

  checkValues(arguments);
  checkSwitches(tail, start);
  // The scan itself takes either case, so it sees the raw bytes too.
  for (const std::string& a : arguments) checkSwitches(a, start);
  return 0;
}
