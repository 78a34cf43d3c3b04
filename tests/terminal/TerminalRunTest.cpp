// Whole runs of glimra in a real terminal (tmux): the help screen, keys, resizes and
// signals while an endless input is scanned, and the terminal given back after each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PlainPrint.h"
#include "Pty.h"
#include "Tmux.h"
#include "support/ScreenRows.h"

namespace glimra::terminal_testing {
namespace {

namespace fs = std::filesystem;
using glimra::testing::bar;
using glimra::testing::kAnyKey;
using glimra::testing::kHelpBar;
using glimra::testing::kScanRight;
using glimra::testing::sizeOf;
using std::chrono::milliseconds;

const std::string kGlimra = GLIMRA_BINARY;

constexpr std::uint64_t kRecord = 82;
constexpr std::uint64_t kChunk = 80;
// Chunks enough to fill the rows between the bars (two rows a chunk) and scroll them.
constexpr std::uint64_t kScreenfulChunks = 24;

// What a scan reads: as typed after "glimra", as the bars name it, and the size its
// progress line gives.
struct ScanInput {
  std::string typed;
  std::string shown;
  std::uint64_t size;
};
// Endless, so that a scan of them runs until the test stops it.
const ScanInput kZero{"\\DEV\\ZERO", "\\DEV\\ZERO", 0};  // no text: no record
const ScanInput kFeed{"feed", "FEED", 0};                // a FIFO fed text by an EndlessFeed
// Small and finite, for the ending: scanned at once.
constexpr std::uint64_t kMixedSize = 64000;
const ScanInput kMixed{"mixed.bin", "MIXED.BIN", kMixedSize};

// One line of text a chunk, the same every time: every chunk's lines and record
// are alike, whatever chunk the scan has got to.
const std::string kFeedLine =
    "Readable words in an endless feed of text: line after line, 1234 and 5678 again\n";

// A file whose image line changes with every chunk: mostly bytes that are not
// text, one chunk in four a stretch of words, always the same bytes.
void writeMixedFile(const fs::path& path) {
  static const char* const kWords[] = {"readable", "text",   "buried", "in",    "any",
                                       "file",     "GLIMRA", "Record", "hello", "world"};
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  std::string bytes;
  while (bytes.size() < kMixedSize) {
    if (next() % 4 == 0) {
      while (bytes.size() % kChunk < 70) {
        bytes += kWords[next() % std::size(kWords)];
        bytes.push_back(next() % 4 == 0 ? '\x01' : ' ');
      }
    }
    // Codes 128-255 and control codes: never readable.
    do {
      const std::uint32_t r = next();
      bytes.push_back(static_cast<char>(r % 8 == 0 ? r % 32 : 128 + r % 128));
    } while (bytes.size() % kChunk != 0);
  }
  bytes.resize(kMixedSize);
  glimra::testing::writeWhole(path, bytes);
}

// A FIFO that a thread of the test writes kFeedLine into over and over, from the
// moment a reader opens it until the reader closes it or the test ends.
class EndlessFeed {
 public:
  explicit EndlessFeed(const fs::path& fifo) {
    if (::mkfifo(fifo.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + fifo.string());
    writer_ = std::thread([this, fifo] { feed(fifo); });
  }
  ~EndlessFeed() {
    stop_ = true;
    writer_.join();
  }
  EndlessFeed(const EndlessFeed&) = delete;
  EndlessFeed& operator=(const EndlessFeed&) = delete;

  std::uint64_t written() const { return written_; }
  // What the reader has taken at least: all that was written but what the FIFO holds.
  std::uint64_t readAtLeast() const {
    const std::uint64_t written = written_;
    const std::uint64_t held = capacity_;
    return written > held ? written - held : 0;
  }

 private:
  void feed(const fs::path& fifo) {
    // A write after the reader has gone raises SIGPIPE: blocked here and taken back,
    // it fails the write with EPIPE instead of ending the test.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    int fd = -1;
    while (fd < 0 && !stop_) {
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO until a reader
      if (fd < 0) std::this_thread::sleep_for(milliseconds(5));
    }
    if (fd < 0) return;
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    capacity_ = capacity > 0 ? static_cast<std::uint64_t>(capacity) : 1u << 20;
    std::string block;
    for (int i = 0; i < 64; ++i) block += kFeedLine;
    std::size_t at = 0;  // where in block the stream goes on
    while (!stop_) {
      const ssize_t n = ::write(fd, block.data() + at, block.size() - at);
      if (n > 0) {
        written_ += static_cast<std::uint64_t>(n);
        at = (at + static_cast<std::size_t>(n)) % block.size();
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 20);  // short, to see the stop soon
      } else {
        break;  // the reader has gone
      }
    }
    const timespec now{0, 0};
    ::sigtimedwait(&pipe, nullptr, &now);
    ::close(fd);
  }

  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> capacity_{0};
  std::thread writer_;
};

struct RunOptions {
  std::string arguments;  // as typed after "glimra", quoted for the shell
  int columns = 80;
  int rows = 25;
  std::string term = "tmux-256color";
};

// The pane's script: the terminal's modes noted before and after glimra, its pid and
// exit status kept, and whatever glimra left unread in the terminal's input.
std::string paneScript(const std::string& arguments, const std::string& term = "tmux-256color") {
  std::string s = "ulimit -c 0\nstty -g > before\nexport TERM=" + shellQuoted(term) + "\n";
  s += "unset LANG LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE\n";
  s += "trap : INT\n";  // Ctrl-C reaches this shell too; it must live on to look
  s += "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " + shellQuoted(kGlimra) + " " + arguments + "\n";
  s += "echo $? > status\nstty -g > after\n";
  s += "stty -icanon min 0 time 2\ndd bs=256 count=1 of=leftover 2>/dev/null\n";
  s += "echo shell again\n: > done\nexec sleep 60\n";
  return s;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

const Look kBar{15, 4};   // bright white on blue
const Look kText{11, 0};  // yellow on black

// The count of the progress line on the bar row, when the row shows it.
std::optional<std::uint64_t> progressCount(const std::string& bar, const ScanInput& input) {
  // The name, its NUL as a blank, then code 175.
  const std::string head = " " + input.shown + " \xC2\xBB ";
  const std::string tail = " of " + std::to_string(input.size) + " bytes.";
  if (!bar.starts_with(head) || !bar.ends_with(kScanRight)) return std::nullopt;
  std::size_t end = head.size();
  while (end < bar.size() && bar[end] >= '0' && bar[end] <= '9') ++end;
  if (end == head.size() || bar.compare(end, tail.size(), tail) != 0) return std::nullopt;
  return std::stoull(bar.substr(head.size(), end - head.size()));
}

// The bars of the pause and of the stop by Esc; the name's NUL shows as a blank.
std::string pausedBar(const ScanInput& input) { return " " + input.shown + " paused by user."; }
// A pause's bar as it gives where the rows stand: the offset of the newest chunk
// shown, a whole number of chunks into the input; nullopt for another bar.
std::optional<std::uint64_t> pausedRow(const std::string& bar, const ScanInput& input) {
  const std::string head = " " + input.shown + " paused by user; last row at ";
  if (!bar.starts_with(head) || !bar.ends_with(std::string(kAnyKey))) return std::nullopt;
  std::string digits;
  std::size_t at = head.size();
  for (; at < bar.size() && (std::isdigit(static_cast<unsigned char>(bar[at])) || bar[at] == ',');
       ++at) {
    if (bar[at] != ',') digits += bar[at];
  }
  if (digits.empty() || bar[at] != '.') return std::nullopt;
  return std::stoull(digits);
}
std::string stoppedBar(const ScanInput& input) {
  return " " + input.shown + " terminated by user.";
}

// All the process has read so far, from any descriptor (rchar in /proc); nullopt when
// /proc does not tell.
std::optional<std::uint64_t> bytesRead(int pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

class TerminalRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed: no terminal to test in";
  }

  std::unique_ptr<TmuxPane> start(const RunOptions& run) {
    dir_.write("run.sh", paneScript(run.arguments, run.term));
    return std::make_unique<TmuxPane>(run.columns, run.rows, dir_.path(), "run.sh");
  }

  // What a plain run of a feed of its own leaves when Esc comes once the feed's lines
  // fill its screen: the same screen whatever chunk the scan had got to.
  static std::string plainPrintOfStoppedFeed() {
    ScratchDir run;
    EndlessFeed feed(run.path() / "feed");
    std::future<std::string> printed = std::async(std::launch::async, [&] {
      return plainPrint(run.path(), kFeed.typed,
                        "while [ ! -e esc ]; do sleep 0.01; done; printf '\\033'");
    });
    const bool full = waitUntil([&] { return feed.readAtLeast() >= kScreenfulChunks * kChunk; });
    run.write("esc", "");  // always, so that the run ends
    EXPECT_TRUE(full) << "the plain run never read a screenful of the feed";
    return printed.get();
  }

  // -1 when glimra never started.
  int glimraPid() const { return notedPid(dir_); }

  static std::string barRow(const TmuxPane& pane, int row = 24) {
    const PaneRows rows = pane.cells();
    return rows.size() >= static_cast<std::size_t>(row) ? rowText(rows[row - 1]) : "";
  }

  // Waits until the scan shows a count; the count, or nullopt when it never did.
  static std::optional<std::uint64_t> waitForProgress(const TmuxPane& pane,
                                                      const ScanInput& input) {
    std::optional<std::uint64_t> count;
    waitUntil([&] { return (count = progressCount(barRow(pane), input)).has_value(); });
    return count;
  }

  // Waits until the scan shows a count past `past`: it goes on.
  static bool waitForCountPast(const TmuxPane& pane, const ScanInput& input, std::uint64_t past) {
    return waitUntil([&] {
      const std::optional<std::uint64_t> count = progressCount(barRow(pane), input);
      return count && *count > past;
    });
  }

  static bool waitForBar(const TmuxPane& pane, const std::string& left) {
    return waitUntil([&] { return barRow(pane) == bar(left); });
  }

  // Waits for the bar of a pause that says where the rows stand.
  static bool waitForPause(const TmuxPane& pane, const ScanInput& input) {
    return waitUntil([&] { return pausedRow(barRow(pane), input).has_value(); });
  }

  // After glimra has ended: its exit status, and the terminal as the shell had it.
  void expectGivenBack(const TmuxPane& pane, int status) {
    ASSERT_TRUE(waitUntil([&] { return dir_.exists("done"); })) << pane.text();
    EXPECT_EQ(std::atoi(dir_.read("status").c_str()), status);
    EXPECT_FALSE(dir_.read("before").empty());
    EXPECT_EQ(dir_.read("after"), dir_.read("before"));
    EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag}"), "0 1") << "main screen, cursor shown";
    EXPECT_EQ(pane.format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "0 0")
        << "the mouse left reported";
    EXPECT_EQ(dir_.read("leftover"), "") << "bytes left for the shell to read";
    EXPECT_TRUE(waitUntil([&] { return pane.text().find("shell again") != std::string::npos; }))
        << pane.text();
  }

