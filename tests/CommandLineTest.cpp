// The command tail, the file name, the switch scan, the profiles and the message bar.
#include <gtest/gtest.h>

#include <algorithm>

#include "Harness.h"
#include "control/CommandLine.h"
#include "control/MessageBar.h"
#include "support/ListedPaths.h"

namespace glimra::control {
namespace {

struct Parsed {
  Text fileName;
  bool w;
  int rows;
  Text adapter;
  int textFg;
};

using testing::ListedPaths;

Parsed parse(const std::vector<std::string_view>& arguments,
             platform::Adapter adapter = platform::Adapter::enhanced) {
  const Text tail = commandTail(arguments, ListedPaths{});
  DisplayProfile profile = detectProfile(platform::platformDataFor(adapter));
  CommandOptions options;
  options.fileName = fileNameOf(tail);
  applySwitches(tail, profile, options);
  return {options.fileName, options.outputWanted, profile.screenRows, profile.adapterName,
          profile.textFg};
}

TEST(CommandLine, WorkedExamples) {
  // On the enhanced adapter 43 rows means no 25 and no M switch.
  const struct {
    std::vector<std::string_view> typed;
    Text fileName;
    bool w;
    int rows;
    Text adapter;
  } cases[] = {
      {{"data.bin", "/w"}, "DATA.BIN", true, 43, "EGA"},
      {{"C:\\LOGS\\RUN", "1.DAT/25/M"}, "C:\\LOGS\\RUN1.DAT", false, 25, "MDA"},
      {{"/W", "REPORT.DOC"}, "", true, 43, "EGA"},
      {{"TEST.EXE", "/WM"}, "TEST.EXE", true, 43, "EGA"},
      {{"TEST.EXE", "/250", "/X"}, "TEST.EXE", false, 25, "EGA"},
      {{"TEST.EXE", "//W"}, "TEST.EXE", true, 43, "EGA"},
      {{"TEST.EXE", "/", "W"}, "TEST.EXE", false, 43, "EGA"},
      {{"TEST.EXE", "/"}, "TEST.EXE", false, 43, "EGA"},
      {{}, "", false, 43, "EGA"},
      {{"TEST.EXE", "/M25"}, "TEST.EXE", false, 25, "MDA"},
      {{"TEST.EXE", "/25W"}, "TEST.EXE", false, 25, "EGA"},
      {{"TEST.EXE", "/2"}, "TEST.EXE", false, 43, "EGA"},
      {{"TEST.EXE/W/W/M/25"}, "TEST.EXE", true, 25, "MDA"},
      {{"   my", "file.txt  "}, "MYFILE.TXT", false, 43, "EGA"},
      {{"   "}, "", false, 43, "EGA"},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.typed);
    std::string typed;
    for (auto a : c.typed) typed += std::string(a) + " ";
    EXPECT_EQ(p.fileName, c.fileName) << typed;
    EXPECT_EQ(p.w, c.w) << typed;
    EXPECT_EQ(p.rows, c.rows) << typed;
    EXPECT_EQ(p.adapter, c.adapter) << typed;
  }
}

TEST(CommandLine, TailSkipsLeadingBlanksEndsAtCrOrNulAndUpperCasesOnlyAToZ) {
  const ListedPaths none;
  EXPECT_EQ(commandTail({"  abc", "d\te"}, none), "ABC D\tE");
  EXPECT_EQ(commandTail({"ab\rcd", "ef"}, none), "AB");
  EXPECT_EQ(commandTail({"x y  "}, none), "X Y  ");
  // In the file name, UTF-8 of the upper half becomes its code (é is 130, and it
  // stays small); other bytes and characters stay as they are.
  EXPECT_EQ(commandTail({"\xe9t\xc3\xa9"}, none), "\xe9T\xc3\xa9");
  EXPECT_EQ(fileNameOf("\xe9T\xc3\xa9"), "\xe9T\x82");
  EXPECT_EQ(fileNameOf("\xc3\xa9T\xc3\xa9.TXT/W"), "\x82T\x82.TXT");
  // É, ░, X, a character it lacks, a cut sequence.
  EXPECT_EQ(fileNameOf("\xc3\x89\xe2\x96\x91X\xe6\x97\xa5\xc3"), "\x90\xb0X\xe6\x97\xa5\xc3");
  // Ill-formed: overlong, a surrogate, a blank inside a sequence.
  EXPECT_EQ(fileNameOf("\xc0\xa9\xed\xa0\x80\xc3 \xa9"), "\xc0\xa9\xed\xa0\x80\xc3\xa9");
  EXPECT_EQ(commandTail({}, none), "");
  // A tab is no blank: it stays in the name.
  EXPECT_EQ(fileNameOf("A\tB C/W"), "A\tBC");
}

TEST(CommandLine, ProfilesAndTheMSwitch) {
  const auto expectProfile = [](const DisplayProfile& p, const char* name, int rows,
                                std::array<int, 6> colours) {
    EXPECT_EQ(p.adapterName, name);
    EXPECT_EQ(p.screenRows, rows);
    EXPECT_EQ((std::array<int, 6>{p.textFg, p.textBg, p.barFg, p.barBg, p.noteFg, p.noteBg}),
              colours)
        << name;
  };
  using platform::Adapter;
  using platform::platformDataFor;
  expectProfile(detectProfile(platformDataFor(Adapter::monochrome)), "MDA", 25, {7, 0, 0, 7, 0, 7});
  expectProfile(detectProfile(platformDataFor(Adapter::enhanced)), "EGA", 43,
                {14, 0, 15, 1, 14, 4});
  expectProfile(detectProfile(platformDataFor(Adapter::colour)), "CGA", 25, {14, 0, 15, 1, 14, 4});
  expectProfile(monochromeSwitchProfile(), "MDA", 25, {15, 0, 0, 7, 0, 7});
  EXPECT_EQ(parse({"F", "/M"}, Adapter::monochrome).textFg, 15);
  EXPECT_EQ(parse({"F"}, Adapter::monochrome).textFg, 7);
  EXPECT_EQ(parse({"F", "/25"}, Adapter::enhanced).textFg, 14);
}

// An argument with a "/" that names an existing object is a path: its "/" become
// "\" before the tail is formed. Everything else keeps its meaning.
TEST(CommandLine, ShellPathsBecomeNamesAndSwitchesStaySwitches) {
  const ListedPaths files({"sub/file.txt", "/usr/bin/ls", "/w", "/", "//", "dir/"});
  const struct {
    std::vector<std::string_view> typed;
    Text tail;
  } cases[] = {
      {{"sub/file.txt", "/W"}, "SUB\\FILE.TXT /W"},
      {{"/usr/bin/ls"}, "\\USR\\BIN\\LS"},
      {{"dir/", "/M"}, "DIR\\ /M"},
      {{"data.bin/w"}, "DATA.BIN/W"},          // no such path: a name and a switch
      {{"sub/file.txt/w"}, "SUB/FILE.TXT/W"},  // the same
      {{"f", "/", "//"}, "F / //"},            // the root is no file to scan
      {{"f", "/w"}, "F \\W"},                  // the ambiguity: an existing /w is a path
      {{"f", "/W"}, "F /W"},                   // ... in another case it is the switch
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commandTail(c.typed, files), c.tail) << c.typed.front();
  }
}

