// Whole runs of glimra on a pseudo-terminal that the test plays: a terminal that
// hangs up, answers, stops its output with Ctrl-S, never reads, or never answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "ByteCells.h"
#include "PlainPrint.h"
#include "Pty.h"
#include "Tmux.h"
#include "support/Sanitizers.h"

namespace glimra::terminal_testing {
namespace {

namespace fs = std::filesystem;
using glimra::testing::sizeOf;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::size_t kRecord = 82;
// One chunk of text a line: every line gives one record.
const std::string kLine =
    "Readable words in a feed of text given line by line, 1234 and 5678 again and on\n";
// The right end of the bar of every wait for a key: a pause or an ending.
const std::string kWaitMark = "any key]";

std::string lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kLine;
  return out;
}

// A FIFO the program scans: written to by the test, ended when the test closes it.
class Feed {
 public:
  explicit Feed(const fs::path& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path.string());
    // Open for reading too, so that neither end waits for the other.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("open " + path.string());
  }
  ~Feed() { end(); }
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;
  void write(const std::string& bytes) const {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void end() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string described(const std::optional<int>& status) {
  if (!status) return "still running";
  if (WIFSIGNALED(*status)) return std::string("ended by ") + ::strsignal(WTERMSIG(*status));
  return "exit status " + std::to_string(WEXITSTATUS(*status));
}

class PtyRunTest : public ::testing::Test {
 protected:
  PtyOptions options(std::vector<std::string> arguments) const {
    PtyOptions o;
    o.arguments = std::move(arguments);
    o.dir = dir_.path();
    return o;
  }

  // Waits, reading on, until the output holds text after offset from.
  static bool waitForOutput(PtyRun& run, const std::string& text, std::size_t from = 0) {
    return waitUntil([&] {
      run.pump();
      return run.output().find(text, from) != std::string::npos;
    });
  }

  bool waitForRecords(PtyRun& run, std::size_t records) const {
    return waitUntil([&] {
      run.pump();
      return sizeOf(dir_.path() / "FEED.GL") >= records * kRecord;
    });
  }

  // Ten lines' records written, a pause, ten more lines fed that the pause holds
  // back, then the terminal hangs up.
  void hangUpDuringAPause(PtyRun& run, Feed& feed) const {
    ASSERT_TRUE(waitForRecords(run, 10)) << run.output();
    const std::size_t before = run.output().size();
    run.type(" ");
    ASSERT_TRUE(waitForOutput(run, kWaitMark, before)) << "no pause";
    feed.write(lines(10));
    run.hangUp();
  }

  // What a run with output not a terminal writes for the same lines.
  std::string plainOutput(const std::string& text) const {
    ScratchDir plain;
    plain.write("lines", text);
    plainPrint(plain.path(), "lines /w");
    return plain.read("LINES.GL");
  }

  ScratchDir dir_;
};

// ---- Hang-ups ----

// The terminal is not the process's controlling terminal, so that the kernel sends no
// SIGHUP of its own: the program itself must take the hang-up for one.
TEST_F(PtyRunTest, AHangUpDuringAPauseEndsTheProcessAsSighupWithoutMoreRecords) {
  Feed feed(dir_.path() / "feed");
  feed.write(lines(10));
  PtyOptions o = options({"feed", "/w"});
  o.controlling = false;
  PtyRun run(o);
  ASSERT_NO_FATAL_FAILURE(hangUpDuringAPause(run, feed));
  std::optional<int> status = run.waitForExit(seconds(10));
  // Ended by hand otherwise, so that what it went on to do shows.
  if (!status) feed.end();
  if (!status) status = run.waitForExit(seconds(10));
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << described(status);
  EXPECT_EQ(sizeOf(dir_.path() / "FEED.GL"), 10 * kRecord) << "records after the hang-up";
}

TEST_F(PtyRunTest, WithSighupIgnoredAHangUpDuringAPauseLetsTheScanRunToItsEnd) {
  Feed feed(dir_.path() / "feed");
  feed.write(lines(10));
  PtyOptions o = options({"feed", "/w"});
  o.ignoreHangUp = true;
  PtyRun run(o);
  ASSERT_NO_FATAL_FAILURE(hangUpDuringAPause(run, feed));
  // The pause ends, and the scan takes the rest of what there is.
  ASSERT_TRUE(waitUntil([&] { return sizeOf(dir_.path() / "FEED.GL") >= 20 * kRecord; }))
      << sizeOf(dir_.path() / "FEED.GL") << " bytes written";
  // Waiting for more of its input, without keys, it spins on nothing.
  const double cpuBefore = run.cpuSeconds();
  std::this_thread::sleep_for(seconds(1));
  EXPECT_LT(run.cpuSeconds() - cpuBefore, 0.5) << "busy while it waits";
  feed.end();
  // The ending's wait for a key ends at once: no key can come.
  const std::optional<int> status = run.waitForExit(seconds(10), false);
  ASSERT_TRUE(status) << "the ending waits on the dead terminal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
  const std::string written = dir_.read("FEED.GL");
  EXPECT_TRUE(written == plainOutput(lines(20))) << written.size() << " bytes";
}

// ---- A terminal that cannot be driven for want of resources ----

using glimra::testing::kUnderSanitizers;

TEST_F(PtyRunTest, TooFewDescriptorsOrNoFileInMemoryAreSaidAsTheyAre) {
  dir_.write("small.txt", lines(3));
  struct Case {
    int openFiles;
    bool noFileInMemory;
    std::string reason;
    bool keysRead;  // else the run is refused: no key could pause or stop it
  };
  std::vector<Case> cases = {{0, true, "Function not implemented", true}};
  // Each limit fails another step of the set-up, from the terminal's own description to
  // the terminfo look-up that ncurses makes; at 4 the keys' own descriptors are
  // missing too. The sanitizers need descriptors of their own.
  if (!kUnderSanitizers) {
    for (int limit = 4; limit <= 8; ++limit) {
      cases.push_back({limit, false, "Too many open files", limit > 4});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noFileInMemory ? "no file in memory"
                                  : std::to_string(c.openFiles) + " descriptors at most");
    PtyOptions o = options({"small.txt", "/w"});
    o.openFiles = c.openFiles;
    o.noFileInMemory = c.noFileInMemory;
    fs::remove(dir_.path() / "SMALL.GL");
    PtyRun run(o);
    if (!c.keysRead) {
      const std::optional<int> status = run.waitForExit(seconds(10));
      EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << described(status);
      EXPECT_EQ(run.output(),
                "glimra: the keys cannot be read from the terminal: " + c.reason + "\r\n");
      EXPECT_FALSE(fs::exists(dir_.path() / "SMALL.GL")) << "a refused run wrote its output";
      EXPECT_TRUE(sameModes(run.modes(), run.initialModes())) << "modes changed";
      continue;
    }
    // The ending's wait is said on the terminal; a key ends it.
    ASSERT_TRUE(waitForOutput(run, kWaitMark)) << run.output();
    run.type("x");
    const std::optional<int> status = run.waitForExit(seconds(10));
    // The scan itself may then lack a descriptor: its failure ending says so.
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) <= 1) << described(status);
    const std::string& out = run.output();
    EXPECT_NE(out.find("glimra: the screen cannot be drawn: " + c.reason +
                       "; the final screen is printed when the program ends"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("cannot show the screen"), std::string::npos) << out;
    EXPECT_TRUE(sameModes(run.modes(), run.initialModes())) << "modes not given back";
  }
}

// ---- Standard input at the terminal ----

// glimra - at a terminal has nothing to scan, and -o - would put the records on
// the screen: one line says so, with status 2, and the terminal is left as it was
// (no screen, no modes changed). Without a name the help screen is shown, as ever.
TEST_F(PtyRunTest, DashAtATerminalIsRefusedInOneLineAndNoNameShowsTheHelp) {
  dir_.write("in.txt", lines(3));
  const std::string noInput =
      "glimra: standard input is a terminal: pipe the data in or name a file";
  const std::string noOutput =
      "glimra: -o -: standard output is a terminal, which shows the screen: redirect it to a "
      "file or a pipe, or give -o a file name";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-"}, noInput},
      {{"-", "/w"}, noInput},
      {{"--skip=80", "-"}, noInput},
      {{"in.txt", "-o", "-"}, noOutput},
  };
  for (const auto& [typed, line] : cases) {
    SCOPED_TRACE(typed.back());
    PtyRun run(options(typed));
    const std::optional<int> status = run.waitForExit(seconds(10));
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << described(status);
    EXPECT_EQ(run.output(), line + "\r\n");
    EXPECT_TRUE(sameModes(run.modes(), run.initialModes())) << "modes changed";
    EXPECT_FALSE(fs::exists(dir_.path() / "STDIN.GL"));
    EXPECT_FALSE(fs::exists(dir_.path() / "IN.GL"));
  }
  PtyRun help(options({"/w"}));
  ASSERT_TRUE(waitForOutput(help, "Format:")) << help.output();
  help.type("x");
  const std::optional<int> status = help.waitForExit(seconds(10));
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
}