  // The terminal is the program's, so that the comparison afterwards means something.
  static void expectTakenOver(const TmuxPane& pane) {
    EXPECT_EQ(pane.format("#{alternate_on}"), "1");
    // A wheel notch comes as a mouse report, which is no key, and never as arrow keys.
    EXPECT_EQ(pane.format("#{mouse_standard_flag} #{mouse_sgr_flag}"), "1 1");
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
  EXPECT_TRUE(bar.starts_with(kHelpBar)) << bar;
  EXPECT_TRUE(bar.ends_with(kAnyKey)) << bar;
  EXPECT_EQ(columnsNotLike(rows[c.barRow - 1], kBar, 0, 80), "") << "help bar";
  EXPECT_EQ(columnsNotLike(rows[0], kBar, 0, 80), "") << "title row";
  for (std::size_t r = 1; r < 22; ++r) {
    // The help's own characters in the text colours; the rest of the row stays black.
    const std::size_t length = want[r].size();
    EXPECT_EQ(columnsNotLike(rows[r], kText, 0, length), "") << "row " << r + 1;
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
                                           HelpCase{"rows24", 80, 24, 24},
                                           HelpCase{"rows43", 100, 50, 42},
                                           HelpCase{"rows42", 80, 42, 42}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- Keys during the scan ----

TEST_F(TerminalRunTest, CursorAndFunctionKeysNeverStopTheScan) {
  auto pane = start({.arguments = shellQuoted(kZero.typed)});
  ASSERT_TRUE(waitForProgress(*pane, kZero)) << pane->text();
  // Each alone, then all at once as one burst of bytes. (The keys that move
  // through the rows shown hold the scan: they are tried with looking back.)
  const std::vector<std::string> keys = {"Left", "Right", "F1",     "F5",   "F12", "IC",
                                         "DC",   "BTab",  "C-Left", "S-F3", "x",   "Enter"};
  for (const std::string& key : keys) pane->sendKeys(key);
  std::vector<std::string> burst = {"send-keys"};
  burst.insert(burst.end(), keys.begin(), keys.end());
  pane->tmux(burst);
  // A blank after them pauses the scan only once every key before it is read, and
  // only while the scan is still on.
  pane->sendKeys("Space");
  ASSERT_TRUE(waitForPause(*pane, kZero))
      << "no pause after the keys: the scan ended, or stopped, at one of them\n"
      << pane->text();
  pane->sendKeys("x");
  const std::optional<std::uint64_t> resumed = waitForProgress(*pane, kZero);
  ASSERT_TRUE(resumed) << pane->text();
  EXPECT_TRUE(waitForCountPast(*pane, kZero, *resumed)) << "the count stands still\n"
                                                        << pane->text();

  // Alt and a key is Esc and that key: the Esc stops the scan and the x ends the run.
  pane->sendKeys("M-x");
  expectGivenBack(*pane, 0);
}

// Sends the parts' bytes (in hex) with a pause between every two, in one tmux command:
// the server itself waits, so the pauses hold however slow the test's own processes are.
void sendBytesApart(const TmuxPane& pane, const std::vector<std::vector<std::string>>& parts,
                    milliseconds pause) {
  const std::string seconds = std::to_string(static_cast<double>(pause.count()) / 1000);
  std::vector<std::string> command;
  for (const std::vector<std::string>& part : parts) {
    if (!command.empty()) command.insert(command.end(), {";", "run-shell", "-d", seconds, ";"});
    command.insert(command.end(), {"send-keys", "-H"});
    command.insert(command.end(), part.begin(), part.end());
  }
  pane.tmux(command);
}

TEST_F(TerminalRunTest, ArrowKeyOnASlowLinkNeverStopsTheScan) {
  auto pane = start({.arguments = shellQuoted(kZero.typed)});
  ASSERT_TRUE(waitForProgress(*pane, kZero)) << pane->text();
  // ESC, then "[D" 40 ms later, as over a laggy link; then with every byte apart.
  sendBytesApart(*pane, {{"1b"}, {"5b", "44"}}, milliseconds(40));
  sendBytesApart(*pane, {{"1b"}, {"5b"}, {"31", "3b", "35"}, {"43"}}, milliseconds(40));
  // Taken for Esc, the ESC would stop the scan and "[" end the program; the blank
  // pauses only a scan that goes on.
  pane->sendKeys("Space");
  ASSERT_TRUE(waitForPause(*pane, kZero)) << "the slow arrow key stopped the scan\n"
                                          << pane->text();
  pane->sendKeys("x");
  ASSERT_TRUE(waitForProgress(*pane, kZero)) << pane->text();
  // A lone Esc, the last byte sent, still stops it.
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, stoppedBar(kZero))) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

TEST_F(TerminalRunTest, LoneEscStopsTheScan) {
  auto pane = start({.arguments = shellQuoted(kZero.typed)});
  ASSERT_TRUE(waitForProgress(*pane, kZero)) << pane->text();
  const int pid = glimraPid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(holdsOpen(pid, "/dev/zero")) << "the scan reads something else";
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, stoppedBar(kZero))) << pane->text();
  EXPECT_FALSE(holdsOpen(pid, "/dev/zero")) << "the device is still open at the stop";
  pane->sendKeys("Left");
  expectGivenBack(*pane, 0);
}

TEST_F(TerminalRunTest, SpacePausesAndAnyKeyResumes) {
  auto pane = start({.arguments = shellQuoted(kZero.typed)});
  std::optional<std::uint64_t> count = waitForProgress(*pane, kZero);
  ASSERT_TRUE(count) << pane->text();
  const int pid = glimraPid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(bytesRead(pid)) << "/proc does not tell what a process reads";
  for (const char* resume : {"x", "Down", "Space"}) {
    SCOPED_TRACE(std::string("resumed with ") + resume);
    const std::uint64_t before = *count;  // the last count seen before the pause
    pane->sendKeys("Space");
    ASSERT_TRUE(waitForPause(*pane, kZero)) << pane->text();
    const std::optional<std::uint64_t> paused = bytesRead(pid);
    const std::string screen = pane->text();
    // The newest chunk shown: past the last count seen, and read.
    const std::uint64_t row = *pausedRow(barRow(*pane), kZero);
    EXPECT_EQ(row % kChunk, 0u);
    EXPECT_GE(row + kChunk, before);
    EXPECT_LE(row + kChunk, *paused);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(bytesRead(pid), paused) << "read on while paused";
    EXPECT_TRUE(pane->text() == screen) << "the screen changed while paused";

    pane->sendKeys(resume);
    // The progress line again, counting on from where the pause held it.
    count = waitForProgress(*pane, kZero);
    ASSERT_TRUE(count) << pane->text();
    EXPECT_GE(*count, before) << "counted from the start again";
    ASSERT_TRUE(waitForCountPast(*pane, kZero, *count)) << "the scan did not go on\n"
                                                        << pane->text();
  }
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, stoppedBar(kZero))) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

