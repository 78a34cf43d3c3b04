// Whole-program runs on the test console with scripted keys, compared as screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Harness.h"
#include "support/FaultyFileSystem.h"

namespace glimra::testing {
namespace {

using platform::Adapter;

std::string expectedScreen(const std::string& name) {
  return readWhole(std::filesystem::path(GLIMRA_TEST_DATA) / "screens" / name);
}

TEST(Program, SmallFileRunsToItsCompletion) {
  TempDir dir;
  dir.write("hello.txt", "Hello, world!\r\n\x01\x02 x y  GLIMRA 1.2");
  const RunResult run = runGlimra({"hello.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.waits(), 1);
  EXPECT_EQ(run.text(), expectedScreen("hello-completion.txt"));
  const auto& s = run.lastWait();
  EXPECT_EQ(rowCodes(s, 24), bar(" Reached end of: HELLO.TXT" + kNul, kAnyKey));
  EXPECT_TRUE(rowHasAttribute(s, 1, 15, 1));
  EXPECT_TRUE(rowHasAttribute(s, 24, 15, 1));
  EXPECT_TRUE(rowHasAttribute(s, 3, 0, 14));
  EXPECT_TRUE(rowHasAttribute(s, 4, 14, 0));
  EXPECT_EQ(run.console->screen().screenRows(), 25);
}

TEST(Program, EmptyFileShowsOneBlankPairAndKeepsTheScanBarUntilTheEnding) {
  TempDir dir;
  dir.write("empty.dat", "");
  const RunResult run = runTail("EMPTY.DAT", {.recordPolls = true});
  EXPECT_TRUE(run.console->screensAtPolls().empty());  // no full chunk, so no poll
  const auto& s = run.lastWait();
  EXPECT_EQ(rowCodes(s, 3), std::string(80, ' '));
  EXPECT_TRUE(rowHasAttribute(s, 3, 0, 14));
  EXPECT_TRUE(rowHasAttribute(s, 4, 14, 0));
  EXPECT_EQ(rowText(s, 5), "");
  EXPECT_EQ(rowCodes(s, 24), bar(" Reached end of: EMPTY.DAT" + kNul, kAnyKey));
}

// The status row at every poll, for files of 80, 81 and 160 bytes.
TEST(Program, ProgressLineCountsEightyPerReadAndTheLastChunkIsPadded) {
  const struct {
    std::size_t size;
    std::vector<std::string> progress;
    int lastImageRow;
  } cases[] = {
      {80, {" F.BIN" + kNul + "\xaf 80 of 80 bytes."}, 5},
      {81, {" F.BIN" + kNul + "\xaf 80 of 81 bytes."}, 5},
      {160,
       {" F.BIN" + kNul + "\xaf 80 of 160 bytes.", " F.BIN" + kNul + "\xaf 160 of 160 bytes."},
       7},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("f.bin", std::string(c.size, 'Q'));
    const RunResult run = runTail("F.BIN", {.recordPolls = true});
    const auto& polls = run.console->screensAtPolls();
    ASSERT_EQ(polls.size(), c.progress.size()) << c.size;
    for (std::size_t i = 0; i < polls.size(); ++i) {
      const std::string& line = c.progress[i];
      // Written alone: the scan bar's right text stays beyond its end.
      EXPECT_EQ(rowCodes(polls[i], 24),
                line + bar(" GLIMRAing:  F.BIN", kScanRight).substr(line.size()))
          << c.size;
    }
    const auto& s = run.lastWait();
    const std::string rest(c.size % 80, 'Q');
    EXPECT_EQ(rowCodes(s, c.lastImageRow), rest + std::string(80 - rest.size(), ' ')) << c.size;
    EXPECT_EQ(rowText(s, c.lastImageRow + 1), rest) << c.size;  // the Q of 81 sees QQ before it
  }
}

// The count at every poll of a long scan, its digits carried and lengthened.
TEST(Program, ProgressLineCountsThroughEveryCarry) {
  TempDir dir;
  dir.write("f.bin", std::string(100000, 'Q'));
  const RunResult run = runTail("F.BIN", {.recordPolls = true});
  const auto& polls = run.console->screensAtPolls();
  ASSERT_EQ(polls.size(), 1250u);
  for (std::size_t i = 0; i < polls.size(); ++i) {
    const std::string line =
        " F.BIN" + kNul + "\xaf " + std::to_string(80 * (i + 1)) + " of 100000 bytes.";
    ASSERT_EQ(rowCodes(polls[i], 24).substr(0, line.size()), line) << "poll " << i;
  }
}

// The cells, colours and cursor of a screen, as one string to compare.
std::string screenState(const platform::TextScreen& s) {
  std::string state = std::to_string(s.cursorRow()) + "," + std::to_string(s.cursorColumn()) + ":";
  for (int r = 1; r <= s.screenRows(); ++r) {
    for (int c = 1; c <= 80; ++c) {
      state.push_back(static_cast<char>(s.cell(r, c).code));
      state.push_back(static_cast<char>(s.cell(r, c).attribute));
    }
  }
  return state;
}

// A scan puts a chunk's rows only once the screen is looked at, and a console that
// records every poll looks after every chunk: both must leave the same screen at
// every wait and at the end, and the same output file.
TEST(Program, ChunksPutLateLeaveTheScreensOfChunksPutAtOnce) {
  const struct {
    std::size_t size;
    std::string keys;
    Adapter adapter;
  } cases[] = {
      {0, "", Adapter::colour},
      {80 * 10, "", Adapter::colour},
      {80 * 22 + 7, "", Adapter::colour},
      {80 * 23, "", Adapter::colour},
      {80 * 45 + 1, "", Adapter::colour},
      {80 * 45 + 1, "", Adapter::enhanced},
      {100000, "", Adapter::colour},
      {100000, std::string(500, 'x') + "\x1b", Adapter::colour},
      {100000, std::string(300, 'x') + " k" + std::string(100, 'x') + "\x1b", Adapter::enhanced},
  };
  // Words, blanks and binary bytes, so that text lines are neither empty nor whole.
  std::string bytes;
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < 100000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t pick = (seed >> 16) % 8;
    bytes.push_back(pick < 4   ? static_cast<char>('a' + (seed >> 8) % 26)
                    : pick < 6 ? ' '
                               : static_cast<char>((seed >> 8) & 0xFF));
  }
  for (const auto& c : cases) {
    for (const bool output : {false, true}) {
      TempDir dir;
      dir.write("f.bin", bytes.substr(0, c.size));
      const std::string tail = output ? "F.BIN /W" : "F.BIN";
      std::string states[2];
      std::string written[2];
      for (const bool everyPoll : {true, false}) {
        const RunResult run =
            runTail(tail, {.keys = c.keys, .adapter = c.adapter, .recordPolls = everyPoll});
        std::string& state = states[everyPoll];
        for (const auto& wait : run.console->screensAtWaits()) state += screenState(wait) + "\n";
        state += screenState(run.console->finalScreen());
        if (output) written[everyPoll] = dir.read("F.GL");
      }
      EXPECT_TRUE(states[0] == states[1]) << c.size << " bytes, keys " << c.keys.size();
      EXPECT_EQ(written[0], written[1]) << c.size << " bytes";
      if (output && c.size > 800) {
        EXPECT_GT(written[0].size(), 82u * 10);
      }
    }
  }
}

// The 30th read of a file has nothing yet (as a pipe's may), or throws.
void interruptTheThirtiethRead(FaultyFileSystem& files, bool throwing) {
  files.beforeRead = [throwing](std::uint64_t readNumber) {
    if (readNumber != 29) return 0;
    if (throwing) throw std::runtime_error("the medium went away");
    return platform::kNothingYet;
  };
}

// The chunks kept unseen are on the screen before the scan waits for its input
// and when an exception ends it, as if each had been put at once.
TEST(Program, AWaitForDataAndAnExceptionShowEveryChunkReadBeforeThem) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    std::string chunk = "chunk " + std::to_string(i) + " ";
    chunk.resize(80, 'w');
    bytes += chunk;
  }
  dir.write("f.bin", bytes);
  for (const bool throwing : {false, true}) {
    std::string states[2];
    for (const bool everyPoll : {true, false}) {
      FaultyFileSystem files;
      interruptTheThirtiethRead(files, throwing);
      ::testing::internal::CaptureStderr();
      const RunResult run = runGlimra(files, {"f.bin"}, {.recordPolls = everyPoll});
      ::testing::internal::GetCapturedStderr();
      const auto& dataWaits = run.console->screensAtDataWaits();
      ASSERT_EQ(dataWaits.size(), throwing ? 0u : 1u);
      const platform::TextScreen& seen = throwing ? run.lastWait() : dataWaits[0];
      // The 29th chunk's text line on the second-to-last row of the region.
      EXPECT_EQ(rowText(seen, 22).substr(0, 8), "chunk 28") << throwing << everyPoll;
      states[everyPoll] = screenState(seen) + "\n" + screenState(run.console->finalScreen());
    }
    EXPECT_TRUE(states[0] == states[1]) << (throwing ? "exception" : "data wait");
  }
}

TEST(Program, ProgressLineOfTheWorkedExample) {
  TempDir dir;
  dir.write("a.txt", std::string(1234, 'z'));
  const RunResult run = runTail("A.TXT", {.keys = "\x1b", .recordPolls = true});
  const std::string line = " A.TXT" + kNul + "\xaf 80 of 1234 bytes.";
  EXPECT_EQ(line.size(), 26u);
  EXPECT_EQ(rowCodes(run.console->screensAtPolls().at(0), 24).substr(0, 26), line);
}

TEST(Program, EscAfterTheFirstChunkAbortsWithTheNulAsTheBlank) {
  TempDir dir;
  dir.write("a.txt", std::string(400, 'A'));
  const RunResult run = runGlimra({"a.txt"}, {.keys = "\x1b"});
  const auto& s = run.lastWait();
  const std::string left = " A.TXT" + kNul + "terminated by user.";
  EXPECT_EQ(left.size(), 26u);
  EXPECT_EQ(rowCodes(s, 24), left + std::string(38, ' ') + kAnyKey);
  EXPECT_EQ(rowText(s, 5), "");  // only the first chunk was shown
  EXPECT_EQ(rowText(s, 4), std::string(80, 'A'));
  EXPECT_EQ(run.waits(), 1);
}

TEST(Program, PauseAndResumeThenKeysTypedAheadOnePerChunk) {
  TempDir dir;
  dir.write("p.txt", std::string(800, 'P'));
  // Space pauses after chunk 1 and Esc only resumes; x and y pass one per chunk,
  // so the Esc typed after them stops the scan after chunk 4.
  const RunResult run = runTail("P.TXT", {.keys = " \x1bxy\x1b", .recordPolls = true});
  const auto& waits = run.console->screensAtWaits();
  ASSERT_EQ(waits.size(), 2u);
  // The newest chunk shown is the first, at offset 0.
  EXPECT_EQ(rowCodes(waits[0], 24),
            bar(" P.TXT" + kNul + "paused by user; last row at 0.", kAnyKey));
  EXPECT_EQ(rowText(waits[0], 5), "");  // paused right after chunk 1
  const auto& polls = run.console->screensAtPolls();
  ASSERT_EQ(polls.size(), 4u);
  // After the pause: the progress line and the scan bar's right text, numbers as before.
  EXPECT_EQ(rowCodes(polls[1], 24), bar(" P.TXT" + kNul + "\xaf 160 of 800 bytes.", kScanRight));
  EXPECT_EQ(rowCodes(waits[1], 24), bar(" P.TXT" + kNul + "terminated by user.", kAnyKey));
  EXPECT_EQ(rowText(waits[1], 10), std::string(80, 'P'));  // chunk 4's text line
  EXPECT_EQ(rowText(waits[1], 11), "");
}

// q and Q stop the scan as Esc does, as in pagers; in a pause they only resume,
// and any key ends the ending's wait.
TEST(Program, QStopsTheScanAsEscDoesButOnlyResumesAPause) {
  const struct {
    std::string keys;
    std::size_t polls;  // the chunk after which the scan stopped
    int waits;          // the pauses and the ending
  } cases[] = {
      {"q", 1, 1}, {"Q", 1, 1}, {"x\x1b", 2, 1}, {"xwQ", 3, 1}, {" qxq", 3, 2}, {" QQ", 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    dir.write("p.txt", std::string(800, 'P'));
    const RunResult run = runGlimra({"p.txt", "/w"}, {.keys = c.keys, .recordPolls = true});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console->screensAtPolls().size(), c.polls);
    EXPECT_EQ(run.waits(), c.waits);
    EXPECT_EQ(rowCodes(run.lastWait(), 24), bar(" P.TXT" + kNul + "terminated by user.", kAnyKey));
    EXPECT_EQ(dir.read("P.GL").size(), 82 * c.polls);
  }
}

TEST(Program, ExtendedKeysDuringTheScanAreIgnored) {
  TempDir dir;
  dir.write("k.txt", std::string(240, 'K'));
  // A terminal's arrow and function keys, each a two-character key.
  const RunResult run =
      runTail("K.TXT", {.keys = "\x1b[A\x1bOB\x1b[15~", .decodeKeys = true, .recordPolls = true});
  EXPECT_EQ(run.console->screensAtPolls().size(), 3u);
  EXPECT_EQ(rowCodes(run.lastWait(), 24), bar(" Reached end of: K.TXT" + kNul, kAnyKey));
}

// The seconds a run takes.
template <typename Run>
double secondsOf(Run run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The pace and its keys decide how long a scan of known chunks takes. Checked
// loosely, within a factor of two, as the machine may be loaded.
TEST(Program, ThePaceAndItsKeysSetHowLongAScanTakes) {
  const struct {
    std::vector<std::string> flags;
    std::string keys;  // typed ahead: taken one a chunk, each cutting a wait short
    std::size_t chunks;
    double seconds;
  } cases[] = {
      {{"--pace=200"}, "", 50, 50 / 200.0},
      {{"--pace", "25"}, "++++", 100, 96 / 400.0},  // 50, 100, 200, then 400 a second
      {{"--pace=400"}, "--", 25, 23 / 100.0},
      {{}, "-", 250, 249 / 1000.0},  // from full speed "-" gives 1,000 a second
      {{"--pace=2"}, "x*", 40, 0},   // x is ignored, * gives full speed: no wait at all
      // The same with a pattern searched for in every chunk.
      {{"--pace", "25", "--find=none"}, "++++", 100, 96 / 400.0},
      {{"--pace=2", "--find-bytes=00 ??"}, "x*", 40, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("f.bin", std::string(c.chunks * 80, 'p'));
    std::vector<std::string> arguments = {"f.bin"};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    RunResult run;
    const double seconds = secondsOf([&] { run = runGlimra(arguments, {.keys = c.keys}); });
    EXPECT_EQ(rowCodes(run.lastWait(), 24), bar(" Reached end of: F.BIN" + kNul, kAnyKey));
    EXPECT_LE(seconds, std::max(2 * c.seconds, 0.25)) << c.keys << " with " << arguments.back();
    EXPECT_GE(seconds, c.seconds / 2) << c.keys << " with " << arguments.back();
  }
}

// A pace changes when the chunks are shown, nothing else: the same screens at
// every wait, the same final screen and the same records.
TEST(Program, APacedScanLeavesTheScreensAndRecordsOfAFullSpeedOne) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += "word " + std::to_string(i * 7919) + "\x01\x02\xff ";
  dir.write("f.bin", bytes);
  const std::string keys = "x+ x-*\x1b";
  std::string states[2];
  std::string written[2];
  for (const bool paced : {false, true}) {
    std::vector<std::string> arguments = {"f.bin", "/w"};
    if (paced) arguments.push_back("--pace=1000000");
    const RunResult run = runGlimra(arguments, {.keys = keys});
    for (const auto& wait : run.console->screensAtWaits()) states[paced] += screenState(wait);
    states[paced] += screenState(run.console->finalScreen());
    written[paced] = dir.read("F.GL");
  }
  EXPECT_TRUE(states[0] == states[1]);
  EXPECT_EQ(written[0], written[1]);
  EXPECT_EQ(written[0].size(), 82u * 6);  // stopped by Esc after the sixth chunk
}

TEST(Program, MissingFileGoesToTheErrorTrapWithTheNameWithoutItsNul) {
  TempDir dir;
  const RunResult run = runGlimra({"missing.txt"});
  expectFailureEnding(run, kTrapNote, "MISSING.TXT");
  EXPECT_TRUE(rowHasAttribute(run.lastWait(), 23, 14, 4, 1, 50));
  // A directory is no file either.
  std::filesystem::create_directory("subdir");
  expectFailureEnding(runGlimra({"subdir"}), kTrapNote, "SUBDIR");
}

TEST(Program, NamesOfMoreThan27CharactersAreRefused) {
  TempDir dir;
  const std::string name27 = "ABCDEFGHIJKLMNOPQRSTUVW.TXT";
  ASSERT_EQ(name27.size(), 27u);
  dir.write(name27, "text");
  EXPECT_EQ(rowCodes(runGlimra({name27}).lastWait(), 24),
            bar(" Reached end of: " + name27 + kNul, kAnyKey));

  const std::string name28 = "X" + name27;
  expectFailureEnding(runGlimra({name28}), kLengthRefusal, name28);

  const std::string name48 = "0123456789012345678901234567890123456789012345.X";
  ASSERT_EQ(name48.size(), 48u);
  expectFailureEnding(runGlimra({name48}), kLengthRefusal, "... " + name48.substr(2));
  const std::string name47 = name48.substr(1);
  EXPECT_EQ(rowCodes(runGlimra({name47}).lastWait(), 24), bar(" GLIMRAing:  " + name47, kAnyKey));
}

// A long name and a large file: the progress line and the key hint no longer
// fit together after a pause. The line then stands alone and the scan goes on.
TEST(Program, AResumeWhoseBarWouldNotFitShowsTheProgressLineAloneAndGoesOn) {
  TempDir dir;
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVW.BIN";
  ASSERT_EQ(name.size(), 27u);
  { std::ofstream(dir.path() / name); }
  std::filesystem::resize_file(dir.path() / name, 1'000'000'000'000);  // sparse
  // Pause after chunks 1 and 2, each resumed by x; x after chunk 3, Esc after chunk 4.
  const RunResult run = runGlimra({name}, {.keys = " x xx\x1b", .recordPolls = true});
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.waits(), 3);  // two pauses and the abort ending
  const auto& polls = run.console->screensAtPolls();
  ASSERT_EQ(polls.size(), 4u);
  const std::string head = " " + name + kNul + "\xaf ";
  const std::string tail = " of 1000000000000 bytes.";
  // What the resume left beyond each next progress line: blanks, no key hint.
  EXPECT_EQ(rowCodes(polls[1], 24), bar(head + "160" + tail, ""));
  EXPECT_EQ(rowCodes(polls[2], 24), bar(head + "240" + tail, ""));
  EXPECT_EQ(rowCodes(run.lastWait(), 24), bar(" " + name + kNul + "terminated by user.", kAnyKey));
  EXPECT_EQ(rowText(run.lastWait(), 23), "");  // no failure text
}

TEST(Program, AFailureInsideTheTrapsFailureEndingStopsAtOnce) {
  TempDir dir;
  // The display refuses 43 rows at start-up: the trap's ending cannot fit a
  // 52-character name in its bar, so the program stops with a report.
  const std::string name52(52, 'N');
  ::testing::internal::CaptureStderr();
  const RunResult run = runGlimra({name52}, {.adapter = Adapter::enhanced, .refuse43Rows = true});
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.waits(), 0);
  EXPECT_EQ(report,
            "glimra: stopped: the ending's bar does not fit on its row (after: the display "
            "cannot show 43 rows)\n");
  EXPECT_EQ(rowText(run.console->finalScreen(), 24), " GLIMRAing:  " + name52);
  // With 51 characters the same failure ends normally.
  const RunResult fits =
      runGlimra({std::string(51, 'N')}, {.adapter = Adapter::enhanced, .refuse43Rows = true});
  EXPECT_EQ(fits.waits(), 1);
  expectFailureEnding(fits, kTrapNote, std::string(51, 'N'));
}

