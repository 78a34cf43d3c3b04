// Whole runs of glimra in a real terminal (tmux): the help screen, keys, resizes and
// signals while a large file is scanned, and the terminal given back after each.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Tmux.h"

namespace glimra::terminal_testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kGlimra = GLIMRA_BINARY;

// About a second of scan at full speed: time enough to type at it mid-scan.
constexpr std::uint64_t kBigSize = 100ull * 1024 * 1024;
constexpr std::uint64_t kRecord = 82;
const std::string kBigName = "big.bin";  // BIG.BIN once the command line is upper-cased
const std::string kScanRight = "[SPACE]=Pause [ESC]=Quit ";
const std::string kAnyKey = "[Press any key] ";
const milliseconds kScanLimit(8000);  // the whole scan, with room for a loaded machine

// A file whose image line changes with every chunk: mostly bytes that are not
// text, one chunk in four a stretch of words, always the same bytes.
void writeBigFile(const fs::path& path) {
  static const char* const kWords[] = {"readable", "text",   "buried", "in",    "any",
                                       "file",     "GLIMRA", "Record", "hello", "world"};
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  std::ofstream out(path, std::ios::binary);
  std::string block;
  for (std::uint64_t written = 0; written < kBigSize; written += block.size()) {
    block.clear();
    while (block.size() < (1u << 20)) {
      if (next() % 4 == 0) {
        while (block.size() % 80 < 70) {
          block += kWords[next() % std::size(kWords)];
          block.push_back(next() % 4 == 0 ? '\x01' : ' ');
        }
      }
      // Codes 128-255 and control codes: never readable.
      do {
        const std::uint32_t r = next();
        block.push_back(static_cast<char>(r % 8 == 0 ? r % 32 : 128 + r % 128));
      } while (block.size() % 80 != 0);
    }
    if (block.size() > kBigSize - written) block.resize(kBigSize - written);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

// Made once and kept in the build tree for the later tests; each test process may be
// the first, so it is written under a name of its own and renamed into place.
const fs::path& bigFile() {
  static const fs::path path = [] {
    fs::path dir = GLIMRA_TERMINAL_CACHE;
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) dir = fs::temp_directory_path();
    const fs::path file = dir / "glimra-scan-input-v3.bin";
    if (fs::exists(file, error) && fs::file_size(file, error) == kBigSize) return file;
    const fs::path partial = dir / ("glimra-scan-input." + std::to_string(::getpid()));
    writeBigFile(partial);
    fs::rename(partial, file);
    return file;
  }();
  return path;
}

struct RunOptions {
  std::string arguments;  // as typed after "glimra"
  int columns = 80;
  int rows = 25;
};

// The pane's script: the terminal's modes noted before and after glimra, its pid and
// exit status kept, and whatever glimra left unread in the terminal's input.
std::string paneScript(const std::string& arguments) {
  std::string s = "ulimit -c 0\nstty -g > before\nexport TERM=tmux-256color\n";
  s += "unset LANG LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE\n";
  s += "trap : INT\n";  // Ctrl-C reaches this shell too; it must live on to look
  s += "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " + shellQuoted(kGlimra) + " " + arguments + "\n";
  s += "echo $? > status\nstty -g > after\n";
  s += "stty -icanon min 0 time 2\ndd bs=256 count=1 of=leftover 2>/dev/null\n";
  s += "echo shell again\n: > done\nexec sleep 60\n";
  return s;
}

// The pane's rows without their trailing blanks, trailing empty rows dropped.
std::vector<std::string> screenLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

struct Look {
  int fg;
  int bg;
  bool operator==(const Look&) const = default;
};

// The columns in [from, to) of the row that do not have the look, "" when all do.
std::string columnsNotLike(const std::vector<PaneCell>& row, std::size_t from, std::size_t to,
                           const Look& look) {
  std::string off;
  for (std::size_t i = from; i < to && i < row.size(); ++i) {
    const PaneCell& c = row[i];
    if (!(Look{c.fg, c.bg} == look) || c.bold || c.reverse) {
      off += " " + std::to_string(i + 1) + "={" + std::to_string(c.fg) + "," +
             std::to_string(c.bg) + (c.bold ? ",bold" : "") + (c.reverse ? ",reverse" : "") + "}";
    }
  }
  return off;
}

const Look kBar{15, 4};   // bright white on blue
const Look kText{11, 0};  // yellow on black

// The count of the progress line on the bar row, when the row shows it.
std::optional<std::uint64_t> progressCount(const std::string& bar) {
  // The name, its NUL as a blank, then code 175.
  const std::string head = " BIG.BIN \xC2\xBB ";
  const std::string tail = " of " + std::to_string(kBigSize) + " bytes.";
  if (!bar.starts_with(head) || !bar.ends_with(kScanRight)) return std::nullopt;
  std::size_t end = head.size();
  while (end < bar.size() && bar[end] >= '0' && bar[end] <= '9') ++end;
  if (end == head.size() || bar.compare(end, tail.size(), tail) != 0) return std::nullopt;
  return std::stoull(bar.substr(head.size(), end - head.size()));
}

// A bar of the ending or the pause: the left text, blanks, "[Press any key] ".
std::string waitBar(const std::string& left) {
  return left + std::string(80 - left.size() - kAnyKey.size(), ' ') + kAnyKey;
}

// Where the process has read the file to, from /proc; nullopt when it has no such file open.
std::optional<std::uint64_t> readOffset(int pid, const fs::path& file) {
  std::error_code error;
  const fs::path target = fs::canonical(file, error);
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    std::error_code linkError;
    if (fs::read_symlink(entry.path(), linkError) != target || linkError) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                       entry.path().filename().string());
    std::string key;
    std::uint64_t value = 0;
    while (info >> key >> value) {
      if (key == "pos:") return value;
    }
  }
  return std::nullopt;
}

class TerminalRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed: no terminal to test in";
  }

  void useBigFile() { fs::create_symlink(bigFile(), dir_.path() / kBigName); }

  std::unique_ptr<TmuxPane> start(const RunOptions& run) {
    dir_.write("run.sh", paneScript(run.arguments));
    return std::make_unique<TmuxPane>(run.columns, run.rows, dir_.path(), "run.sh");
  }

  // What glimra prints when standard output is not a terminal.
  std::string plainPrint(const fs::path& dir, const std::string& arguments) {
    const std::string command = "cd " + shellQuoted(dir.string()) + " && " + shellQuoted(kGlimra) +
                                " " + arguments + " </dev/null >plain.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dir / "plain.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // -1 when glimra never started.
  int glimraPid() {
    if (!waitUntil([&] { return !dir_.read("pid").empty(); })) return -1;
    const int pid = std::atoi(dir_.read("pid").c_str());
    return pid > 0 ? pid : -1;
  }

  static std::string barRow(const TmuxPane& pane, int row = 24) {
    const PaneRows rows = pane.cells();
    return rows.size() >= static_cast<std::size_t>(row) ? rowText(rows[row - 1]) : "";
  }

  // Waits until the scan shows a count; the count, or nullopt when it never did.
  static std::optional<std::uint64_t> waitForProgress(const TmuxPane& pane) {
    std::optional<std::uint64_t> count;
    waitUntil([&] { return (count = progressCount(barRow(pane))).has_value(); });
    return count;
  }

  static bool waitForBar(const TmuxPane& pane, const std::string& left,
                         milliseconds limit = kScanLimit) {
    return waitUntil([&] { return barRow(pane) == waitBar(left); }, limit);
  }

  // After glimra has ended: its exit status, and the terminal as the shell had it.
  void expectGivenBack(const TmuxPane& pane, int status) {
    ASSERT_TRUE(waitUntil([&] { return dir_.exists("done"); })) << pane.text();
    EXPECT_EQ(std::atoi(dir_.read("status").c_str()), status);
    EXPECT_FALSE(dir_.read("before").empty());
    EXPECT_EQ(dir_.read("after"), dir_.read("before"));
    EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag}"), "0 1") << "main screen, cursor shown";
    EXPECT_EQ(dir_.read("leftover"), "") << "bytes left for the shell to read";
    EXPECT_TRUE(waitUntil([&] { return pane.text().find("shell again") != std::string::npos; }))
        << pane.text();
  }

  // The terminal is the program's, so that the comparison afterwards means something.
  static void expectTakenOver(const TmuxPane& pane) {
    EXPECT_EQ(pane.format("#{alternate_on}"), "1");
    const termios modes = pane.terminalModes();
    EXPECT_FALSE(modes.c_lflag & ICANON);
    EXPECT_FALSE(modes.c_lflag & ECHO);
  }

  ScratchDir dir_;
};

