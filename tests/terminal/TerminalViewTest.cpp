// The terminal view in a real terminal emulator: glimra runs in a tmux pane, and
// the tests read the pane's cells, colours, modes and the bytes it received.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PlainPrint.h"
#include "Tmux.h"
#include "platform/charset/Cp437.h"

namespace glimra::terminal_testing {
namespace {

const std::string kGlimra = GLIMRA_BINARY;
const std::string kEnding = " Reached end of: ";

// A little over one chunk of plain text, so that row 3 holds a whole image line.
const std::string kText =
    "Hello world, this is a test of the readable text in a file that runs over one chunk\n"
    "\x01\x02\x03 and a second line of it.";

struct PaneRun {
  std::string term = "tmux-256color";
  std::string file = "t.txt";
  bool gated = false;  // glimra starts only once the file "go" exists
};

// The pane's script: the terminal's modes noted before and after glimra, its pid
// and exit status kept, then a line from the shell to show the colours it finds.
std::string paneScript(const PaneRun& run) {
  std::string s = "ulimit -c 0\nstty -g > before\n";
  s += "export TERM=" + shellQuoted(run.term) + "\n";
  s += "unset LANG LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE\n";  // the view must find UTF-8 itself
  if (run.gated) s += "while [ ! -e go ]; do sleep 0.02; done\n";
  s += "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " + shellQuoted(kGlimra) + " " +
       shellQuoted(run.file) + "\n";
  s += "echo $? > status\nstty -g > after\necho shell again\n: > done\nexec sleep 60\n";
  return s;
}

bool hasText(const TmuxPane& pane, const std::string& text) {
  return pane.text().find(text) != std::string::npos;
}

std::string trimmedLines(std::string text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    at = end + 1;
  }
  while (out.size() >= 2 && out.ends_with("\n\n")) out.pop_back();
  return out;
}

class TerminalViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed: no terminal to test in";
  }

  std::unique_ptr<TmuxPane> start(int columns, int rows, const PaneRun& run = {}) {
    dir_.write("run.sh", paneScript(run));
    return std::make_unique<TmuxPane>(columns, rows, dir_.path(), "run.sh");
  }

  // What glimra leaves when standard output is not a terminal: the video memory as text.
  std::string plainPrint(const std::string& file) const {
    return terminal_testing::plainPrint(dir_.path(), shellQuoted(file));
  }

  // Waits for the completion ending's status row, drawn whole.
  bool waitForEnding(const TmuxPane& pane) {
    return waitUntil([&] {
      const std::string text = pane.text();
      return text.find(kEnding + "T.TXT") != std::string::npos &&
             text.find("[Press any key]") != std::string::npos;
    });
  }

  // -1 when glimra never started.
  int glimraPid() const { return notedPid(dir_); }

  bool waitDone() {
    return waitUntil([&] { return dir_.exists("done"); });
  }

  ScratchDir dir_;
};

struct FrameCase {
  const char* name;
  const char* term;
  Look bar;    // title and status rows
  Look image;  // the raw bytes: the text colours swapped
  Look text;
};
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.term; }

class FrameColours : public TerminalViewTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameColours, EveryRowHasItsColours) {
  const FrameCase& c = GetParam();
  dir_.write("t.txt", kText);
  auto pane = start(80, 25, {.term = c.term});
  ASSERT_TRUE(waitForEnding(*pane)) << pane->text();
  const PaneRows rows = pane->cells();
  ASSERT_GE(rows.size(), 24u);
  for (const std::size_t r : {0, 2, 3, 23}) EXPECT_EQ(rows[r].size(), 80u) << "row " << r + 1;
  EXPECT_TRUE(rowText(rows[0]).starts_with(" GLIMRA.EXE ver 1.2")) << rowText(rows[0]);
  EXPECT_EQ(columnsNotLike(rows[0], c.bar), "") << "title row";
  EXPECT_EQ(columnsNotLike(rows[23], c.bar), "") << "status row";
  EXPECT_EQ(columnsNotLike(rows[2], c.image), "") << "image line";
  EXPECT_EQ(columnsNotLike(rows[3], c.text), "") << "text line";
}