// Options before a "--" (the first request counts), words after it and all others.
TEST(CommandLine, OptionsAndWords) {
  using W = std::vector<std::string_view>;
  const struct {
    W typed;
    Request request;
    std::string_view badOption;
    W words;
  } cases[] = {
      {{"--help"}, Request::help, "", {}},
      {{"-h"}, Request::help, "", {}},
      {{"f", "-h", "-V"}, Request::help, "", {"f"}},
      {{"--version"}, Request::version, "", {}},
      {{"-V"}, Request::version, "", {}},
      {{"f", "--version", "-h"}, Request::version, "", {"f"}},
      {{"-v"}, Request::badOption, "-v", {}},
      {{"-x", "data.bin"}, Request::badOption, "-x", {"data.bin"}},
      {{"-H", "--help"}, Request::badOption, "-H", {}},
      {{"--help", "-H"}, Request::help, "", {}},
      {{"--HELP"}, Request::badOption, "--HELP", {}},
      {{"--help=x"}, Request::badOption, "--help=x", {}},
      {{"---"}, Request::badOption, "---", {}},
      {{"-", "a"}, Request::run, "", {"-", "a"}},
      {{".\\--help"}, Request::run, "", {".\\--help"}},
      {{"./-v"}, Request::run, "", {"./-v"}},
      {{"--", "-v", "--help", "--"}, Request::run, "", {"-v", "--help", "--"}},
      {{"a", "--", "b"}, Request::run, "", {"a", "b"}},
      {{"/W", "x"}, Request::run, "", {"/W", "x"}},
      {{"--pace=5", "f", "-p", "-v"}, Request::run, "", {"f"}},  // -v is the value here
      {{}, Request::run, "", {}},
  };
  for (const auto& c : cases) {
    const Arguments read = readArguments(c.typed);
    const std::string typed = c.typed.empty() ? "" : std::string(c.typed.front());
    EXPECT_EQ(read.request, c.request) << typed;
    EXPECT_EQ(read.badOption, c.badOption) << typed;
    EXPECT_EQ(read.words, c.words) << typed;
  }
}