TEST_F(TerminalRunTest, StandardInputAsTheFileLeavesTheKeysToTheTerminal) {
  // cat feed | glimra -, and cat feed | glimra with no name at all: the data on
  // standard input, the keys from the terminal; q stops as Esc does.
  const ScanInput piped{"-", "STDIN", 0};
  for (const auto& [arguments, stop] : {std::pair<std::string, std::string>{"-", "Escape"},
                                        std::pair<std::string, std::string>{"", "q"}}) {
    SCOPED_TRACE("glimra " + arguments);
    // What the run before left.
    for (const char* left : {"feed", "pid", "status", "before", "after", "leftover", "done"}) {
      fs::remove(dir_.path() / left);
    }
    EndlessFeed feed(dir_.path() / "feed");
    std::string script = paneScript(arguments);
    const std::string launch = "sh -c 'echo $$ > pid;";
    ASSERT_NE(script.find(launch), std::string::npos) << script;
    script.insert(script.find(launch), "cat feed | ");
    dir_.write("run.sh", script);
    auto pane = std::make_unique<TmuxPane>(80, 25, dir_.path(), "run.sh");
    std::optional<std::uint64_t> count = waitForProgress(*pane, piped);
    ASSERT_TRUE(count) << pane->text();
    expectTakenOver(*pane);
    pane->sendKeys("Space");
    ASSERT_TRUE(waitForPause(*pane, piped)) << pane->text();
    pane->sendKeys("x");
    ASSERT_TRUE(waitForCountPast(*pane, piped, *count)) << "the scan did not go on\n"
                                                        << pane->text();
    pane->sendKeys(stop);
    ASSERT_TRUE(waitForBar(*pane, stoppedBar(piped))) << pane->text();
    pane->sendKeys("x");
    expectGivenBack(*pane, 0);
  }
}

// ---- The pace ----

// Chunks a second the progress line on row 24 counts over about the window.
double chunksASecond(const TmuxPane& pane, const ScanInput& input, milliseconds window) {
  using Clock = std::chrono::steady_clock;
  const auto count = [&] {
    const PaneRows rows = pane.cells();
    return rows.size() >= 24 ? progressCount(rowText(rows[23]), input) : std::nullopt;
  };
  std::optional<std::uint64_t> first;
  std::optional<std::uint64_t> last;
  waitUntil([&] { return (first = count()).has_value(); });
  const Clock::time_point from = Clock::now();
  std::this_thread::sleep_for(window);
  waitUntil([&] { return (last = count()).has_value(); });
  const Clock::time_point to = Clock::now();
  if (!first || !last || *last < *first) return -1;
  return static_cast<double>(*last - *first) / kChunk /
         std::chrono::duration<double>(to - from).count();
}

TEST_F(TerminalRunTest, PlusMinusAndStarChangeThePace) {
  auto pane = start({.arguments = shellQuoted(kZero.typed) + " --pace=80"});
  ASSERT_TRUE(waitForProgress(*pane, kZero)) << pane->text();
  // Each key, then the rate it gives, within half as much again either way: a key
  // that doubled or halved the pace wrongly, or did nothing, gives twice or half the
  // rate. The window holds 16 chunks or more at every pace.
  const struct {
    const char* key;  // none for the pace given
    double rate;      // chunks a second; 0: full speed, far above every pace here
  } steps[] = {{nullptr, 80}, {"+", 160}, {"-", 80}, {"-", 40}, {"*", 0}, {"-", 1000}, {"+", 2000}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key ? step.key : "--pace=80");
    if (step.key) pane->sendKeys(step.key);
    std::this_thread::sleep_for(milliseconds(150));  // the key taken, the rows drawn
    const double rate = chunksASecond(*pane, kZero, milliseconds(400));
    if (step.rate == 0) {
      EXPECT_GT(rate, 20'000) << pane->text();
    } else {
      EXPECT_GE(rate, step.rate / 1.5) << pane->text();
      EXPECT_LE(rate, step.rate * 1.5) << pane->text();
    }
  }
  // The status row keeps its texts: the progress line and the key hint.
  EXPECT_TRUE(progressCount(barRow(*pane), kZero)) << barRow(*pane);
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, stoppedBar(kZero))) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

// Between paced chunks the screen is brought up to date: at 40 chunks a second
// the count on the status row moves on many times a second, not only once in a
// while. Loosely: a third of the counts is plenty on a loaded machine.
TEST_F(TerminalRunTest, APacedScanIsShownAsItGoes) {
  using Clock = std::chrono::steady_clock;
  auto pane = start({.arguments = shellQuoted(kZero.typed) + " --pace=40"});
  ASSERT_TRUE(waitForProgress(*pane, kZero)) << pane->text();
  std::set<std::uint64_t> counts;
  const Clock::time_point end = Clock::now() + milliseconds(750);
  while (Clock::now() < end) {
    if (const auto count = progressCount(barRow(*pane), kZero)) counts.insert(*count);
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_GE(counts.size(), 10u) << "counts seen in 0.75 s at 40 chunks a second";
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, stoppedBar(kZero))) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

// At one chunk a second, space and Esc act long before the next chunk is due: a
// key ends the wait for the pace's next moment.
TEST_F(TerminalRunTest, SpaceAndEscActAtOnceDuringAPacedScan) {
  using Clock = std::chrono::steady_clock;
  auto pane = start({.arguments = shellQuoted(kZero.typed) + " --pace=1"});
  // Right after a chunk is shown, so that the next is a whole second away.
  const auto afterAChunk = [&] {
    const std::optional<std::uint64_t> count = waitForProgress(*pane, kZero);
    return count && waitForCountPast(*pane, kZero, *count);
  };
  ASSERT_TRUE(afterAChunk()) << pane->text();
  Clock::time_point sent = Clock::now();
  pane->sendKeys("Space");
  ASSERT_TRUE(waitForPause(*pane, kZero)) << pane->text();
  const double toPause = std::chrono::duration<double>(Clock::now() - sent).count();
  pane->sendKeys("x");
  ASSERT_TRUE(afterAChunk()) << pane->text();
  sent = Clock::now();
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, stoppedBar(kZero))) << pane->text();
  const double toStop = std::chrono::duration<double>(Clock::now() - sent).count();
  // At once is the terminal's round trip and the look at the pane; a lone Esc
  // adds its 100 ms. Waiting for the next chunk would be most of a second.
  EXPECT_LT(toPause, 0.5);
  EXPECT_LT(toStop, 0.6);
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

