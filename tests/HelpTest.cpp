// The help screen, for every command line that names no file.
#include <gtest/gtest.h>

#include "Harness.h"
#include "control/Help.h"

namespace glimra::testing {
namespace {

// Checks the help screen three ways: its line lengths, what a run leaves on 25-row and 43-row
// screens, and its plain text from the real binary. The screen runs go through runGlimra and are
// judged by the display at the last wait for a key. Full text is compared with one stored file,
// read afresh for each comparison.
std::string expectedHelp() {
  return readWhole(std::filesystem::path(GLIMRA_TEST_DATA) / "screens" / "help.txt");
}

TEST(Help, LinesHaveTheirLengths) {
  // Zeros are the blank lines; a failure prints the line's number counted from 1.
  const std::size_t lengths[21] = {0,  78, 68, 0,  48, 0, 75, 79, 79, 77, 0,
                                   74, 75, 74, 77, 71, 0, 76, 75, 75, 64};
  for (std::size_t i = 0; i < 21; ++i)
    EXPECT_EQ(control::kHelpLines[i].size(), lengths[i]) << i + 1;
}

TEST(Help, ShownForEveryCommandLineWithoutAName) {
  // The last case has a name, but after the switch, and still gets the help.
  const std::vector<std::vector<std::string>> lines = {{}, {"   "}, {"/W"}, {"/W", "REPORT.DOC"}};
  for (const auto& typed : lines) {
    TempDir dir;
    const RunResult run = runGlimra(typed, {.keys = "\x1b"});
    EXPECT_EQ(run.text(), expectedHelp());
    EXPECT_EQ(run.waits(), 1);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(rowHasAttribute(run.lastWait(), 3, 14, 0, 1, 78));
    EXPECT_TRUE(rowHasAttribute(run.lastWait(), 24, 15, 1));
    // Neither a name after the switch nor an empty name may leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists("REPORT.GL"));
    EXPECT_FALSE(std::filesystem::exists(".GL"));
  }
}

TEST(Help, On43RowsTheBarIsOnRow42AndWithMInMonochromeColours) {
  RunResult run = runGlimra({}, {.adapter = platform::Adapter::enhanced});
  const auto& s = run.lastWait();
  EXPECT_EQ(s.screenRows(), 43);
  EXPECT_EQ(rowText(s, 22), "               the [SPACE] bar.  Stop GLIMRA with the [ESC] key.");
  for (int r = 23; r <= 41; ++r) EXPECT_EQ(rowText(s, r), "") << r;
  EXPECT_EQ(rowText(s, 42), rowText(runGlimra({}).lastWait(), 24));
  // The 43 rows last only while the help is shown; the run ends back on 25.
  EXPECT_EQ(run.console->screen().screenRows(), 25);

  run = runGlimra({"/m"}, {.adapter = platform::Adapter::enhanced});
  EXPECT_EQ(run.lastWait().screenRows(), 25);
  EXPECT_EQ(run.text(), expectedHelp());
  EXPECT_TRUE(rowHasAttribute(run.lastWait(), 1, 0, 7));
  EXPECT_TRUE(rowHasAttribute(run.lastWait(), 3, 15, 0, 1, 78));
  EXPECT_TRUE(rowHasAttribute(run.lastWait(), 24, 0, 7));
}

TEST(Help, AnyKeyEndsItAndAsPlainTextItNamesTheProgramGlimra) {
  // An extended key from a terminal ends it as well, taken whole: its bytes make
  // one key for the one wait, and the key typed after it is left over. Once from
  // the script, once from a terminal's key source reading a pipe.
  const std::string typed = "\x1b[Bx";
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Four bytes fit in the pipe's buffer, so writing before anyone reads cannot block.
  ASSERT_EQ(::write(ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ::close(ends[1]);
  for (const bool fromPipe : {false, true}) {
    SCOPED_TRACE(fromPipe ? "terminal keys on a pipe" : "scripted keys");
    const ConsoleSetup setup{.keys = typed, .decodeKeys = true};
    TestConsole console =
        fromPipe ? TestConsole(setup, platform::terminalKeys(ends[0])) : TestConsole(setup);
    platform::FileSystem files;
    runArguments({""}, console, files);
    EXPECT_EQ(console.screensAtWaits().size(), 1u);
    // Had the arrow's bytes been split, "[" would come here instead of x.
    EXPECT_EQ(console.pollKey(), platform::KeyText::ordinary('x'));
    EXPECT_TRUE(console.pollKey().empty());
  }
  ::close(ends[0]);

  TempDir dir;
  // Run under another name, the program must still print the stored text.
  std::filesystem::copy_file(GLIMRA_BINARY, "otherName");
  const int status = std::system("./otherName </dev/null >help.out");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.read("help.out"), expectedHelp());
}

}  // namespace
}  // namespace glimra::testing