// Bright colours are colours 8-15 on a terminal of 16 colours and bold on one of
// eight; a terminal without colours reports a monochrome display, whose bars and
// image lines are reverse video.
INSTANTIATE_TEST_SUITE_P(
    Terminals, FrameColours,
    ::testing::Values(
        FrameCase{"sixteen",
                  "tmux-256color",
                  {15, 4, false, false},
                  {0, 3, false, false},
                  {11, 0, false, false}},
        FrameCase{
            "eight", "screen", {7, 4, true, false}, {0, 3, false, false}, {3, 0, true, false}},
        FrameCase{
            "vt100", "vt100", {-1, -1, false, true}, {-1, -1, false, true}, {-1, -1, false, false}},
        FrameCase{"vt220",
                  "vt220",
                  {-1, -1, false, true},
                  {-1, -1, false, true},
                  {-1, -1, false, false}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TerminalViewTest, EveryCodeShowsAsItsGlyphInOneCell) {
  std::string all;
  for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
  dir_.write("t.txt", all);
  auto pane = start(80, 25);
  ASSERT_TRUE(waitForEnding(*pane)) << pane->text();
  const PaneRows rows = pane->cells();
  ASSERT_GE(rows.size(), 25u);
  // Each chunk shows as an image line and a text line, from row 3 down.
  for (int chunk = 0; chunk < 4; ++chunk) {
    const auto& image = rows[static_cast<std::size_t>(2 + 2 * chunk)];
    ASSERT_EQ(image.size(), 80u) << "image line of chunk " << chunk << ": " << rowText(image);
    EXPECT_EQ(rows[static_cast<std::size_t>(3 + 2 * chunk)].size(), 80u) << "text line " << chunk;
    for (int column = 0; column < 80; ++column) {
      const int code = chunk * 80 + column;
      const char32_t want =
          code < 256 ? platform::cp437Glyph(static_cast<std::uint8_t>(code)) : U' ';
      EXPECT_EQ(static_cast<std::uint32_t>(image[static_cast<std::size_t>(column)].glyph),
                static_cast<std::uint32_t>(want))
          << "code " << code;
    }
  }
  EXPECT_EQ(trimmedLines(pane->text()), trimmedLines(plainPrint("t.txt")));
}

struct EndCase {
  const char* name;
  int signal;  // 0: a key ends the program at its ending
  int status;  // as the shell reports it
  const char* term = "tmux-256color";
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class GivenBack : public TerminalViewTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GivenBack, TerminalIsAsItWas) {
  const EndCase& c = GetParam();
  dir_.write("t.txt", kText);
  auto pane = start(80, 25, {.term = c.term});
  ASSERT_TRUE(waitForEnding(*pane)) << pane->text();
  // Taken over first, so that the comparison afterwards means something.
  if (std::string(c.term) != "linux") {
    EXPECT_EQ(pane->format("#{alternate_on}"), "1");
  }
  const termios during = pane->terminalModes();
  EXPECT_FALSE(during.c_lflag & ICANON);
  EXPECT_FALSE(during.c_lflag & ECHO);
  EXPECT_TRUE(during.c_lflag & ISIG);

  if (c.signal == 0) {
    pane->sendKeys("x");
  } else {
    const int pid = glimraPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, c.signal), 0);
  }
  ASSERT_TRUE(waitDone()) << pane->text();
  EXPECT_EQ(std::atoi(dir_.read("status").c_str()), c.status);
  EXPECT_EQ(dir_.read("after"), dir_.read("before"));
  EXPECT_EQ(pane->format("#{alternate_on} #{cursor_flag}"), "0 1");
  const PaneRows rows = pane->cells();
  bool found = false;
  for (const auto& row : rows) {
    if (!rowText(row).starts_with("shell again")) continue;
    found = true;
    EXPECT_EQ(columnsNotLike(row, {-1, -1, false, false}), "") << "the shell's own line";
  }
  EXPECT_TRUE(found) << pane->text();
}