// Keys the scan ignores, typed ahead or in a stream, are taken one a chunk at the
// pace's moments: the screen goes on showing every chunk near its moment (within a
// period and half a second for the terminal), and no stream of keys runs the scan
// faster than its pace. At 4 chunks a second a key that cut a wait short would
// add a chunk of its own, and the stream lasts four periods: a key that started
// the wait again would hold the screen still for as long.
TEST_F(TerminalRunTest, IgnoredKeysNeitherFreezeNorSpeedAPacedScan) {
  using Clock = std::chrono::steady_clock;
  // x, Left, F5 and y as the terminal sends them.
  const std::vector<std::string> x = {"78"}, left = {"1b", "5b", "44"},
                                 f5 = {"1b", "5b", "31", "35", "7e"}, y = {"79"};
  std::vector<std::vector<std::string>> twenty;
  for (int i = 0; i < 5; ++i) twenty.insert(twenty.end(), {x, left, f5, y});
  const struct {
    const char* what;
    int pace;
    std::vector<std::vector<std::string>> keys;
    milliseconds apart;
  } cases[] = {
      {"five keys typed ahead at 4 chunks a second", 4, {x, left, f5, y, x}, milliseconds(0)},
      {"twenty keys in a second at 4 chunks a second", 4, twenty, milliseconds(50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // What the run before left, that the pane's script writes afresh.
    for (const char* stale : {"pid", "before", "status", "after", "leftover", "done"}) {
      fs::remove(dir_.path() / stale);
    }
    auto pane =
        start({.arguments = shellQuoted(kZero.typed) + " --pace=" + std::to_string(c.pace)});
    const std::optional<std::uint64_t> first = waitForProgress(*pane, kZero);
    ASSERT_TRUE(first && waitForCountPast(*pane, kZero, *first)) << pane->text();
    // Right after a chunk is drawn: each key apart, or all as one burst.
    std::vector<std::vector<std::string>> parts;
    for (const auto& key : c.keys) {
      if (parts.empty() || c.apart.count() != 0) parts.emplace_back();
      parts.back().insert(parts.back().end(), key.begin(), key.end());
    }
    std::future<void> typed =
        std::async(std::launch::async, [&] { sendBytesApart(*pane, parts, c.apart); });
    // Each count the progress row shows, and when it was first seen.
    std::vector<std::pair<std::uint64_t, Clock::time_point>> seen;
    const Clock::time_point from = Clock::now();
    const milliseconds window(1500);
    const milliseconds period(1000 / c.pace);
    const milliseconds stillest = period + milliseconds(500);
    while (Clock::now() < from + window) {
      const std::optional<std::uint64_t> count = progressCount(barRow(*pane), kZero);
      if (count && (seen.empty() || *count != seen.back().first)) {
        seen.emplace_back(*count, Clock::now());
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    typed.get();
    ASSERT_GE(seen.size(), 2u) << pane->text();
    Clock::time_point last = from;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      SCOPED_TRACE("count " + std::to_string(seen[i].first));
      if (i > 0) {
        EXPECT_EQ(seen[i].first, seen[i - 1].first + kChunk) << "a chunk never shown";
      }
      EXPECT_LE(seen[i].second - last, stillest) << "the screen stood still";
      last = seen[i].second;
    }
    EXPECT_LE(Clock::now() - last, stillest + period) << "the screen stood still at the end";
    // The chunks the window holds at the pace, and one for the chunk it began in.
    const std::uint64_t chunks = (seen.back().first - seen.front().first) / kChunk;
    EXPECT_LE(chunks, static_cast<std::uint64_t>(c.pace * window.count() / 1000 + 1));
    pane->sendKeys("Escape");
    ASSERT_TRUE(waitForBar(*pane, stoppedBar(kZero))) << pane->text();
    pane->sendKeys("x");
    expectGivenBack(*pane, 0);
  }
}

// ---- What a shell and a script see ----

TEST_F(TerminalRunTest, AFailureEndsWithStatusOneAndItsReasonOnceTheTerminalIsBack) {
  auto pane = start({.arguments = "nosuch.bin 2>err"});
  ASSERT_TRUE(waitForBar(*pane, " GLIMRAing:  NOSUCH.BIN")) << pane->text();
  EXPECT_EQ(dir_.read("err"), "") << "reported while the terminal was the program's";
  pane->sendKeys("x");
  expectGivenBack(*pane, 1);
  EXPECT_EQ(dir_.read("err"),
            "glimra: nosuch.bin: No such file or directory (Error Encountered.  Please Check "
            "Drive/Path/File.)\n");
}

// The flags print and exit: no key is sent, the terminal is never taken, and what
// they print stays in the pane for the shell's next line to follow.
TEST_F(TerminalRunTest, TheFlagsPrintTheHelpOrTheVersionAndLeaveItInThePane) {
  // The help text, then the options and the keys that the help screen leaves out.
  const std::string helpMiddle =
      "               the [SPACE] bar.  Stop GLIMRA with the [ESC] key.\n\n";
  const std::string helpEnd =
      "               [+] doubles the pace, [-] halves it (at full speed [-] gives\n"
      "               1000 chunks a second), and [*] returns to full speed.  The\n"
      "               pace is not shown; when it waits for the next chunk, these\n"
      "               keys act at once.\n"
      "               [PgUp], [Up] and [B] hold the scan and show the rows before\n";
  const std::string helpLast =
      "               [Enter] or any other key goes on, [ESC] or [Q] stops.\n"
      "               [G] asks for an offset to go to, as --skip reads it.\n"
      "               Held or at a stop, [Shift+N] or [P] shows the match before,\n"
      "               and [N] goes on to the next.\n"
      "shell again";
  for (const char* flag : {"--help", "-h", "--version", "-V"}) {
    SCOPED_TRACE(flag);
    for (const char* file : {"done", "status", "pid", "after"}) fs::remove(dir_.path() / file);
    auto pane = start({.arguments = flag, .rows = 72});
    expectGivenBack(*pane, 0);
    const std::string text = pane->text();
    if (flag[1] == 'h' || flag[2] == 'h') {
      EXPECT_NE(text.find("   Function:   GLIMRA (GlimRaker) finds readable ASCII text buried in "
                          "any file\n"),
                std::string::npos)
          << text;
      EXPECT_NE(text.find(helpMiddle), std::string::npos) << text;
      EXPECT_NE(text.find(helpEnd), std::string::npos) << text;
      EXPECT_NE(text.find(helpLast), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("glimra 1.2\nshell again"), std::string::npos) << text;
    }
  }
}

TEST_F(TerminalRunTest, ShellPathsAndNamesWithBlanksAreScanned) {
  fs::create_directory(dir_.path() / "sub");
  dir_.write("sub/file.txt", "words below the working directory");
  dir_.write("My File.txt", "words in a name with a blank");
  const struct {
    std::string arguments;
    std::string shown;  // as the completion bar names it
  } cases[] = {
      {"sub/file.txt /w", "SUB\\FILE.TXT"},
      {shellQuoted("My File.txt"), "MYFILE.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    for (const char* file : {"done", "status", "pid", "after"}) fs::remove(dir_.path() / file);
    auto pane = start({.arguments = c.arguments});
    ASSERT_TRUE(waitForBar(*pane, " Reached end of: " + c.shown + " ")) << pane->text();
    pane->sendKeys("x");
    expectGivenBack(*pane, 0);
  }
  EXPECT_EQ(dir_.read("sub/FILE.GL").substr(0, 33), "words below the working directory");
}

// A 27-character name and a file of 10^12 bytes: after a pause the progress line
// and the key hint cannot share the row, so the line stands alone and the scan goes on.
// At a match the scan stops with the match lit, in the colour profile and /M
// alike: its cells in the image line and in the text line (where they are
// readable) stand out from the rest of their rows, and are as the rest again
// once a key lets the scan go on. Esc at a stop ends the run.
class FoundStop : public TerminalRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FoundStop, LightsTheMatchUntilTheNextKey) {
  std::string bytes(400, '\x01');
  bytes.replace(100, 9, "pass-word");  // rows 5 and 6, columns 21 to 29
  bytes.replace(300, 9, "pass-word");  // rows 9 and 10, columns 61 to 69
  dir_.write("f.bin", bytes);
  auto pane = start({.arguments = std::string("f.bin --find=pass-word") + GetParam()});
  const std::string right = "[Any key]=Next  [ESC]=Quit ";
  // Whether a cell looks as the row's first does: reverse and bold alike.
  const auto plain = [&](const PaneRows& rows, int row, int column) {
    const PaneCell& first = rows[static_cast<std::size_t>(row - 1)][0];
    const PaneCell& cell =
        rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    return cell.reverse == first.reverse && cell.bold == first.bold;
  };
  // The cells of a match at column from on: all lit in the image line, and in
  // the text line all but the hyphen's; those around it not.
  const auto expectLit = [&](const PaneRows& rows, int row, int from, bool lit) {
    for (int column = from - 1; column <= from + 9; ++column) {
      const bool inside = lit && column >= from && column < from + 9;
      EXPECT_EQ(plain(rows, row, column), !inside) << "image line " << row << ":" << column;
      EXPECT_EQ(plain(rows, row + 1, column), !inside || column == from + 4)
          << "text line " << row + 1 << ":" << column;
    }
  };
  ASSERT_TRUE(waitUntil([&] {
    return barRow(*pane) == bar(" Found \"pass-word\" at 100.", right);
  })) << pane->text();
  expectLit(pane->cells(), 5, 21, true);
  pane->sendKeys("x");
  ASSERT_TRUE(waitUntil([&] {
    return barRow(*pane) == bar(" Found \"pass-word\" at 300.", right);
  })) << pane->text();
  const PaneRows rows = pane->cells();
  expectLit(rows, 5, 21, false);
  expectLit(rows, 9, 61, true);
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, " F.BIN terminated by user.")) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, FoundStop, ::testing::Values("", " /M"), [](const auto& test) {
  return std::string(*test.param ? "mono" : "colour");
});

// An expression's match and a wide text's, each across a chunk boundary, are
// lit cell by cell where they stand, though the search finds them chunks later;
// the bar names each pattern.
TEST_F(TerminalRunTest, ExpressionAndWideMatchesAreLitCellByCell) {
  std::string bytes(400, '\x01');
  bytes.replace(76, 9, "pass-word");                                    // rows 3 to 6
  bytes.replace(236, 16, std::string("p\0a\0s\0s\0w\0o\0r\0d\0", 16));  // rows 7 to 10
  dir_.write("f.bin", bytes);
  auto pane = start({.arguments = "f.bin -e 'pass-?w[a-z]+d' --find=password --wide"});
  const std::string right = "[Any key]=Next  [ESC]=Quit ";
  // The columns of a row that stand out from a cell of it that is not lit:
  // its first where the match ends the row, its last where the match begins it.
  const auto litColumns = [](const PaneRows& rows, int row, int plain = 1) {
    std::vector<int> lit;
    const auto& cells = rows[static_cast<std::size_t>(row - 1)];
    const PaneCell& reference = cells[static_cast<std::size_t>(plain - 1)];
    for (int column = 1; column <= 80; ++column) {
      const PaneCell& cell = cells[static_cast<std::size_t>(column - 1)];
      if (cell.reverse != reference.reverse || cell.bold != reference.bold) lit.push_back(column);
    }
    return lit;
  };
  const auto range = [](int from, int to) {
    std::vector<int> columns;
    for (int c = from; c <= to; ++c) columns.push_back(c);
    return columns;
  };
  ASSERT_TRUE(waitUntil([&] {
    return barRow(*pane) == bar(" Found /pass-?w[a-z]+d/ at 76.", right);
  })) << pane->text();
  PaneRows rows = pane->cells();
  EXPECT_EQ(litColumns(rows, 3), range(77, 80));
  EXPECT_EQ(litColumns(rows, 4), range(77, 80));
  EXPECT_EQ(litColumns(rows, 5, 80), range(1, 5));
  EXPECT_EQ(litColumns(rows, 6, 80), range(2, 5));  // not the hyphen's
  EXPECT_TRUE(litColumns(rows, 7).empty());
  pane->sendKeys("x");
  ASSERT_TRUE(waitUntil([&] { return barRow(*pane) == bar(" Found \"password\" at 236.", right); }))
      << pane->text();
  rows = pane->cells();
  EXPECT_TRUE(litColumns(rows, 3).empty());
  EXPECT_EQ(litColumns(rows, 7), range(77, 80));
  EXPECT_EQ(litColumns(rows, 8), (std::vector<int>{77, 79}));  // the letters, not the zeros
  EXPECT_EQ(litColumns(rows, 9, 80), range(1, 12));
  EXPECT_EQ(litColumns(rows, 10, 80), (std::vector<int>{1, 3, 5, 7, 9, 11}));
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, " F.BIN terminated by user.")) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