TEST(Program, AnExceptionNobodyCatchesEndsThroughTheTrapWithItsText) {
  TempDir dir;
  dir.write("t.txt", "text");
  // A file system that fails in a way the program never foresees.
  FaultyFileSystem files;
  files.beforeRead = [](std::uint64_t) -> int { throw std::runtime_error("the medium went away"); };
  ::testing::internal::CaptureStderr();
  const RunResult run = runGlimra(files, {"t.txt"});
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.waits(), 1);
  expectFailureEnding(run, kTrapNote, "T.TXT" + kNul);
  EXPECT_EQ(report,
            "glimra: the medium went away (Error Encountered.  Please Check Drive/Path/File.)\n");
}

TEST(Program, EnhancedAdapterUses43RowsUnlessSwitchedAndEndsOn25) {
  TempDir dir;
  dir.write("e.txt", "enhanced");
  RunResult run = runGlimra({"e.txt"}, {.adapter = Adapter::enhanced});
  const auto& s = run.lastWait();
  EXPECT_EQ(s.screenRows(), 43);
  EXPECT_EQ(rowCodes(s, 42), bar(" Reached end of: E.TXT" + kNul, kAnyKey));
  EXPECT_EQ(run.console->screen().screenRows(), 25);
  run = runGlimra({"e.txt", "/25"}, {.adapter = Adapter::enhanced});
  EXPECT_EQ(run.lastWait().screenRows(), 25);
  EXPECT_TRUE(rowHasAttribute(run.lastWait(), 24, 15, 1));
  run = runGlimra({"e.txt", "/m"}, {.adapter = Adapter::enhanced});
  EXPECT_EQ(run.lastWait().screenRows(), 25);
  EXPECT_TRUE(rowHasAttribute(run.lastWait(), 1, 0, 7));
  EXPECT_TRUE(rowHasAttribute(run.lastWait(), 3, 0, 15));
  EXPECT_TRUE(rowHasAttribute(run.lastWait(), 4, 15, 0));
  run = runGlimra({"e.txt"}, {.adapter = Adapter::monochrome});
  EXPECT_TRUE(rowHasAttribute(run.lastWait(), 4, 7, 0));
  EXPECT_TRUE(rowHasAttribute(run.lastWait(), 24, 0, 7));
}

}  // namespace
}  // namespace glimra::testing