// ---- The help screen ----

struct HelpCase {
  const char* name;
  int columns;
  int rows;
  int barRow;  // the help bar: the last row but one of the 25- or 43-row screen
};
void PrintTo(const HelpCase& c, std::ostream* out) { *out << c.name; }

class HelpScreen : public TerminalRunTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpScreen, ShowsThePlainHelpInItsColoursUntilAKey) {
  const HelpCase& c = GetParam();
  const std::vector<std::string> plain = screenLines(plainPrint(dir_.path(), ""));
  ASSERT_EQ(plain.size(), 24u) << joined(plain);
  // The same screen laid out on the terminal's rows: the help, blanks, then the bar.
  std::vector<std::string> want(plain.begin(), plain.begin() + 22);
  want.resize(static_cast<std::size_t>(c.barRow - 1));
  want.push_back(plain[23]);

  auto pane = start({.arguments = "", .columns = c.columns, .rows = c.rows});
  ASSERT_TRUE(waitUntil([&] { return screenLines(pane->text()) == want; }))
      << pane->text() << "\nwanted:\n"
      << joined(want);

  const PaneRows rows = pane->cells();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows));
  const std::string bar = rowText(rows[c.barRow - 1]).substr(0, 80);
  EXPECT_TRUE(bar.starts_with(" Format:  GLIMRA [filename] [/25] [/M] [/W]")) << bar;
  EXPECT_TRUE(bar.ends_with(kAnyKey)) << bar;
  EXPECT_EQ(columnsNotLike(rows[c.barRow - 1], 0, 80, kBar), "") << "help bar";
  EXPECT_EQ(columnsNotLike(rows[0], 0, 80, kBar), "") << "title row";
  for (std::size_t r = 1; r < 22; ++r) {
    // The help's own characters in the text colours; the rest of the row stays black.
    const std::size_t length = want[r].size();
    EXPECT_EQ(columnsNotLike(rows[r], 0, length, kText), "") << "row " << r + 1;
    for (std::size_t column = 0; column < 80; ++column) {
      EXPECT_EQ(rows[r][column].bg, 0) << "row " << r + 1 << ", column " << column + 1;
    }
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Below the help and past column 80, nothing.
    const bool blankRow = r >= 22 && r != static_cast<std::size_t>(c.barRow - 1);
    for (std::size_t column = blankRow ? 0 : 80; column < rows[r].size(); ++column) {
      EXPECT_EQ(rows[r][column].glyph, U' ') << "row " << r + 1 << ", column " << column + 1;
    }
  }
  expectTakenOver(*pane);

  pane->sendKeys("Down");  // a key of several bytes: all of it is taken
  expectGivenBack(*pane, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HelpScreen,
                         ::testing::Values(HelpCase{"rows25", 80, 25, 24},
                                           HelpCase{"rows43", 100, 50, 42}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Keys during the scan ----

TEST_F(TerminalRunTest, CursorAndFunctionKeysNeverStopTheScan) {
  useBigFile();
  auto pane = start({.arguments = kBigName});
  ASSERT_TRUE(waitForProgress(*pane)) << pane->text();
  // Each alone, then all at once as one burst of bytes.
  const std::vector<std::string> keys = {"Up",   "Down", "Left",  "Right", "F1",   "F5", "F12",
                                         "Home", "End",  "PPage", "NPage", "IC",   "DC", "BTab",
                                         "C-Up", "S-F3", "M-x",   "x",     "Enter"};
  for (const std::string& key : keys) pane->sendKeys(key);
  std::vector<std::string> burst = {"send-keys"};
  burst.insert(burst.end(), keys.begin(), keys.end());
  pane->tmux(burst);
  const std::optional<std::uint64_t> after = waitForProgress(*pane);
  ASSERT_TRUE(after) << "the scan ended, or stopped, before the keys were all typed\n"
                     << pane->text();
  EXPECT_LT(*after, kBigSize);

  ASSERT_TRUE(waitForBar(*pane, " Reached end of: BIG.BIN")) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

TEST_F(TerminalRunTest, LoneEscStopsTheScan) {
  useBigFile();
  auto pane = start({.arguments = kBigName});
  ASSERT_TRUE(waitForProgress(*pane)) << pane->text();
  const int pid = glimraPid();
  ASSERT_GT(pid, 0);
  pane->sendKeys("Escape");
  // The name's NUL shows as a blank.
  ASSERT_TRUE(waitForBar(*pane, " BIG.BIN terminated by user.", milliseconds(3000)))
      << pane->text();
  const std::optional<std::uint64_t> offset = readOffset(pid, bigFile());
  EXPECT_FALSE(offset) << "the file is closed at the stop, read to " << *offset;
  pane->sendKeys("Left");
  expectGivenBack(*pane, 0);
}

TEST_F(TerminalRunTest, SpacePausesAndAnyKeyResumes) {
  useBigFile();
  auto pane = start({.arguments = kBigName});
  ASSERT_TRUE(waitForProgress(*pane)) << pane->text();
  const int pid = glimraPid();
  ASSERT_GT(pid, 0);
  for (const char* resume : {"x", "Down", "Space"}) {
    SCOPED_TRACE(std::string("resumed with ") + resume);
    pane->sendKeys("Space");
    ASSERT_TRUE(waitForBar(*pane, " BIG.BIN paused by user.", milliseconds(3000))) << pane->text();
    const std::optional<std::uint64_t> paused = readOffset(pid, bigFile());
    ASSERT_TRUE(paused);
    const std::string screen = pane->text();
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(readOffset(pid, bigFile()), paused) << "read on while paused";
    EXPECT_TRUE(pane->text() == screen) << "the screen changed while paused";
    ASSERT_LT(*paused, kBigSize) << "the pause came too late to be tried again";

    pane->sendKeys(resume);
    // The progress line again, counting on from where the pause held it.
    std::optional<std::uint64_t> count;
    ASSERT_TRUE(waitUntil([&] {
      count = progressCount(barRow(*pane));
      return count && *count > *paused;
    })) << pane->text();
  }
  ASSERT_TRUE(waitForBar(*pane, " Reached end of: BIG.BIN")) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

// ---- Resizes during the scan ----

TEST_F(TerminalRunTest, ShrunkMidScanShowsTheNoticeAndGrownBackTheScan) {
  useBigFile();
  const std::vector<std::string> finalScreen = screenLines(plainPrint(dir_.path(), kBigName));
  ASSERT_FALSE(finalScreen.empty());
  auto pane = start({.arguments = kBigName});
  ASSERT_TRUE(waitForProgress(*pane)) << pane->text();
  const int pid = glimraPid();
  ASSERT_GT(pid, 0);

  struct Step {
    int columns;
    int rows;
  };
  for (const Step step : {Step{60, 20}, Step{80, 24}, Step{79, 25}}) {
    SCOPED_TRACE(std::to_string(step.columns) + " x " + std::to_string(step.rows));
    pane->resize(step.columns, step.rows);
    const std::string notice =
        "this one is " + std::to_string(step.columns) + " x " + std::to_string(step.rows) + ".";
    ASSERT_TRUE(waitUntil([&] { return pane->text().find(notice) != std::string::npos; }))
        << pane->text();
    EXPECT_EQ(pane->text().find("GLIMRA.EXE"), std::string::npos) << pane->text();
    // Hidden, the scan still reads on (or has read everything).
    const std::optional<std::uint64_t> first = readOffset(pid, bigFile());
    EXPECT_TRUE(waitUntil([&] {
      const std::optional<std::uint64_t> now = readOffset(pid, bigFile());
      return !now || !first || *now > *first || *now == kBigSize;
    })) << "the scan stood still";
  }

  pane->resize(80, 25);
  ASSERT_TRUE(waitUntil([&] {
    const std::string bar = barRow(*pane);
    const std::vector<std::string> lines = screenLines(pane->text());
    return !lines.empty() && lines.front().starts_with(" GLIMRA.EXE ver 1.2") &&
           (progressCount(bar) || bar == waitBar(" Reached end of: BIG.BIN"));
  })) << pane->text();
  ASSERT_TRUE(waitForBar(*pane, " Reached end of: BIG.BIN")) << pane->text();
  EXPECT_EQ(screenLines(pane->text()), finalScreen) << pane->text() << "\nwanted:\n"
                                                    << joined(finalScreen);
  expectTakenOver(*pane);
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

// ---- Signals with the output file open ----

enum class When { scanning, paused, ending };

struct SignalCase {
  const char* name;
  int signal;
  bool typed;  // Ctrl-C at the terminal rather than kill()
  When when;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class SignalDuringRun : public TerminalRunTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringRun, TerminalGivenBackAndOutputHoldsWholeRecords) {
  const SignalCase& c = GetParam();
  useBigFile();
  // The output of a whole run, for what the cut one must begin with; made meanwhile.
  ScratchDir wholeRun;
  fs::create_symlink(bigFile(), wholeRun.path() / kBigName);
  std::future<std::string> complete = std::async(std::launch::async, [&] {
    plainPrint(wholeRun.path(), kBigName + " /w");
    return wholeRun.read("BIG.GL");
  });

  auto pane = start({.arguments = kBigName + " /w"});
  ASSERT_TRUE(waitForProgress(*pane)) << pane->text();
  const int pid = glimraPid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitUntil([&] {
    std::error_code missing;
    return fs::file_size(dir_.path() / "BIG.GL", missing) > 0 && !missing;
  }));
  if (c.when == When::paused) {
    pane->sendKeys("Space");
    ASSERT_TRUE(waitForBar(*pane, " BIG.BIN paused by user.", milliseconds(3000))) << pane->text();
  } else if (c.when == When::ending) {
    ASSERT_TRUE(waitForBar(*pane, " Reached end of: BIG.BIN")) << pane->text();
    EXPECT_TRUE(screenLines(pane->text()).at(22).starts_with(" Wrote file: BIG.GL"))
        << pane->text();
  }
  expectTakenOver(*pane);
  if (c.typed) {
    pane->sendKeys("C-c");
  } else {
    ASSERT_EQ(::kill(pid, c.signal), 0);
  }
  expectGivenBack(*pane, 128 + c.signal);

  const std::string written = dir_.read("BIG.GL");
  const std::string full = complete.get();
  ASSERT_GT(full.size(), 0u);
  EXPECT_GT(written.size(), 0u);
  EXPECT_EQ(written.size() % kRecord, 0u) << written.size() << " bytes";
  EXPECT_TRUE(full.starts_with(written)) << "not the start of the whole run's output";
  for (std::size_t at = kRecord - 2; at < written.size(); at += kRecord) {
    ASSERT_EQ(written.compare(at, 2, "\r\n"), 0) << "record " << at / kRecord + 1;
  }
  if (c.when == When::ending) {
    EXPECT_EQ(written.size(), full.size()) << "written to the end before the signal came";
  } else {
    EXPECT_LT(written.size(), full.size()) << "the scan had ended before the signal came";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringRun,
    ::testing::Values(SignalCase{"sigterm_scanning", SIGTERM, false, When::scanning},
                      SignalCase{"sighup_scanning", SIGHUP, false, When::scanning},
                      SignalCase{"ctrl_c_scanning", SIGINT, true, When::scanning},
                      SignalCase{"sigterm_paused", SIGTERM, false, When::paused},
                      SignalCase{"sigterm_at_ending", SIGTERM, false, When::ending}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glimra::terminal_testing