TEST_F(TerminalRunTest, AResumeWhoseBarWouldNotFitGoesOn) {
  const std::string name = "abcdefghijklmnopqrstuvw.bin";
  ASSERT_EQ(name.size(), 27u);
  { std::ofstream(dir_.path() / name); }
  fs::resize_file(dir_.path() / name, 1'000'000'000'000);  // sparse
  const ScanInput huge{name, "ABCDEFGHIJKLMNOPQRSTUVW.BIN", 1'000'000'000'000};
  const std::string head = " " + huge.shown + " \xC2\xBB ";
  const std::string tail = " of 1000000000000 bytes.";
  std::unique_ptr<TmuxPane> pane;
  // The count on the bar row and whether the row holds nothing after the progress line.
  const auto look = [&](bool& alone) -> std::optional<std::uint64_t> {
    const std::string bar = barRow(*pane);
    if (!bar.starts_with(head)) return std::nullopt;
    std::size_t end = head.size();
    while (end < bar.size() && bar[end] >= '0' && bar[end] <= '9') ++end;
    if (end == head.size() || bar.compare(end, tail.size(), tail) != 0) return std::nullopt;
    alone = bar.find_first_not_of(' ', end + tail.size()) == std::string::npos;
    return std::stoull(bar.substr(head.size(), end - head.size()));
  };
  pane = start({.arguments = shellQuoted(name)});
  bool alone = false;
  std::optional<std::uint64_t> count;
  ASSERT_TRUE(waitUntil([&] { return (count = look(alone)).has_value(); })) << pane->text();
  for (int pause = 0; pause < 2; ++pause) {
    pane->sendKeys("Space");
    ASSERT_TRUE(waitForBar(*pane, pausedBar(huge))) << pane->text();
    pane->sendKeys("x");
    const std::uint64_t before = *count;
    ASSERT_TRUE(waitUntil([&] {
      count = look(alone);
      return count && *count > before;
    })) << "the scan did not go on\n"
        << pane->text();
    EXPECT_TRUE(alone) << barRow(*pane);
  }
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, stoppedBar(huge))) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

// ---- Terminals that the terminfo database lacks ----

// Terminals that speak xterm's language are often missing from the database of the
// machine a user logs in to: they are driven as xterm-256color, and it is said once.
TEST_F(TerminalRunTest, AnXtermCompatibleTermMissingFromTheDatabaseIsDrivenAsXterm) {
  dir_.write("t.txt", "words on a terminal the database does not know");
  const bool known = std::system("infocmp xterm-kitty >/dev/null 2>&1") == 0;
  auto pane = start({.arguments = "t.txt 2>err", .term = "xterm-kitty"});
  // xterm clears with the background colour: the bar's blanks may come as erased cells.
  const std::string left = " Reached end of: T.TXT";
  ASSERT_TRUE(waitUntil([&] {
    const std::string bar = barRow(*pane);
    return bar.starts_with(left) && bar.find("[Press any key]") == 64;
  })) << pane->text();
  expectTakenOver(*pane);
  const PaneRows rows = pane->cells();
  EXPECT_EQ(columnsNotLike(rows[23], kBar, 0, left.size()), "") << "the bar in its colours";
  if (!known) {
    EXPECT_EQ(dir_.read("err"),
              "glimra: TERM=xterm-kitty is not in the terminfo database; the terminal is driven "
              "as xterm-256color\n");
  }
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

// ---- Terminals one row short of the screen ----

struct ShortCase {
  const char* name;
  int rows;    // of the terminal, 80 columns
  int barRow;  // the status row: the last row but one of the 25- or 43-row screen
};
void PrintTo(const ShortCase& c, std::ostream* out) { *out << c.name; }

class OneRowShort : public TerminalRunTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(OneRowShort, ShowsTheFrameAndScans) {
  const ShortCase& c = GetParam();
  auto pane = start({.arguments = shellQuoted(kZero.typed), .rows = c.rows});
  std::optional<std::uint64_t> count;
  ASSERT_TRUE(waitUntil([&] {
    return (count = progressCount(barRow(*pane, c.barRow), kZero)).has_value();
  })) << pane->text();
  const PaneRows rows = pane->cells();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows));
  EXPECT_TRUE(rowText(rows[0]).starts_with(" GLIMRA.EXE ver 1.2")) << pane->text();
  EXPECT_EQ(columnsNotLike(rows[0], kBar, 0, 80), "") << "title row";
  EXPECT_EQ(columnsNotLike(rows[c.barRow - 1], kBar, 0, 80), "") << "status row";
  EXPECT_TRUE(waitUntil([&] {
    const std::optional<std::uint64_t> later = progressCount(barRow(*pane, c.barRow), kZero);
    return later && *later > *count;
  })) << "the count stands still\n"
      << pane->text();
  expectTakenOver(*pane);

  pane->sendKeys("Escape");
  ASSERT_TRUE(waitUntil([&] { return barRow(*pane, c.barRow) == bar(stoppedBar(kZero)); }))
      << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OneRowShort,
                         ::testing::Values(ShortCase{"rows24", 24, 24},
                                           ShortCase{"rows42", 42, 42}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- A terminal that cannot be drawn on ----

// Nothing is drawn, but the keys work as on any terminal: read unbuffered and
// unechoed, space pauses, Esc stops, the ending waits for a key; the final screen
// is printed, and the terminal's modes are given back.
TEST_F(TerminalRunTest, OnADumbTerminalTheKeysWorkAndTheFinalScreenIsPrinted) {
  auto pane = start({.arguments = shellQuoted(kZero.typed), .term = "dumb"});
  const std::string notice =
      "glimra: this terminal (TERM=dumb) cannot show the screen; the final screen is printed "
      "when the program ends";
  // The notice is wider than the pane: read it with its lines joined.
  const auto joinedText = [&] { return pane->tmux({"capture-pane", "-p", "-J", "-S", "-"}); };
  ASSERT_TRUE(waitUntil([&] { return joinedText().find(notice) != std::string::npos; }))
      << pane->text();
  const int pid = glimraPid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(bytesRead(pid)) << "/proc does not tell what a process reads";
  const termios modes = pane->terminalModes();
  EXPECT_FALSE(modes.c_lflag & ICANON);
  EXPECT_FALSE(modes.c_lflag & ECHO);
  EXPECT_TRUE(modes.c_lflag & ISIG) << "Ctrl-C must still interrupt";
  EXPECT_FALSE(modes.c_iflag & IXON) << "Ctrl-S would stop the output";

  const auto readsOn = [&] {
    const std::optional<std::uint64_t> before = bytesRead(pid);
    std::this_thread::sleep_for(milliseconds(100));
    return bytesRead(pid) != before;
  };
  ASSERT_TRUE(waitUntil(readsOn)) << "the scan does not read";
  // Each wait for a key is said, with the bar's text, since nothing shows it.
  // The pause gives where the rows stand, which the test cannot know beforehand.
  const std::string pauseSaid =
      "glimra: " + pausedBar(kZero).substr(1, pausedBar(kZero).size() - 2) + "; last row at ";
  const std::string endSaid = "glimra: " + stoppedBar(kZero).substr(1) + " [Press any key]\n";
  EXPECT_EQ(joinedText().find("[Press any key]"), std::string::npos) << "said before any wait";
  pane->sendKeys("Space");
  ASSERT_TRUE(waitUntil([&] { return !readsOn(); })) << "the scan did not pause";
  ASSERT_TRUE(waitUntil([&] { return joinedText().find(pauseSaid) != std::string::npos; }))
      << joinedText();
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(readsOn()) << "read on while paused";
  pane->sendKeys("x");
  ASSERT_TRUE(waitUntil(readsOn)) << "the scan did not resume";

  pane->sendKeys("Escape");
  ASSERT_TRUE(waitUntil([&] { return !holdsOpen(pid, "/dev/zero"); })) << "Esc did not stop it";
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(dir_.exists("done")) << "the ending did not wait for a key";
  ASSERT_TRUE(waitUntil([&] { return joinedText().find(endSaid) != std::string::npos; }))
      << joinedText();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
  const std::string printed = joinedText();
  EXPECT_EQ(printed.find(pauseSaid), printed.rfind(pauseSaid)) << "the pause said more than once";
  EXPECT_EQ(printed.find(endSaid), printed.rfind(endSaid)) << "the ending said more than once";
  EXPECT_NE(printed.find(stoppedBar(kZero)), std::string::npos) << printed;
  EXPECT_EQ(printed.find(notice), printed.rfind(notice)) << "said more than once";
}

// On a terminal that cannot be drawn on, a stop at a match is said on standard
// error with its bar, as every wait is; the count follows the final screen on
// standard error, and the list is not printed on the terminal.
TEST_F(TerminalRunTest, OnADumbTerminalAStopIsSaidAndTheMatchesAreCountedNotListed) {
  std::string bytes(400, '\x01');
  bytes.replace(100, 6, "needle");
  bytes.replace(300, 6, "needle");
  dir_.write("f.bin", bytes);
  auto pane = start({.arguments = "f.bin --find=needle", .term = "dumb"});
  const auto joinedText = [&] { return pane->tmux({"capture-pane", "-p", "-J", "-S", "-"}); };
  const std::string stopSaid = "glimra: Found \"needle\" at 100. [Any key]=Next [ESC]=Quit\n";
  ASSERT_TRUE(waitUntil([&] { return joinedText().find(stopSaid) != std::string::npos; }))
      << joinedText();
  pane->sendKeys("x");
  ASSERT_TRUE(waitUntil([&] {
    return joinedText().find("glimra: Found \"needle\" at 300.") != std::string::npos;
  })) << joinedText();
  pane->sendKeys("x");
  ASSERT_TRUE(waitUntil([&] { return joinedText().find("[Press any key]") != std::string::npos; }))
      << joinedText();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
  const std::string printed = joinedText();
  EXPECT_NE(printed.find("Reached end of: F.BIN"), std::string::npos) << printed;
  EXPECT_NE(printed.find("glimra: 2 matches\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("100: needle"), std::string::npos) << printed;
}

TEST_F(TerminalRunTest, OnADumbTerminalCtrlCGivesTheModesBack) {
  auto pane = start({.arguments = shellQuoted(kZero.typed), .term = "dumb"});
  ASSERT_TRUE(waitUntil([&] {
    return pane->text().find("glimra: this terminal") != std::string::npos;
  })) << pane->text();
  ASSERT_TRUE(waitUntil([&] { return !(pane->terminalModes().c_lflag & ICANON); }))
      << "the keys are not read unbuffered";
  pane->sendKeys("C-c");
  expectGivenBack(*pane, 128 + SIGINT);
}

// ---- Resizes during the scan ----

TEST_F(TerminalRunTest, ShrunkMidScanShowsTheNoticeAndGrownBackTheScan) {
  const std::vector<std::string> finalScreen = screenLines(plainPrintOfStoppedFeed());
  ASSERT_EQ(finalScreen.size(), 24u) << joined(finalScreen);
  // The rows between the bars scrolled full of the feed's text and image lines.
  ASSERT_TRUE(finalScreen[2].starts_with(kFeedLine.substr(0, 79))) << joined(finalScreen);
  EndlessFeed feed(dir_.path() / "feed");
  auto pane = start({.arguments = kFeed.typed});
  ASSERT_TRUE(waitForProgress(*pane, kFeed)) << pane->text();

  struct Step {
    int columns;
    int rows;
  };
  for (const Step step : {Step{60, 20}, Step{80, 23}, Step{79, 25}}) {
    SCOPED_TRACE(std::to_string(step.columns) + " x " + std::to_string(step.rows));
    pane->resize(step.columns, step.rows);
    const std::string notice =
        "this one is " + std::to_string(step.columns) + " x " + std::to_string(step.rows) + ".";
    ASSERT_TRUE(waitUntil([&] { return pane->text().find(notice) != std::string::npos; }))
        << pane->text();
    EXPECT_EQ(pane->text().find("GLIMRA.EXE"), std::string::npos) << pane->text();
    // Hidden, the scan still reads on: it takes more than had been written so far.
    const std::uint64_t sent = feed.written();
    EXPECT_TRUE(waitUntil([&] { return feed.readAtLeast() > sent; })) << "the scan stood still";
  }

  pane->resize(80, 25);
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<std::string> lines = screenLines(pane->text());
    return !lines.empty() && lines.front().starts_with(" GLIMRA.EXE ver 1.2") &&
           progressCount(barRow(*pane), kFeed);
  })) << pane->text();
  // Its screen full of the feed's lines, whichever chunk it stops at.
  ASSERT_TRUE(waitUntil([&] { return feed.readAtLeast() >= kScreenfulChunks * kChunk; }));
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, stoppedBar(kFeed))) << pane->text();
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