INSTANTIATE_TEST_SUITE_P(Endings, GivenBack,
                         ::testing::Values(EndCase{"key", 0, 0}, EndCase{"sigterm", SIGTERM, 143},
                                           EndCase{"sigint", SIGINT, 130},
                                           EndCase{"sighup", SIGHUP, 129},
                                           EndCase{"sigquit", SIGQUIT, 131},
                                           EndCase{"sigsegv", SIGSEGV, 139},
                                           // No second screen: colours must be reset by hand.
                                           EndCase{"sigterm_linux", SIGTERM, 143, "linux"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(TerminalViewTest, CtrlZSuspendsWithTheTerminalGivenBackAndFgRedraws) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no bash for job control";
  dir_.write("t.txt", kText);
  const std::string plain = trimmedLines(plainPrint("t.txt"));
  // A job-control shell, so that Ctrl-Z really stops glimra and fg continues it.
  dir_.write("run.sh",
             "stty -g > before\nexport TERM=tmux-256color\nexec bash --norc --noprofile job.sh\n");
  dir_.write("job.sh", "set -m\n" + shellQuoted(kGlimra) +
                           " t.txt\necho $? > stopped\nstty -g > suspended\n"
                           "read x\nfg\nstty -g > after\n: > done\nexec sleep 60\n");
  TmuxPane pane(80, 25, dir_.path(), "run.sh");
  ASSERT_TRUE(waitForEnding(pane)) << pane.text();

  pane.sendKeys("C-z");
  ASSERT_TRUE(waitUntil([&] { return !dir_.read("suspended").empty(); })) << pane.text();
  EXPECT_EQ(std::atoi(dir_.read("stopped").c_str()), 128 + SIGTSTP);
  EXPECT_EQ(dir_.read("suspended"), dir_.read("before"));
  EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_EQ(pane.format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "0 0")
      << "the mouse left reported to the shell";

  pane.sendKeys("Enter");  // the shell reads it, then brings glimra back
  ASSERT_TRUE(waitUntil([&] {
    return pane.format("#{alternate_on}") == "1" && trimmedLines(pane.text()) == plain;
  })) << pane.text()
      << "\nwanted:\n"
      << plain;
  EXPECT_FALSE(pane.terminalModes().c_lflag & ICANON) << "the program's modes again";
  EXPECT_EQ(pane.format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "1 1")
      << "the mouse reported again";

  pane.sendKeys("x");
  ASSERT_TRUE(waitDone()) << pane.text();
  EXPECT_EQ(dir_.read("after"), dir_.read("before"));
}

// The lines of text, trailing blanks trimmed.
std::vector<std::string> linesOfText(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Ctrl-Z and fg at an interactive shell leave the user's screen as a run without
// them does: everything the shell printed stays, and its next prompt comes below it.
// Stopped in an ending's wait, and in the middle of a scan that Esc then stops.
TEST_F(TerminalViewTest, CtrlZAndFgAtAnInteractiveShellLeaveTheShellsLinesInPlace) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no bash for an interactive shell";
  dir_.write("t.txt", kText);
  dir_.write("run.sh",
             "export TERM=tmux-256color PS1='$ '\n"
             "unset LANG LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE PROMPT_COMMAND\n"
             "exec bash --norc --noprofile -i\n");
  // A short name, so that no line wraps whatever the build's path.
  std::filesystem::create_symlink(kGlimra, dir_.path() / "g");
  const struct {
    std::string command;
    std::vector<std::string> shown;  // on the screen before the stop, and again after fg
    bool stopWithEsc;                // the scan still runs after fg: Esc ends it
  } cases[] = {
      {"./g t.txt", {kEnding + "T.TXT", "[Press any key]"}, false},
      {"./g --pace=20 /dev/zero", {" \\DEV\\ZERO \xC2\xBB ", "[SPACE]=Pause [ESC]=Quit"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    TmuxPane pane(80, 25, dir_.path(), "run.sh");
    const auto type = [&](const std::string& line) {
      pane.sendKeys(line);
      pane.sendKeys("Enter");
    };
    const auto shows = [&](const std::vector<std::string>& texts) {
      return waitUntil([&] {
        const std::string text = pane.text();
        return std::all_of(texts.begin(), texts.end(), [&](const std::string& wanted) {
          return text.find(wanted) != std::string::npos;
        });
      });
    };
    ASSERT_TRUE(waitUntil([&] { return pane.text().starts_with("$"); })) << pane.text();
    type("echo earlier output");
    type(c.command);
    ASSERT_TRUE(shows(c.shown)) << pane.text();
    pane.sendKeys("C-z");
    ASSERT_TRUE(shows({"Stopped"})) << pane.text();
    type("fg");
    ASSERT_TRUE(waitUntil([&] { return pane.format("#{alternate_on}") == "1"; })) << pane.text();
    ASSERT_TRUE(shows(c.shown)) << pane.text();
    if (c.stopWithEsc) {
      pane.sendKeys("Escape");
      ASSERT_TRUE(shows({"terminated by user.", "[Press any key]"})) << pane.text();
    }
    pane.sendKeys("x");
    ASSERT_TRUE(waitUntil([&] { return pane.format("#{alternate_on}") == "0"; })) << pane.text();
    type("echo after the run");
    // The command and its output: the phrase twice.
    ASSERT_TRUE(waitUntil([&] {
      const std::string text = pane.text();
      return text.find("after the run") != text.rfind("after the run");
    })) << pane.text();

    // In order, none written over: the earlier output, the command, the stop, fg, and
    // the next command at the prompt that followed.
    const std::vector<std::string> lines = linesOfText(pane.text());
    const std::vector<std::string> wanted = {
        "$ echo earlier output", "earlier output", "$ " + c.command, "Stopped", "$ fg",
        "$ echo after the run",  "after the run"};
    std::size_t at = 0;
    for (const std::string& want : wanted) {
      while (at < lines.size() && lines[at].find(want) == std::string::npos) ++at;
      ASSERT_LT(at, lines.size()) << "missing or out of order: " << want << "\n" << pane.text();
      ++at;
    }
    EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
  }
}

TEST_F(TerminalViewTest, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  dir_.write("t.txt", kText);
  const std::string plain = trimmedLines(plainPrint("t.txt"));
  auto pane = start(60, 20);
  // The frame never writes the screen's last row: 24 rows show the 25-row screen.
  const std::string wide = "GLIMRA needs a terminal of 80 x 24; this one is 60 x 20.";
  ASSERT_TRUE(waitUntil([&] { return hasText(*pane, wide); })) << pane->text();
  // Centred: the middle row, as many blanks before as after.
  const std::string middle = std::string((60 - wide.size()) / 2, ' ') + wide;
  EXPECT_EQ(rowText(pane->cells()[9]).substr(0, middle.size()), middle) << pane->text();

  pane->resize(30, 10);
  ASSERT_TRUE(waitUntil([&] { return hasText(*pane, "30 x 10."); })) << pane->text();
  const std::string narrow = pane->text();
  EXPECT_NE(narrow.find("80 x 24;"), std::string::npos) << narrow;
  EXPECT_EQ(narrow.find(" GLIMRA.EXE"), std::string::npos) << narrow;

  pane->resize(80, 25);
  ASSERT_TRUE(waitUntil([&] { return trimmedLines(pane->text()) == plain; }))
      << pane->text() << "\nwanted:\n"
      << plain;

  pane->resize(79, 25);
  ASSERT_TRUE(waitUntil([&] { return hasText(*pane, "this one is 79 x 25."); })) << pane->text();

  pane->resize(80, 23);
  ASSERT_TRUE(waitUntil([&] {
    return hasText(*pane, "GLIMRA needs a terminal of 80 x 24; this one is 80 x 23.");
  })) << pane->text();

  // One row short of the screen: all of it but its last row, which is blank.
  pane->resize(80, 24);
  ASSERT_TRUE(waitUntil([&] { return trimmedLines(pane->text()) == plain; }))
      << pane->text() << "\nwanted:\n"
      << plain;
  EXPECT_EQ(pane->format("#{cursor_y} #{cursor_x}"), "23 79");

  // Larger than needed: the screen at the top left, the rest blank.
  pane->resize(100, 30);
  ASSERT_TRUE(waitUntil([&] { return trimmedLines(pane->text()) == plain; }))
      << pane->text() << "\nwanted:\n"
      << plain;
  EXPECT_EQ(pane->format("#{cursor_y} #{cursor_x}"), "23 79");  // after "[Press any key]"
}

struct TallCase {
  const char* name;
  int columns;
  int rows;
};
void PrintTo(const TallCase& c, std::ostream* out) { *out << c.name; }

class TallTerminal : public TerminalViewTest, public ::testing::WithParamInterface<TallCase> {};

TEST_P(TallTerminal, GetsThe43RowScreenAndANoticeBelow42Rows) {
  const TallCase& c = GetParam();
  dir_.write("t.txt", kText);
  auto pane = start(c.columns, c.rows);
  ASSERT_TRUE(waitForEnding(*pane)) << pane->text();
  const PaneRows rows = pane->cells();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows));
  EXPECT_TRUE(rowText(rows[41]).starts_with(kEnding + "T.TXT")) << pane->text();
  EXPECT_EQ(lookOf(rows[41][0]), (Look{15, 4, false, false}));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Past column 80, and below row 43, nothing.
    for (std::size_t column = r < 43 ? 80 : 0; column < rows[r].size(); ++column) {
      EXPECT_EQ(rows[r][column].glyph, U' ') << "row " << r + 1 << ", column " << column + 1;
    }
  }
  const std::string screen = trimmedLines(pane->text());

  // The 43-row screen needs 42 rows; given them back, it shows again.
  pane->resize(c.columns, 41);
  const std::string notice =
      "GLIMRA needs a terminal of 80 x 42; this one is " + std::to_string(c.columns) + " x 41.";
  ASSERT_TRUE(waitUntil([&] { return hasText(*pane, notice); })) << pane->text();
  pane->resize(c.columns, 42);
  ASSERT_TRUE(waitUntil([&] { return trimmedLines(pane->text()) == screen; }))
      << pane->text() << "\nwanted:\n"
      << screen;
  EXPECT_EQ(pane->format("#{cursor_y} #{cursor_x}"), "41 79");  // after "[Press any key]"
}

INSTANTIATE_TEST_SUITE_P(Sizes, TallTerminal,
                         ::testing::Values(TallCase{"rows50", 100, 50}, TallCase{"rows42", 80, 42}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(TerminalViewTest, TerminalThatCannotBeDrivenGetsThePlainPrint) {
  dir_.write("t.txt", kText);
  const std::string plain = trimmedLines(plainPrint("t.txt"));
  for (const char* term : {"dumb", "no-such-terminal"}) {
    SCOPED_TRACE(term);
    std::filesystem::remove(dir_.path() / "done");
    auto pane = start(80, 25, {.term = term});
    // It says why nothing is drawn; the ending then waits for a key.
    const std::string notice =
        std::string("glimra: this terminal (TERM=") + term + ") cannot show the screen";
    ASSERT_TRUE(waitUntil([&] { return pane->text().find(notice) != std::string::npos; }))
        << pane->text();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(dir_.exists("done")) << "the ending did not wait for a key";
    pane->sendKeys("Down");
    ASSERT_TRUE(waitDone()) << pane->text();
    EXPECT_EQ(std::atoi(dir_.read("status").c_str()), 0);
    EXPECT_EQ(dir_.read("after"), dir_.read("before"));
    EXPECT_EQ(pane->format("#{alternate_on}"), "0");
    const std::string printed = trimmedLines(pane->tmux({"capture-pane", "-p", "-S", "-"}));
    EXPECT_NE(printed.find(plain), std::string::npos) << printed;
  }
}

TEST_F(TerminalViewTest, ToneIsTheBellAndSetsItsPitchOnTheLinuxConsole) {
  dir_.write("t.txt", kText);
  struct Case {
    const char* term;
    std::string sent;  // what the tone writes
  };
  for (const Case& c : {Case{"linux", "\033[10;2500]\033[11;274]\a\033[10]\033[11]"},
                        Case{"tmux-256color", "\a"}}) {
    SCOPED_TRACE(c.term);
    for (const char* name : {"done", "go", "out.bin"}) std::filesystem::remove(dir_.path() / name);
    auto pane = start(80, 25, {.term = c.term, .gated = true});
    pane->tmux({"pipe-pane", "-o", "cat > " + shellQuoted((dir_.path() / "out.bin").string())});
    dir_.write("go", "");
    ASSERT_TRUE(waitForEnding(*pane)) << pane->text();
    pane->sendKeys("x");
    ASSERT_TRUE(waitDone()) << pane->text();
    ASSERT_TRUE(
        waitUntil([&] { return dir_.read("out.bin").find("shell again") != std::string::npos; }));
    const std::string out = dir_.read("out.bin");
    EXPECT_NE(out.find(c.sent), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);  // one tone: the end of the file
    if (std::string(c.term) != "linux") {
      EXPECT_EQ(out.find("\033[10;2500]"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace glimra::terminal_testing