// ---- The terminal's answers and flow control ----

// What terminals send of their own, asked or not: status and cursor reports (one of
// 40 digits), device attributes longer than any key (xterm's), mouse reports in both
// encodings (an old-style button-1 press begins with a blank), focus, OSC and DCS
// answers.
const char* const kReports[] = {
    "\x1b[0n",
    "\x1b[3n",
    "\x1b[24;80R",
    "\x1b[12345678901234567890;12345678901234567890R",
    "\x1b[?62;22c",
    "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
    "\x1b[M !!",
    "\x1b[32;10;5M",
    "\x1b[<0;12;5M\x1b[<0;12;5m",
    "\x1b[I",
    "\x1b]11;rgb:0000/0000/0000\x1b\\",
    "\x1b]10;rgb:ffff/ffff/ffff\x07",
    "\x1bP>|xterm(379)\x1b\\",
    "\x1b[0n\x1b[0n",
};

void typeReports(PtyRun& run) {
  for (const char* report : kReports) {
    run.type(report);
    std::this_thread::sleep_for(milliseconds(30));
    run.pump();
  }
}

TEST_F(PtyRunTest, AnswersAndReportsNeverEndAWaitForAKey) {
  // An ending's wait, and the help screen's.
  dir_.write("small.txt", lines(3));
  for (const auto& arguments :
       {std::vector<std::string>{"small.txt"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(arguments.empty() ? "help screen" : "ending");
    PtyRun run(options(arguments));
    ASSERT_TRUE(waitForOutput(run, kWaitMark)) << run.output();
    typeReports(run);
    EXPECT_FALSE(run.waitForExit(milliseconds(500))) << "a report ended the wait";
    run.type("x");
    const std::optional<int> status = run.waitForExit(seconds(10));
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
    EXPECT_TRUE(sameModes(run.modes(), run.initialModes())) << "modes not given back";
  }
  // A pause: the lines fed meanwhile wait until a key resumes.
  Feed feed(dir_.path() / "feed");
  feed.write(lines(10));
  PtyRun run(options({"feed", "/w"}));
  ASSERT_TRUE(waitForRecords(run, 10)) << run.output();
  const std::size_t before = run.output().size();
  run.type(" ");
  ASSERT_TRUE(waitForOutput(run, kWaitMark, before)) << "no pause";
  feed.write(lines(10));
  typeReports(run);
  std::this_thread::sleep_for(milliseconds(300));
  run.pump();
  EXPECT_EQ(sizeOf(dir_.path() / "FEED.GL"), 10 * kRecord) << "a report resumed the scan";
  run.type("x");
  EXPECT_TRUE(waitForRecords(run, 20)) << "a key did not resume the scan";
  feed.end();
  ASSERT_TRUE(waitForOutput(run, kWaitMark, before + 1));
  run.type("x");
  const std::optional<int> status = run.waitForExit(seconds(10));
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
}

TEST_F(PtyRunTest, CtrlSDuringTheScanIsAKeyThatIsIgnored) {
  Feed feed(dir_.path() / "feed");
  feed.write(lines(10));
  PtyRun run(options({"feed", "/w"}));
  ASSERT_TRUE(waitForRecords(run, 10)) << run.output();
  ASSERT_TRUE(run.initialModes().c_iflag & IXON) << "a new terminal has flow control on";
  EXPECT_FALSE(run.modes().c_iflag & IXON) << "flow control on while the program runs";
  run.type("\x13");
  std::this_thread::sleep_for(milliseconds(200));
  // The output goes on, and the scan with it.
  feed.write(lines(10));
  EXPECT_TRUE(waitForRecords(run, 20)) << "the scan stopped at Ctrl-S";
  const std::size_t before = run.output().size();
  run.type("\x11 ");  // Ctrl-Q, then a pause
  ASSERT_TRUE(waitForOutput(run, kWaitMark, before)) << "no pause after Ctrl-S and Ctrl-Q";
  run.type("x");
  feed.write(lines(10));
  EXPECT_TRUE(waitForRecords(run, 30)) << "no scan after the pause";
  const std::size_t resumed = run.output().size();
  run.type("\x1b");
  ASSERT_TRUE(waitForOutput(run, kWaitMark, resumed)) << "Esc did not stop the scan";
  const std::optional<int> stopped = run.waitForExit(milliseconds(300));
  EXPECT_FALSE(stopped) << "the ending did not wait: " << described(stopped);
  run.type("x");
  const std::optional<int> status = run.waitForExit(seconds(10));
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
  EXPECT_TRUE(sameModes(run.modes(), run.initialModes())) << "modes not given back";
}

// ---- Keys typed ahead ----

// Keys typed before the first chunk is read are taken one a chunk, in order. An Esc
// among them stops the scan on its own chunk however fast the scan goes: while the
// Esc's 100 ms tell it from a key's sequence, the scan waits for it. The keys are
// typed before the program starts: typed after, they could come chunks late.
TEST_F(PtyRunTest, AnEscTypedAheadStopsTheScanOnItsChunk) {
  dir_.write("long", lines(50'000));  // far more than 100 ms of scanning
  dir_.write("short", lines(3) + "end");
  const struct {
    const char* what;
    std::string typed;
    std::vector<std::string> arguments;
    std::size_t records;  // written when the scan stops
  } cases[] = {
      {"Esc", "\x1b", {"long", "/w"}, 1},
      {"an arrow key, then Esc", "\x1b[D\x1b", {"long", "/w"}, 2},
      {"a pause, a key to resume, Esc", " r\x1b", {"long", "/w"}, 2},
      {"the same at a pace", " r\x1b", {"long", "/w", "--pace=100"}, 2},
      {"Esc ahead of a short file", "\x1b", {"short", "/w"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path written = dir_.path() / (c.arguments[0] == "long" ? "LONG.GL" : "SHORT.GL");
    fs::remove(written);
    PtyOptions o = options(c.arguments);
    o.typedAhead = c.typed;
    PtyRun run(o);
    ASSERT_TRUE(waitForOutput(run, " Wrote ")) << "no ending\n" << run.output();
    // The ending of a stop, not of the file's end, names what it wrote as partial.
    EXPECT_NE(run.output().find(" Wrote partial file:"), std::string::npos);
    EXPECT_EQ(sizeOf(written), c.records * kRecord);
    run.type("x");
    const std::optional<int> status = run.waitForExit(seconds(10));
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
  }
}

// ---- Terminals that do not decode UTF-8 ----

// The rows of a screen of one cell a byte, line-drawing cells in braces.
std::string shownRows(const ByteCells& screen, int rows) {
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ByteCell& cell = screen.at(row, column);
      const char c = cell.byte < 0x80 ? static_cast<char>(cell.byte) : '#';
      out += cell.lineDrawing ? std::string("{") + c + "}" : std::string(1, c);
    }
    out += "|\n";
  }
  return out;
}

// What an 8-bit terminal shows of the output: each chunk's image row holds every
// byte in its own column, one cell each (so the row is 80 cells wide), and the
// text row under it only cells of the image row above, the letters among them.
void expectAlignedColumns(const std::string& out, const std::string& bytes) {
  const bool failedBefore = ::testing::Test::HasFailure();
  ByteCells screen(25, 80);
  screen.feed(out);
  EXPECT_TRUE(screen.unknown().empty()) << "a sequence the model does not know: "
                                        << (screen.unknown().empty() ? "" : screen.unknown()[0]);
  EXPECT_EQ(screen.wraps(), 0) << "a row wider than 80 cells";
  const std::size_t chunks = (bytes.size() + 79) / 80;
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
    const int imageRow = 3 + 2 * static_cast<int>(chunk);
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE("row " + std::to_string(imageRow) + ", column " + std::to_string(column));
      const std::size_t at = chunk * 80 + static_cast<std::size_t>(column) - 1;
      const ByteCell& shown = screen.at(imageRow, column);
      const ByteCell& text = screen.at(imageRow + 1, column);
      if (at >= bytes.size()) {
        EXPECT_EQ(shown, ByteCell{});
        continue;
      }
      const auto code = static_cast<unsigned char>(bytes[at]);
      if (code > 0x20 && code < 0x7f) {
        EXPECT_EQ(shown, (ByteCell{code, false}));
      } else if (code == 0 || code == 0x20 || code == 0xff) {
        EXPECT_EQ(shown, ByteCell{});
      } else {
        EXPECT_NE(shown.byte, ' ') << "code " << int(code) << " shows no glyph";
      }
      EXPECT_TRUE(text == ByteCell{} || text == shown) << "not the cell above";
      if (std::isalpha(code)) {
        EXPECT_EQ(text, shown) << "the letter is not under its byte";
      }
    }
  }
  if (!failedBefore && ::testing::Test::HasFailure())
    ADD_FAILURE() << "the screen:\n" << shownRows(screen, 25);
}

// Every code twice, so that every glyph is drawn: under a locale that is not UTF-8
// the program asks the terminal where a two-byte character leaves the cursor.
TEST_F(PtyRunTest, AnEightBitTerminalGetsNoControlBytesAndAUtf8OneItsGlyphs) {
  std::string allBytes;
  for (int round = 0; round < 2; ++round) {
    for (int code = 0; code < 256; ++code) allBytes.push_back(static_cast<char>(code));
  }
  dir_.write("allbytes.bin", allBytes);
  using Cursor = PtyOptions::Cursor;
  const struct {
    const char* name;
    const char* locale;
    Cursor cursor;
    bool eightBitGlyphs;  // else code page 437's in UTF-8
    bool asked;
    const char* term = "xterm-256color";
  } cases[] = {
      {"8-bit terminal, C locale", "C", Cursor::eightBit, true, true},
      // Its line-drawing set shifted in and out, and arrows of its own.
      {"8-bit terminal, C locale, TERM=linux", "C", Cursor::eightBit, true, true, "linux"},
      {"UTF-8 terminal, C locale", "C", Cursor::utf8, false, true},
      {"terminal that does not answer, C locale", "C", Cursor::none, false, true},
      {"8-bit terminal, UTF-8 locale: nothing asked", "C.UTF-8", Cursor::eightBit, false, false},
  };
  const std::string smiley = "\xe2\x98\xba", verticalLine = "\xe2\x94\x82";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions o = options({"allbytes.bin"});
    o.locale = c.locale;
    o.cursor = c.cursor;
    o.term = c.term;
    PtyRun run(o);
    ASSERT_TRUE(waitForOutput(run, kWaitMark)) << run.output();
    const std::string& out = run.output();
    EXPECT_EQ(out.find("\0337\x1b[6n\xc3\xa9\x1b[6n") != std::string::npos, c.asked);
    if (c.eightBitGlyphs) {
      // No byte of 0x80-0x9F; after the question (whose "é" is two bytes of neither),
      // none outside ASCII at all, so one cell a glyph; the box glyphs from the
      // line-drawing set.
      const auto control = std::find_if(out.begin(), out.end(), [](char b) {
        return static_cast<unsigned char>(b) >= 0x80 && static_cast<unsigned char>(b) <= 0x9f;
      });
      EXPECT_TRUE(control == out.end()) << "a C1 control at " << (control - out.begin());
      const std::size_t asked = out.find("\0338\x1b[K");
      ASSERT_NE(asked, std::string::npos) << "the question is not as expected";
      const auto high = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(asked), out.end(),
                                     [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
      EXPECT_TRUE(high == out.end()) << "a byte past ASCII at " << (high - out.begin());
      EXPECT_TRUE(out.find("\x1b(0") != std::string::npos ||
                  out.find("\x1b)0") != std::string::npos)
          << "no line drawing";
      expectAlignedColumns(out, allBytes);
    } else {
      EXPECT_NE(out.find(smiley), std::string::npos) << "not code page 437's glyphs";
      EXPECT_NE(out.find(verticalLine), std::string::npos) << "not code page 437's glyphs";
    }
    run.type("x");
    const std::optional<int> status = run.waitForExit(seconds(10));
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
    EXPECT_TRUE(sameModes(run.modes(), run.initialModes())) << "modes not given back";
  }
}

// Where the locale lacks "»", the progress line reads ">", while the same code
// among the file's bytes still shows the stand-in that says a byte is there.
TEST_F(PtyRunTest, AnEightBitTerminalShowsTheProgressLineInLookAlikes) {
  Feed feed(dir_.path() / "feed");
  std::string chunk = kLine;
  chunk[10] = '\xAF';
  feed.write(chunk);
  PtyOptions o = options({"feed"});
  o.locale = "C";
  o.cursor = PtyOptions::Cursor::eightBit;
  PtyRun run(o);
  const auto rowText = [](const ByteCells& screen, int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column)
      text += static_cast<char>(screen.at(row, column).byte);
    return text;
  };
  ByteCells screen(25, 80);
  // The scan waits for more of the feed, its first chunk shown.
  ASSERT_TRUE(waitUntil([&] {
    run.pump();
    screen = ByteCells(25, 80);
    screen.feed(run.output());
    return rowText(screen, 24).starts_with(" FEED > 80 of ");
  })) << shownRows(screen, 25);
  EXPECT_EQ(rowText(screen, 24).find('?'), std::string::npos) << rowText(screen, 24);
  EXPECT_EQ(screen.at(3, 11), (ByteCell{'?', false}));
  EXPECT_EQ(screen.at(3, 10), (ByteCell{static_cast<unsigned char>(kLine[9]), false}));
  feed.end();
  ASSERT_TRUE(waitForOutput(run, kWaitMark)) << run.output();
  run.type("x");
  const std::optional<int> status = run.waitForExit(seconds(10));
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
}

// ---- A terminal that takes nothing, or never answers ----

// Reads what comes for that long.
void pumpFor(PtyRun& run, milliseconds length) {
  const auto end = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < end) {
    run.pump();
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// The scan of random bytes changes the whole screen in every frame: far more than
// the terminal's buffers hold goes out within the first second.
TEST_F(PtyRunTest, SigtermEndsTheProcessWhateverTheTerminalDoes) {
  enum class Terminal { neverRead, ctrlSTyped, outputStopped };
  const struct {
    Terminal terminal;
    const char* name;
    const char* property;  // the time SIGTERM took, in the test's report
  } cases[] = {
      {Terminal::neverRead, "terminal never read", "never_read_ms"},
      {Terminal::ctrlSTyped, "Ctrl-S typed, which stops the output were flow control on",
       "ctrl_s_ms"},
      {Terminal::outputStopped, "output stopped on the terminal, as by Ctrl-S under flow control",
       "stopped_ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool reading = c.terminal != Terminal::neverRead;
    PtyRun run(options({"\\DEV\\URANDOM"}));
    ASSERT_TRUE(waitUntil([&] {
      if (reading) run.pump();
      return holdsOpen(run.pid(), "/dev/urandom");
    })) << "the scan never began";
    if (c.terminal == Terminal::ctrlSTyped) run.type("\x13");
    if (c.terminal == Terminal::outputStopped) run.stopOutput(true);
    // Time enough for the terminal's buffers to fill with frames.
    if (reading) {
      pumpFor(run, seconds(2));
    } else {
      std::this_thread::sleep_for(seconds(2));
    }
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    const auto sent = std::chrono::steady_clock::now();
    const std::optional<int> status = run.waitForExit(seconds(5), reading);
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - sent);
    if (c.terminal == Terminal::outputStopped) run.stopOutput(false);
    ASSERT_TRUE(status) << "SIGTERM did not end it";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << described(status);
    EXPECT_TRUE(sameModes(run.modes(), run.initialModes())) << "modes not given back";
    RecordProperty(c.property, static_cast<int>(took.count()));
  }
}

// From its first 200 ms on, the screen is drawn on a terminal that answers the
// cursor request alone (as st does) and on one that answers nothing, and an Esc
// typed then shows its ending within 0.3 s (0.1 s of it the lone Esc's wait).
TEST_F(PtyRunTest, ATerminalThatAnswersOnlyTheCursorRequestOrNothingIsDrawnAtOnce) {
  using Clock = std::chrono::steady_clock;
  const struct {
    const char* name;
    bool answers;  // the cursor request; the status request never
  } cases[] = {{"answers only the cursor request", true}, {"answers nothing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions o = options({"\\DEV\\URANDOM"});
    o.answer = c.answers;
    o.answerStatus = false;
    PtyRun run(o);
    ASSERT_TRUE(waitUntil([&] {
      run.pump();
      return run.statusRequests() > 0;
    })) << "no request: "
        << run.output().size() << " bytes";
    const Clock::time_point asked = Clock::now();
    const std::size_t firstFrame = run.output().size();
    pumpFor(run, milliseconds(50));
    run.type("\x1b");
    const Clock::time_point typed = Clock::now();
    ASSERT_TRUE(waitForOutput(run, kWaitMark, firstFrame)) << "Esc did not stop the scan";
    const auto shown = Clock::now();
    EXPECT_LT(shown - typed, milliseconds(300)) << "Esc reached the screen late";
    EXPECT_LT(shown - asked, milliseconds(450)) << "the first frames were held";
    run.type("x");
    const std::optional<int> status = run.waitForExit(seconds(10));
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
    EXPECT_TRUE(sameModes(run.modes(), run.initialModes())) << "modes not given back";
  }
  // Paced by its answers: a terminal that answers only the cursor request is asked
  // after frame after frame, and not taken for one that never answers.
  PtyOptions o = options({"\\DEV\\URANDOM"});
  o.answerStatus = false;
  PtyRun run(o);
  pumpFor(run, seconds(1));
  EXPECT_GE(run.statusRequests(), 5) << "not paced by its answers";
  const std::size_t stopAt = run.output().size();
  run.type("\x1b");
  ASSERT_TRUE(waitForOutput(run, kWaitMark, stopAt)) << "Esc did not stop the scan";
  run.type("x");
  const std::optional<int> status = run.waitForExit(seconds(10));
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
}

TEST_F(PtyRunTest, ATerminalThatNeverAnswersIsDrawnOnByTheClock) {
  PtyOptions o = options({"\\DEV\\URANDOM"});
  o.answer = false;
  PtyRun run(o);
  ASSERT_TRUE(waitUntil([&] {
    run.pump();
    return run.statusRequests() > 0;
  })) << "no status request: "
      << run.output().size() << " bytes";
  // After the first wait, frames go on without answers, and without more requests.
  pumpFor(run, seconds(1));
  const std::size_t before = run.output().size();
  const int requests = run.statusRequests();
  pumpFor(run, seconds(1));
  EXPECT_GT(run.output().size() - before, 20'000u) << "the screen is no longer brought up to date";
  EXPECT_EQ(run.statusRequests(), requests) << "still asking a terminal that never answers";
  const std::size_t stopAt = run.output().size();
  run.type("\x1b");
  ASSERT_TRUE(waitForOutput(run, kWaitMark, stopAt)) << "Esc did not stop the scan";
  run.type("x");
  const std::optional<int> status = run.waitForExit(seconds(10));
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
  EXPECT_TRUE(sameModes(run.modes(), run.initialModes())) << "modes not given back";
}

// Standard input scanned, the keys come from the terminal by /dev/tty: the same
// terminal, whose answers pace the frames.
TEST_F(PtyRunTest, StandardInputScannedAtATerminalIsPacedByItsAnswers) {
  PtyOptions o = options({"-"});
  o.input = "/dev/urandom";
  PtyRun run(o);
  pumpFor(run, seconds(1));
  EXPECT_GE(run.statusRequests(), 5) << "the terminal is not asked after its frames";
  const std::size_t stopAt = run.output().size();
  run.type("\x1b");
  ASSERT_TRUE(waitForOutput(run, kWaitMark, stopAt)) << "Esc did not stop the scan";
  run.type("x");
  const std::optional<int> status = run.waitForExit(seconds(10));
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
}

// Over a slow link (each answer 0.6 s on its way), Esc and a key soon after the
// ending shows: the ending's screen asked for nothing, and what the frames before it
// asked was answered before it went, so nothing is left for the shell to read. Under
// a C locale the answers to the decoding probe come too late for it, and then answer
// no frame.
TEST_F(PtyRunTest, NoAnswerReachesTheShellAfterTheEnding) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    PtyOptions o = options({"\\DEV\\URANDOM"});
    o.answerDelay = milliseconds(600);
    o.shellHolds = true;
    o.locale = locale;
    PtyRun run(o);
    pumpFor(run, milliseconds(1500));
    const std::size_t stopAt = run.output().size();
    run.type("\x1b");
    ASSERT_TRUE(waitForOutput(run, kWaitMark, stopAt)) << "Esc did not stop the scan";
    pumpFor(run, milliseconds(100));
    run.type("x");
    const std::optional<int> status = run.waitForExit(seconds(10));
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << described(status);
    pumpFor(run, milliseconds(1000));  // what the link still carries arrives
    const std::string left = run.leftForTheShell();
    EXPECT_EQ(left.find('\x1b'), std::string::npos)
        << "the shell gets " << left.size() << " bytes: " << left.substr(1);
  }
}

// A paced scan keeps its pace and brings the screen up to date between its chunks
// whether the terminal answers or never does: every quarter second of a scan at
// twenty chunks a second sends output, and the records keep the pace.
TEST_F(PtyRunTest, APacedScanIsDrawnBetweenItsChunksWhetherTheTerminalAnswersOrNot) {
  using Clock = std::chrono::steady_clock;
  dir_.write("feed", lines(200));
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "answers" : "never answers");
    fs::remove(dir_.path() / "FEED.GL");
    PtyOptions o = options({"feed", "/w", "--pace=20"});
    o.answer = answer;
    PtyRun run(o);
    // Past the wait for a first answer that never comes.
    pumpFor(run, milliseconds(1500));
    const std::size_t recordsBefore = sizeOf(dir_.path() / "FEED.GL") / kRecord;
    const Clock::time_point from = Clock::now();
    for (int window = 0; window < 4; ++window) {
      const std::size_t before = run.output().size();
      pumpFor(run, milliseconds(250));
      EXPECT_GT(run.output().size(), before) << "nothing drawn in a quarter second " << window;
    }
    const double took = std::chrono::duration<double>(Clock::now() - from).count();
    const double rate =
        static_cast<double>(sizeOf(dir_.path() / "FEED.GL") / kRecord - recordsBefore) / took;
    EXPECT_GE(rate, 10.0);
    EXPECT_LE(rate, 40.0);
    const std::size_t stopAt = run.output().size();
    run.type("\x1b");
    ASSERT_TRUE(waitForOutput(run, kWaitMark, stopAt)) << "Esc did not stop the scan";
    run.type("x");
    const std::optional<int> status = run.waitForExit(seconds(10));
    // The scan itself may then lack a descriptor: its failure ending says so.
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) <= 1) << described(status);
  }
}

}  // namespace
}  // namespace glimra::terminal_testing