class SignalDuringRun : public TerminalRunTest, public ::testing::WithParamInterface<SignalCase> {
 protected:
  // The start of the output of a /W scan of the feed, that many records long: the
  // first chunk's record, then the one that every later chunk gives alike.
  std::string feedOutput(std::size_t records) {
    ScratchDir run;
    std::string lines;
    for (int i = 0; i < 4; ++i) lines += kFeedLine;
    run.write("lines", lines);
    plainPrint(run.path(), "lines /w");
    const std::string few = run.read("LINES.GL");
    EXPECT_EQ(few.size(), 4 * kRecord) << "a record for each line of the feed";
    if (few.size() != 4 * kRecord) return {};
    const std::string later = few.substr(kRecord, kRecord);
    EXPECT_EQ(few.substr(2 * kRecord), later + later) << "the later lines' records differ";
    std::string out = few.substr(0, kRecord);
    while (out.size() < records * kRecord) out += later;
    return out.substr(0, records * kRecord);
  }
};

TEST_P(SignalDuringRun, TerminalGivenBackAndOutputHoldsWholeRecords) {
  const SignalCase& c = GetParam();
  // Mid-scan the endless feed, so that the scan is on whenever the signal comes; at
  // the ending a small file, scanned at once.
  const bool ending = c.when == When::ending;
  const ScanInput& input = ending ? kMixed : kFeed;
  const std::string outputName = ending ? "MIXED.GL" : "FEED.GL";
  std::unique_ptr<EndlessFeed> feed;
  if (ending) {
    writeMixedFile(dir_.path() / kMixed.typed);
  } else {
    feed = std::make_unique<EndlessFeed>(dir_.path() / kFeed.typed);
  }

  auto pane = start({.arguments = input.typed + " /w"});
  const int pid = glimraPid();
  ASSERT_GT(pid, 0);
  if (ending) {
    ASSERT_TRUE(waitForBar(*pane, " Reached end of: " + input.shown)) << pane->text();
    EXPECT_TRUE(screenLines(pane->text()).at(22).starts_with(" Wrote file: " + outputName))
        << pane->text();
  } else {
    ASSERT_TRUE(waitForProgress(*pane, input)) << pane->text();
    // Records are being written.
    std::uintmax_t size = 0;
    ASSERT_TRUE(waitUntil([&] { return (size = sizeOf(dir_.path() / outputName)) > 0; }));
    ASSERT_TRUE(waitUntil([&] { return sizeOf(dir_.path() / outputName) > size; }))
        << "the output does not grow";
  }
  if (c.when == When::paused) {
    pane->sendKeys("Space");
    ASSERT_TRUE(waitForPause(*pane, input)) << pane->text();
  }
  expectTakenOver(*pane);
  if (c.typed) {
    pane->sendKeys("C-c");
  } else {
    ASSERT_EQ(::kill(pid, c.signal), 0);
  }
  expectGivenBack(*pane, 128 + c.signal);

  const std::string written = dir_.read(outputName);
  EXPECT_GT(written.size(), 0u);
  EXPECT_EQ(written.size() % kRecord, 0u) << written.size() << " bytes";
  for (std::size_t at = kRecord - 2; at < written.size(); at += kRecord) {
    ASSERT_EQ(written.compare(at, 2, "\r\n"), 0) << "record " << at / kRecord + 1;
  }
  if (ending) {
    // The output of a whole run, made apart.
    ScratchDir wholeRun;
    writeMixedFile(wholeRun.path() / kMixed.typed);
    plainPrint(wholeRun.path(), kMixed.typed + " /w");
    const std::string full = wholeRun.read(outputName);
    ASSERT_GT(full.size(), 0u);
    EXPECT_EQ(written.size(), full.size()) << "written to the end before the signal came";
    EXPECT_TRUE(written == full) << "not the whole run's output";
  } else {
    const std::size_t records = written.size() / kRecord;
    EXPECT_TRUE(written.substr(0, records * kRecord) == feedOutput(records))
        << "not the start of the feed's output";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalDuringRun,
    ::testing::Values(SignalCase{"sigterm_scanning", SIGTERM, false, When::scanning},
                      SignalCase{"sighup_scanning", SIGHUP, false, When::scanning},
                      SignalCase{"ctrl_c_scanning", SIGINT, true, When::scanning},
                      SignalCase{"sigterm_paused", SIGTERM, false, When::paused},
                      SignalCase{"sigterm_at_ending", SIGTERM, false, When::ending}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Every other signal that ends the process ----

struct EndingSignal {
  const char* name;
  int signal;
};
void PrintTo(const EndingSignal& c, std::ostream* out) { *out << c.name; }

class EndingSignalDuringScan : public TerminalRunTest,
                               public ::testing::WithParamInterface<EndingSignal> {};

TEST_P(EndingSignalDuringScan, GivesTheTerminalBackAndEndsTheProcessAsThatSignal) {
  const EndingSignal& c = GetParam();
  auto pane = start({.arguments = shellQuoted(kZero.typed)});
  ASSERT_TRUE(waitForProgress(*pane, kZero)) << pane->text();
  const int pid = glimraPid();
  ASSERT_GT(pid, 0);
  expectTakenOver(*pane);
  ASSERT_EQ(::kill(pid, c.signal), 0);
  expectGivenBack(*pane, 128 + c.signal);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignalDuringScan,
    ::testing::Values(EndingSignal{"sigusr1", SIGUSR1}, EndingSignal{"sigusr2", SIGUSR2},
                      EndingSignal{"sigalrm", SIGALRM}, EndingSignal{"sigvtalrm", SIGVTALRM},
                      EndingSignal{"sigprof", SIGPROF}, EndingSignal{"sigxcpu", SIGXCPU},
                      EndingSignal{"sigpipe", SIGPIPE},
                      EndingSignal{"sigrtmin_plus_2", SIGRTMIN + 2},
                      EndingSignal{"sigrtmax", SIGRTMAX}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Looking back ----

// The offsets of a held bar: where the scan stands, and its first and last rows'.
struct Held {
  std::uint64_t at, first, last;
};
std::optional<Held> heldOffsets(const std::string& bar) {
  const std::string right = "[Esc]=Quit  [Enter]=Go on ";
  Held h{};
  std::istringstream in(bar);
  std::string held, atWord;
  if (!bar.ends_with(right) || !(in >> held >> atWord) || held != "Held") return std::nullopt;
  std::string rest;
  std::getline(in, rest);
  std::erase(rest, ',');
  if (std::sscanf(rest.c_str(), " %lu; rows %lu-%lu.", &h.at, &h.first, &h.last) != 3) {
    return std::nullopt;
  }
  return h;
}

// During the scan a key that moves through the rows holds it where it stands,
// whatever keys were typed before it and whatever the terminal says meanwhile;
// Enter goes on, and Esc while held ends the run as Esc during the scan does.
TEST_F(TerminalRunTest, MovingKeysHoldTheScanUntilEnterAndEscEndsIt) {
  auto pane = start({.arguments = shellQuoted(kZero.typed)});
  ASSERT_TRUE(waitForProgress(*pane, kZero)) << pane->text();
  // Keys the scan ignores typed ahead of PgUp, and a cursor report and a status
  // answer from the terminal after it, as when the terminal answers late.
  pane->tmux({"send-keys", "Left", "F5", "PPage"});
  sendBytesApart(*pane, {{"1b", "5b", "31", "32", "3b", "35", "52"}, {"1b", "5b", "30", "6e"}},
                 milliseconds(20));
  std::optional<Held> held;
  ASSERT_TRUE(waitUntil([&] { return (held = heldOffsets(barRow(*pane))).has_value(); }))
      << pane->text();
  EXPECT_EQ(held->at % kChunk, 0u);
  EXPECT_EQ(held->last + kChunk + 10 * kChunk, held->at) << "a screen back from the latest";
  EXPECT_EQ(held->first + 10 * kChunk, held->last);
  // Held: nothing more is read while it stands.
  const std::optional<std::uint64_t> before = bytesRead(glimraPid());
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(bytesRead(glimraPid()), before) << "the scan read on while held";
  EXPECT_TRUE(heldOffsets(barRow(*pane))) << "a report from the terminal went on\n" << pane->text();

  pane->sendKeys("Enter");
  ASSERT_TRUE(waitForCountPast(*pane, kZero, held->at)) << pane->text();
  pane->sendKeys("Up");
  ASSERT_TRUE(waitUntil([&] { return heldOffsets(barRow(*pane)).has_value(); })) << pane->text();
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, stoppedBar(kZero))) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

// A file of 400 chunks whose every row differs, "pass-word" at 16,010 (chunk 200).
void writeLookFile(const fs::path& path) {
  std::string bytes(400 * kChunk, '\0');
  std::uint32_t x = 12345;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    x = x * 1103515245 + 12345;
    // One chunk in three text, so that the text lines differ too.
    bytes[at] = (at / kChunk) % 3 == 0 ? static_cast<char>('a' + (x >> 16) % 26)
                                       : static_cast<char>(x >> 16);
  }
  bytes.replace(16010, 9, "pass-word");
  std::ofstream(path, std::ios::binary) << bytes;
}

// An offset as the bars give it: "16,010".
std::string grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

bool sameCells(const PaneCell& a, const PaneCell& b) {
  return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
         a.reverse == b.reverse;
}

// The rows between the title and the status row, cell by cell: glyphs, colours, lights.
PaneRows regionRows(const TmuxPane& pane, int statusRow) {
  PaneRows rows = pane.cells();
  rows.resize(static_cast<std::size_t>(statusRow - 1));
  rows.erase(rows.begin());
  return rows;
}

// The first row where two regions differ, or -1.
int firstDifference(const PaneRows& a, const PaneRows& b) {
  for (std::size_t r = 0; r < std::max(a.size(), b.size()); ++r) {
    if (r >= a.size() || r >= b.size() || a[r].size() != b[r].size()) return static_cast<int>(r);
    for (std::size_t c = 0; c < a[r].size(); ++c) {
      if (!sameCells(a[r][c], b[r][c])) return static_cast<int>(r);
    }
  }
  return -1;
}

struct LookCase {
  const char* name;
  int rows;            // of the terminal
  const char* option;  // the display profile
  int statusRow;
  std::uint64_t page;  // the chunks whole on a screen: PgUp's step
  std::uint64_t back;  // the first row's chunk, counted back from the latest shown
};
void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class LookingBack : public TerminalRunTest, public ::testing::WithParamInterface<LookCase> {};

// From a stop: back a screen, to the end again, two chunks on by Down (each read
// and held), back a chunk, to the start and a screen on, and then on to the end
// of the file. Every screen put again is the screen first drawn, cell by cell,
// the stop's lights included, and the records are those of a run never held.
TEST_P(LookingBack, PutsTheRowsAgainAsFirstDrawnAndStepsOnAChunkAtATime) {
  const LookCase& c = GetParam();
  writeLookFile(dir_.path() / "f.bin");
  const std::string arguments = std::string("f.bin /W --find=pass-word") + c.option;
  auto pane = start({.arguments = arguments, .rows = c.rows});
  const auto heldBar = [&](std::uint64_t latest, std::uint64_t view) {
    const std::uint64_t top = view > c.back ? view - c.back : 0;
    return bar(" Held at " + grouped((latest + 1) * kChunk) + "; rows " + grouped(top * kChunk) +
                   "-" + grouped(view * kChunk) + ".",
               "[Esc]=Quit  [Enter]=Go on ");
  };
  const auto waitBar = [&](const std::string& wanted) {
    return waitUntil([&] { return barRow(*pane, c.statusRow) == wanted; });
  };
  ASSERT_TRUE(waitBar(bar(" Found \"pass-word\" at 16,010.", "[Any key]=Next  [ESC]=Quit ")))
      << pane->text();
  const PaneRows atStop = regionRows(*pane, c.statusRow);

  pane->sendKeys("PPage");
  ASSERT_TRUE(waitBar(heldBar(200, 200 - c.page))) << pane->text();
  EXPECT_NE(firstDifference(regionRows(*pane, c.statusRow), atStop), -1);
  pane->sendKeys("End");
  ASSERT_TRUE(waitBar(heldBar(200, 200))) << pane->text();
  EXPECT_EQ(firstDifference(regionRows(*pane, c.statusRow), atStop), -1) << pane->text();

  pane->sendKeys("Down");  // on the newest chunk: one more is read
  ASSERT_TRUE(waitBar(heldBar(201, 201))) << pane->text();
  const PaneRows stepped = regionRows(*pane, c.statusRow);
  EXPECT_NE(firstDifference(stepped, atStop), -1);
  pane->sendKeys("Down");
  ASSERT_TRUE(waitBar(heldBar(202, 202))) << pane->text();
  pane->sendKeys("Up");
  ASSERT_TRUE(waitBar(heldBar(202, 201))) << pane->text();
  EXPECT_EQ(firstDifference(regionRows(*pane, c.statusRow), stepped), -1) << pane->text();

  // The whole file is kept: the first screen, whole, and a screen on from there.
  pane->sendKeys("Home");
  ASSERT_TRUE(waitBar(heldBar(202, c.page - 1))) << pane->text();
  const PaneRows first = regionRows(*pane, c.statusRow);
  EXPECT_EQ(rowText(first[0]), std::string(kChunk, ' ')) << "the row above the first chunk";
  EXPECT_EQ(rowText(first[1]), dir_.read("f.bin").substr(0, kChunk)) << "the first chunk";
  pane->sendKeys("NPage");
  ASSERT_TRUE(waitBar(heldBar(202, 2 * c.page - 1))) << pane->text();

  pane->sendKeys("Enter");
  ASSERT_TRUE(waitUntil([&] {
    return barRow(*pane, c.statusRow).find("F.BIN") != std::string::npos;
  })) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
  // The count after the run, as a run never held gives it.
  EXPECT_NE(pane->text().find("glimra: 1 match\n"), std::string::npos) << pane->text();

  ScratchDir plain;
  writeLookFile(plain.path() / "f.bin");
  plainPrint(plain.path(), arguments);
  const std::string whole = plain.read("F.GL");
  ASSERT_GT(whole.size(), 0u);
  EXPECT_TRUE(dir_.read("F.GL") == whole) << "the records differ from a run never held";
}

INSTANTIATE_TEST_SUITE_P(Sizes, LookingBack,
                         ::testing::Values(LookCase{"rows25", 25, "", 24, 10, 10},
                                           LookCase{"rows43", 43, "", 42, 19, 19},
                                           LookCase{"rows25mono", 25, " /M", 24, 10, 10}),
                         [](const auto& test) { return std::string(test.param.name); });

// N at a stop shows the match before, which scrolled off long ago, as its own
// stop showed it, cell by cell with its lights, and its bar; N again says there is
// none before it; n goes on with the scan.
TEST_F(TerminalRunTest, NGoesBackToTheMatchBeforeAndNGoesOn) {
  writeLookFile(dir_.path() / "f.bin");
  std::string bytes = dir_.read("f.bin");
  bytes.replace(810, 9, "pass-word");  // chunk 10
  dir_.write("f.bin", bytes);
  auto pane = start({.arguments = "f.bin --find=pass-word"});
  const std::string right = "[Any key]=Next  [ESC]=Quit ";
  const std::string first = bar(" Found \"pass-word\" at 810.", right);
  const auto waitBar = [&](const std::string& wanted) {
    return waitUntil([&] { return barRow(*pane) == wanted; });
  };
  ASSERT_TRUE(waitBar(first)) << pane->text();
  const PaneRows atFirst = regionRows(*pane, 24);
  pane->sendKeys("x");
  ASSERT_TRUE(waitBar(bar(" Found \"pass-word\" at 16,010.", right))) << pane->text();
  pane->sendKeys("N");
  ASSERT_TRUE(waitBar(first)) << pane->text();
  EXPECT_EQ(firstDifference(regionRows(*pane, 24), atFirst), -1) << pane->text();
  pane->sendKeys("p");
  ASSERT_TRUE(waitBar(bar(" No match before this one.", "[Esc]=Quit  [Enter]=Go on ")))
      << pane->text();
  pane->sendKeys("n");
  ASSERT_TRUE(waitBar(bar(" Reached end of: F.BIN"))) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
  EXPECT_NE(pane->text().find("glimra: 2 matches\n"), std::string::npos) << pane->text();
}

// A match before the rows kept (the last 4,096 chunks and one) cannot be shown:
// the bar says so, and where the rows kept begin.
TEST_F(TerminalRunTest, NSaysWhenTheMatchBeforeLiesBeforeTheRowsKept) {
  std::string bytes(5000 * kChunk, '\x01');
  bytes.replace(800, 9, "pass-word");
  bytes.replace(4900 * kChunk, 9, "pass-word");
  dir_.write("f.bin", bytes);
  auto pane = start({.arguments = "f.bin --find=pass-word"});
  const auto waitBar = [&](const std::string& wanted) {
    return waitUntil([&] { return barRow(*pane) == wanted; });
  };
  ASSERT_TRUE(waitBar(bar(" Found \"pass-word\" at 800.", "[Any key]=Next  [ESC]=Quit ")))
      << pane->text();
  pane->sendKeys("x");
  ASSERT_TRUE(waitBar(bar(" Found \"pass-word\" at 392,000.", "[Any key]=Next  [ESC]=Quit ")))
      << pane->text();
  pane->sendKeys("N");
  // Chunk 4900 is the latest: 4,096 are kept, 43 more (as many as the tallest
  // region has rows) and one, the oldest, only for the one after it.
  ASSERT_TRUE(waitBar(bar(" The match before lies before the rows kept, from " +
                              grouped((4900 - 4096 - 43 + 1) * kChunk) + ".",
                          "")))
      << pane->text();
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitBar(bar(" F.BIN terminated by user."))) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

// The wheel's notches, as the terminal reports them while the program reads the
// mouse: at a stop they are no key; while held they scroll the rows a chunk.
TEST_F(TerminalRunTest, TheWheelScrollsTheRowsHeldAndIsNoKeyAtAStop) {
  writeLookFile(dir_.path() / "f.bin");
  auto pane = start({.arguments = "f.bin --find=pass-word"});
  const std::string found = bar(" Found \"pass-word\" at 16,010.", "[Any key]=Next  [ESC]=Quit ");
  const auto waitBar = [&](const std::string& wanted) {
    return waitUntil([&] { return barRow(*pane) == wanted; });
  };
  const auto held = [&](std::uint64_t view) {
    return bar(" Held at 16,080; rows " + grouped((view - 10) * kChunk) + "-" +
                   grouped(view * kChunk) + ".",
               "[Esc]=Quit  [Enter]=Go on ");
  };
  // "CSI < 64 ; 10 ; 5 M" a notch up, 65 down.
  const std::vector<std::string> wheelUp = {"1b", "5b", "3c", "36", "34", "3b",
                                            "31", "30", "3b", "35", "4d"};
  const std::vector<std::string> wheelDown = {"1b", "5b", "3c", "36", "35", "3b",
                                              "31", "30", "3b", "35", "4d"};
  ASSERT_TRUE(waitBar(found)) << pane->text();
  sendBytesApart(*pane, {wheelUp, wheelDown}, milliseconds(20));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(barRow(*pane), found) << "a notch went on from the stop";
  pane->sendKeys("Up");
  ASSERT_TRUE(waitBar(held(199))) << pane->text();
  sendBytesApart(*pane, {wheelUp, wheelUp}, milliseconds(20));
  ASSERT_TRUE(waitBar(held(197))) << pane->text();
  sendBytesApart(*pane, {wheelDown}, milliseconds(20));
  ASSERT_TRUE(waitBar(held(198))) << pane->text();
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitBar(bar(" F.BIN terminated by user."))) << pane->text();
  // A notch in the ending's wait is no key either.
  sendBytesApart(*pane, {wheelDown}, milliseconds(20));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(dir_.exists("done")) << "a notch ended the ending's wait";
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

// g at a stop: a bad offset is said and the prompt stays with what was typed;
// an offset before the stop starts the scan again there, which stops at the same
// match again (counted once); Esc at the prompt only cancels.
TEST_F(TerminalRunTest, GoToAnOffsetStartsTheScanAgainThereAndABadOneIsSaid) {
  writeLookFile(dir_.path() / "f.bin");
  auto pane = start({.arguments = "f.bin --find=pass-word"});
  const std::string found = bar(" Found \"pass-word\" at 16,010.", "[Any key]=Next  [ESC]=Quit ");
  const std::string ask = " Go to offset: ";
  const std::string askRight = "[Enter]=Go  [Esc]=Cancel ";
  const auto waitBar = [&](const std::string& wanted) {
    return waitUntil([&] { return barRow(*pane) == wanted; });
  };
  ASSERT_TRUE(waitBar(found)) << pane->text();
  pane->sendKeys("g");
  ASSERT_TRUE(waitBar(bar(ask, askRight))) << pane->text();
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitBar(found)) << "Esc at the prompt did more than cancel\n" << pane->text();
  pane->tmux({"send-keys", "g", "1", "2", "Q", "Enter"});
  ASSERT_TRUE(waitBar(bar(ask + "12Q  Not an offset (4096, 0x1F000, 64K, 2MB)", "")))
      << pane->text();
  pane->tmux({"send-keys", "BSpace", "BSpace", "BSpace", "0", "x", "1", "0", "0"});
  ASSERT_TRUE(waitBar(bar(ask + "0x100", askRight))) << pane->text();
  pane->sendKeys("Enter");
  // The stop again, and the rows kept start at 256: the first screen from there.
  ASSERT_TRUE(waitBar(found)) << pane->text();
  pane->sendKeys("Home");
  ASSERT_TRUE(waitBar(bar(" Held at 16,096; rows 256-976.", "[Esc]=Quit  [Enter]=Go on ")))
      << pane->text();
  // Its first 64 bytes are letters, which show as they are.
  EXPECT_EQ(rowText(pane->cells()[2]).substr(0, 64), dir_.read("f.bin").substr(256, 64));
  pane->sendKeys("n");
  ASSERT_TRUE(waitBar(bar(" Reached end of: F.BIN"))) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
  // The match found again is counted once.
  EXPECT_NE(pane->text().find("glimra: 1 match\n"), std::string::npos) << pane->text();
}

// On a pipe g goes only forward: an offset behind the scan is said, one ahead is
// reached by reading and dropping the bytes before it.
TEST_F(TerminalRunTest, GoToOnAPipeGoesOnlyForward) {
  EndlessFeed feed(dir_.path() / kFeed.typed);
  auto pane = start({.arguments = kFeed.typed});
  std::optional<std::uint64_t> count = waitForProgress(*pane, kFeed);
  ASSERT_TRUE(count) << pane->text();
  pane->tmux({"send-keys", "g", "8", "0", "Enter"});
  ASSERT_TRUE(waitUntil([&] {
    return barRow(*pane) == bar(" Go to offset: 80  A pipe goes only forward.", "");
  })) << pane->text();
  const std::uint64_t ahead = *count + (64 << 20);  // far more than the scan reads meanwhile
  pane->tmux({"send-keys", "BSpace", "BSpace"});
  pane->tmux({"send-keys", "-l", std::to_string(ahead)});
  pane->sendKeys("Enter");
  ASSERT_TRUE(waitForCountPast(*pane, kFeed, ahead)) << pane->text();
  EXPECT_GE(feed.readAtLeast(), ahead);
  pane->sendKeys("Escape");
  ASSERT_TRUE(waitForBar(*pane, stoppedBar(kFeed))) << pane->text();
  pane->sendKeys("x");
  expectGivenBack(*pane, 0);
}

}  // namespace
}  // namespace glimra::terminal_testing
