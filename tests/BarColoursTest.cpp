// The colours of the frame's bars as whole runs draw them: the stop's bar, the
// status row after a stop, the pause bar, the progress line and the endings.
#include <gtest/gtest.h>

#include <string>

#include "Harness.h"
#include "control/DisplayProfile.h"
#include "platform/terminal/PlatformData.h"

namespace glimra::testing {
namespace {

const std::string kFoundRight = "[Any key]=Next  [ESC]=Quit ";

// The colours every row of the frame should have on an adapter.
struct Colours {
  control::DisplayProfile p;
  std::string bar, text, image;
  explicit Colours(platform::Adapter adapter)
      : p(control::detectProfile(platform::platformDataFor(adapter))),
        bar(colourRun(p.barFg, p.barBg)),
        text(colourRun(p.textFg, p.textBg)),
        image(colourRun(p.textBg, p.textFg)) {}  // the image line is in reverse video
};

int statusRow(const platform::TextScreen& s) { return s.screenRows() - 1; }

// A scan that stops at a match across its first two chunks: a key after the
// first chunk, one at the stop.
RunResult stopRun(platform::Adapter adapter) {
  TempDir dir;
  std::string bytes(400, '\x01');
  bytes.replace(76, 9, "pass-word");
  dir.write("f.bin", bytes);
  RunResult run = runGlimra({"f.bin", "--find=pass-word"},
                            {.keys = "ax", .adapter = adapter, .recordPolls = true});
  EXPECT_EQ(run.console->screensAtWaits().size(), 2u);
  EXPECT_GE(run.console->screensAtPolls().size(), 2u);
  return run;
}

// A stop's bar is in the bar colours, over the chunks' rows in theirs.
TEST(BarColours, TheStopsBar) {
  for (const platform::Adapter adapter : kEveryAdapter) {
    SCOPED_TRACE(static_cast<int>(adapter));
    const Colours want(adapter);
    const RunResult run = stopRun(adapter);
    ASSERT_EQ(run.console->screensAtWaits().size(), 2u);
    const platform::TextScreen& stop = run.console->screensAtWaits()[0];
    const int row = statusRow(stop);
    ASSERT_EQ(rowCodes(stop, row), bar(" Found \"pass-word\" at 76.", kFoundRight));
    EXPECT_EQ(rowColours(stop, row), want.bar) << "the stop's bar";
    EXPECT_EQ(rowColours(stop, 3), want.image);
    EXPECT_EQ(rowColours(stop, 4), want.text);
  }
}

// Once the stop's key is taken the status row is put back cell by cell in the
// colours it had before the stop; the ending's bar follows in the bar colours.
TEST(BarColours, TheStatusRowPutBackAfterAStop) {
  for (const platform::Adapter adapter : kEveryAdapter) {
    SCOPED_TRACE(static_cast<int>(adapter));
    const Colours want(adapter);
    const RunResult run = stopRun(adapter);
    const auto& waits = run.console->screensAtWaits();
    const auto& polls = run.console->screensAtPolls();
    ASSERT_EQ(waits.size(), 2u);
    ASSERT_GE(polls.size(), 2u);
    const int row = statusRow(polls[1]);
    ASSERT_EQ(rowCodes(polls[1], row), bar(" F.BIN" + kNul + "\xaf 160 of 400 bytes.", kScanRight));
    EXPECT_EQ(rowColours(polls[0], row), want.bar) << "the status row before the stop";
    EXPECT_EQ(rowColours(polls[1], row), want.bar) << "the status row put back after the stop";
    EXPECT_EQ(rowColours(waits[1], row), want.bar) << "the ending's bar";
  }
}

// The pause bar is in the bar colours, and so is the progress line after it.
TEST(BarColours, ThePauseBarAndTheProgressLineAfterIt) {
  for (const platform::Adapter adapter : kEveryAdapter) {
    SCOPED_TRACE(static_cast<int>(adapter));
    const Colours want(adapter);
    TempDir dir;
    dir.write("p.txt", std::string(800, 'P'));
    const RunResult run =
        runGlimra({"p.txt"}, {.keys = " x\x1b", .adapter = adapter, .recordPolls = true});
    const auto& waits = run.console->screensAtWaits();
    const auto& polls = run.console->screensAtPolls();
    ASSERT_EQ(waits.size(), 2u);
    ASSERT_GE(polls.size(), 2u);
    const int row = statusRow(waits[0]);
    ASSERT_EQ(rowCodes(waits[0], row),
              bar(" P.TXT" + kNul + "paused by user; last row at 0.", kAnyKey));
    EXPECT_EQ(rowColours(waits[0], row), want.bar) << "the pause bar";
    ASSERT_EQ(rowCodes(polls[1], row), bar(" P.TXT" + kNul + "\xaf 160 of 800 bytes.", kScanRight));
    EXPECT_EQ(rowColours(polls[1], row), want.bar) << "the progress line after the pause";
  }
}

// While the scan runs: the title and the progress line in the bar colours over
// the chunks' rows in theirs; at the end the note in the note colours beside
// the ending's bar.
TEST(BarColours, TheProgressLineAndTheNoteAtTheEnd) {
  for (const platform::Adapter adapter : kEveryAdapter) {
    SCOPED_TRACE(static_cast<int>(adapter));
    const Colours want(adapter);
    TempDir dir;
    dir.write("p.txt", std::string(200, 'P'));
    const RunResult run =
        runGlimra({"p.txt", "/w"}, {.keys = "", .adapter = adapter, .recordPolls = true});
    const auto& polls = run.console->screensAtPolls();
    ASSERT_GE(polls.size(), 1u);
    const platform::TextScreen& running = polls[0];
    const int row = statusRow(running);
    ASSERT_EQ(rowCodes(running, row), bar(" P.TXT" + kNul + "\xaf 80 of 200 bytes.", kScanRight));
    EXPECT_EQ(rowColours(running, row), want.bar) << "the progress line";
    EXPECT_EQ(rowColours(running, 1), want.bar) << "the title";
    EXPECT_EQ(rowColours(running, 3), want.image);
    EXPECT_EQ(rowColours(running, 4), want.text);
    const platform::TextScreen& end = run.lastWait();
    const std::string note = " Wrote file: P.GL" + kNul;
    ASSERT_EQ(rowCodes(end, row - 1).substr(0, note.size() + 1), note + " ");
    const std::string noteRun =
        colourRun(want.p.noteFg, want.p.noteBg, static_cast<int>(note.size()));
    EXPECT_EQ(rowColours(end, row - 1).substr(0, noteRun.size() + 1), noteRun + " ") << "the note";
    EXPECT_EQ(rowColours(end, row), want.bar) << "the ending's bar";
  }
}

}  // namespace
}  // namespace glimra::testing