namespace glimra::terminal_testing {
namespace {

// The list mode on a terminal takes nothing of it: no request, no screen of
// its own, only the lines; the rows light the match as the stop does, the
// image row in reverse video.
TEST(PtyListMode, TakesNoTerminalAndLightsTheMatchInTheRows) {
  testing::ScratchDir dir;
  std::string bytes(160, '\x01');
  bytes.replace(90, 6, "needle");
  testing::writeWhole(dir.path() / "f.bin", bytes);
  PtyOptions o;
  o.arguments = {"f.bin", "--rows=0", "-f", "needle"};
  o.dir = dir.path();
  PtyRun run(o);
  const std::optional<int> status = run.waitForExit(std::chrono::seconds(10));
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  run.pump();
  const std::string& out = run.output();
  EXPECT_EQ(run.statusRequests(), 0);
  EXPECT_EQ(out.find("\033[?1049h"), std::string::npos) << "the alternate screen was taken";
  EXPECT_EQ(out.rfind("90\tneedle\r\n@80\r\n\033[7m", 0), 0u) << out;
  EXPECT_NE(out.find("\033[27;1;4mn\033[22;24;7m\033[27;1;4me\033[22;24;7m"), std::string::npos)
      << "the image row's cells of the match";
  EXPECT_NE(out.find("\033[7;1;4mn\033[m\033[7;1;4me\033[m"), std::string::npos)
      << "the text row's cells of the match";
  EXPECT_NE(out.find("\r\n" + std::string(10, ' ') + "^^^^^^\r\n"), std::string::npos);
}

}  // namespace
}  // namespace glimra::terminal_testing
