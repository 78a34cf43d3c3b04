// The command tail, the file name, the switch scan, the profiles and the message bar.
#include <gtest/gtest.h>

#include "Harness.h"
#include "control/CommandLine.h"

namespace glimra::control {
namespace {

struct Parsed {
  Text fileName;
  bool w;
  int rows;
  Text adapter;
  int textFg;
};

Parsed parse(const std::vector<std::string_view>& arguments,
             platform::Adapter adapter = platform::Adapter::enhanced) {
  const Text tail = commandTail(arguments);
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
  EXPECT_EQ(commandTail({"  abc", "d\te"}), "ABC D\tE");
  EXPECT_EQ(commandTail({"ab\rcd", "ef"}), "AB");
  EXPECT_EQ(commandTail({"x y  "}), "X Y  ");
  EXPECT_EQ(commandTail({"\xe9t\xc3\xa9"}), "\xe9T\xc3\xa9");
  EXPECT_EQ(commandTail({}), "");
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

class FakeScan final : public ScanProgram {
 public:
  void prepareFilter() override {}
  void run(Session&) override {}
  void closeFiles() override {}
  Text endingNote(Ending) const override { return {}; }
};

TEST(MessageBar, FillsTheRowExactlyAndFailsOnANegativeCountAfterTheLeftText) {
  auto console = platform::Console::headless({});
  FakeScan scan;
  platform::FileSystem files;
  Session session(*console, files, scan);
  auto& s = console->screen();
  s.moveCursor(24, 1);
  session.showMessageBar(" left", "right ");
  EXPECT_EQ(testing::rowCodes(s, 24), " left" + std::string(69, ' ') + "right ");
  EXPECT_EQ(s.cursorColumn(), 80);
  s.moveCursor(24, 1);
  session.showMessageBar(std::string(40, 'L'), std::string(40, 'R'));
  EXPECT_EQ(testing::rowCodes(s, 24), std::string(40, 'L') + std::string(40, 'R'));
  s.moveCursor(24, 1);
  s.putText(std::string(80, ' '));
  s.moveCursor(24, 1);
  EXPECT_THROW(session.showMessageBar(std::string(41, 'L'), std::string(40, 'R')), TrappedFailure);
  EXPECT_EQ(testing::rowText(s, 24), std::string(41, 'L'));
}

}  // namespace
}  // namespace glimra::control