// Which words are paths, what the tail makes of them and the name as it was typed.
TEST(CommandLine, PathsSwitchesAndTheNameAsTyped) {
  const ListedPaths files({"sub/file.txt", "a.bin", "b.bin"});
  using W = std::vector<std::string_view>;
  const struct {
    W words;
    Text tail;
    std::string typedName;
    W nameWords;  // the words wholly inside the name
  } cases[] = {
      {{"/no/such/file.bin"}, "\\NO\\SUCH\\FILE.BIN", "/no/such/file.bin", {"/no/such/file.bin"}},
      {{"/etc/", "/w"}, "\\ETC\\ /W", "/etc/", {"/etc/"}},
      {{"/usr//bin"}, "\\USR\\\\BIN", "/usr//bin", {"/usr//bin"}},
      {{"/W/M"}, "/W/M", "", {}},
      {{"/25/m/w"}, "/25/M/W", "", {}},
      {{"/w//m"}, "/W//M", "", {}},
      {{"//W"}, "//W", "", {}},
      {{"/W/x"}, "\\W\\X", "/W/x", {"/W/x"}},
      {{"/Wide/M"}, "/WIDE/M", "", {}},  // "/W" starts a switch, whatever follows it
      {{"/tmp"}, "/TMP", "", {}},        // one "/" alone: a switch's, unless it exists
      {{"sub/file.txt", "/W"}, "SUB\\FILE.TXT /W", "sub/file.txt", {"sub/file.txt"}},
      {{"nosub/file.txt"}, "NOSUB/FILE.TXT", "nosub", {}},
      {{"data.bin/w"}, "DATA.BIN/W", "data.bin", {}},
      {{"  My", "File.txt  ", "/m"}, "MY FILE.TXT   /M", "My File.txt", {"  My", "File.txt  "}},
      {{"a.bin", "b.bin"}, "A.BIN B.BIN", "a.bin b.bin", {"a.bin", "b.bin"}},
      {{"\xc3\xa9t\xc3\xa9.txt"},
       "\xc3\xa9T\xc3\xa9.TXT",
       "\xc3\xa9t\xc3\xa9.txt",
       {"\xc3\xa9t\xc3\xa9.txt"}},
      {{"x\ry", "/w"}, "X", "x", {}},
  };
  for (const auto& c : cases) {
    TypedName typed;
    EXPECT_EQ(commandTail(c.words, files, &typed), c.tail) << c.words.front();
    EXPECT_EQ(typed.name, c.typedName) << c.words.front();
    EXPECT_EQ(typed.words, c.nameWords) << c.words.front();
  }
}

TEST(CommandLine, ThePaceAndItsValueAsTyped) {
  const std::string range = ": chunks a second, 1 to 1000000 (see glimra --help)";
  const struct {
    std::vector<std::string_view> typed;
    std::uint32_t pace;
    std::string problem;
    Text tail;  // what is left for the name and the switches
  } cases[] = {
      {{"f.bin"}, 0, "", "F.BIN"},
      {{"f.bin", "--pace=10"}, 10, "", "F.BIN"},
      {{"--pace", "250", "f.bin", "/w"}, 250, "", "F.BIN /W"},
      {{"-p", "7", "f.bin"}, 7, "", "F.BIN"},
      {{"-p1000000", "f.bin"}, 1'000'000, "", "F.BIN"},
      {{"--pace=1", "f.bin", "--pace=0020"}, 20, "", "F.BIN"},  // the last counts
      {{"f.bin", "--pace=000000000000000042"}, 42, "", "F.BIN"},
      {{"f.bin", "--pace=5", "--pace"}, 0, "glimra: option '--pace' needs a value" + range, ""},
      {{"f.bin", "--pace=0"}, 0, "glimra: invalid value '0' for --pace" + range, ""},
      {{"f.bin", "--pace=abc"}, 0, "glimra: invalid value 'abc' for --pace" + range, ""},
      {{"f.bin", "--pace="}, 0, "glimra: invalid value '' for --pace" + range, ""},
      {{"f.bin", "--pace=1000001"}, 0, "glimra: invalid value '1000001' for --pace" + range, ""},
      {{"f.bin", "--pace=99999999999999999999"},
       0,
       "glimra: invalid value '99999999999999999999' for --pace" + range,
       ""},
      {{"f.bin", "--pace=+5"}, 0, "glimra: invalid value '+5' for --pace" + range, ""},
      {{"f.bin", "--pace= 5"}, 0, "glimra: invalid value ' 5' for --pace" + range, ""},
      {{"--pace", "-3", "f.bin"}, 0, "glimra: invalid value '-3' for --pace" + range, ""},
      {{"-p", "fast"}, 0, "glimra: invalid value 'fast' for -p" + range, ""},
      {{"-px"}, 0, "glimra: invalid value 'x' for -p" + range, ""},
      {{"f.bin", "--pace"}, 0, "glimra: option '--pace' needs a value" + range, ""},
      {{"f.bin", "-p"}, 0, "glimra: option '-p' needs a value" + range, ""},
      {{"--pace=0", "--pace=5"}, 0, "glimra: invalid value '0' for --pace" + range, ""},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (auto a : c.typed) typed += std::string(a) + " ";
    const Arguments read = readArguments(c.typed);
    EXPECT_EQ(read.problem.line, c.problem) << typed;
    EXPECT_EQ(read.options.pace, c.pace) << typed;
    if (!c.problem.empty()) continue;
    EXPECT_EQ(commandTail(readArguments(c.typed).words, ListedPaths{}), c.tail) << typed;
  }
  // Where the bad value stands in the line, for the report to show it as typed.
  for (const auto& [typed, value] :
       {std::pair<std::vector<std::string_view>, std::string_view>{{"f.bin", "--pace=1x"}, "1x"},
        {{"-p", "\xc3\xa9"}, "\xc3\xa9"},
        {{"--pace="}, ""},
        {{"--pace"}, ""}}) {
    const ValueProblem problem = readArguments(typed).problem;
    ASSERT_FALSE(problem.line.empty()) << value;
    EXPECT_EQ(problem.line.substr(problem.valueAt, problem.valueSize), value);
  }
  // Only those spellings are the option: the others are unknown options, and after
  // a "--" the option is a word.
  EXPECT_EQ(readArguments({"--PACE=5", "f"}).request, Request::badOption);
  EXPECT_EQ(readArguments({"--PACE=5", "--paced", "-P5"}).options.pace, 0u);
  EXPECT_EQ(readArguments({"--", "--pace=5"}).options.pace, 0u);
  EXPECT_EQ(readArguments({"--", "--pace=5"}).words, std::vector<std::string_view>{"--pace=5"});
}

TEST(MessageBar, FillsTheRowExactlyAndFailsOnANegativeCountAfterTheLeftText) {
  platform::TextScreen s;
  s.moveCursor(24, 1);
  EXPECT_TRUE(showMessageBar(s, {" le", "ft"}, "right "));
  EXPECT_EQ(testing::rowCodes(s, 24), " left" + std::string(69, ' ') + "right ");
  EXPECT_EQ(s.cursorColumn(), 80);
  s.moveCursor(24, 1);
  EXPECT_TRUE(showMessageBar(s, {std::string(40, 'L')}, std::string(40, 'R')));
  EXPECT_EQ(testing::rowCodes(s, 24), std::string(40, 'L') + std::string(40, 'R'));
  s.moveCursor(24, 1);
  s.putText(std::string(80, ' '));
  s.moveCursor(24, 1);
  EXPECT_FALSE(showMessageBar(s, {std::string(41, 'L')}, std::string(40, 'R')));
  EXPECT_EQ(testing::rowText(s, 24), std::string(41, 'L'));
}

}  // namespace
}  // namespace glimra::control
