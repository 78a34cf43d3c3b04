// The fault matrix for FIFOs and endless devices: the program always answers Esc.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "FaultHarness.h"

namespace glimra::testing {
namespace {

// Standard input a pipe on which Esc comes once the program has long been waiting
// on its input or reading it; a run still going 10 seconds on is killed.
ProcessOptions escLater() {
  ProcessOptions keys;
  keys.input = Input::pipe;
  keys.deadline = std::chrono::milliseconds(10000);
  keys.whileRunning = [](pid_t, int input) {
    pauseMillis(300);
    ASSERT_EQ(::write(input, "\x1b", 1), 1);
  };
  return keys;
}

RunResult runHeadless(const std::string& tail, const std::string& keys) {
  return runTail(tail, {.keys = keys, .recordPolls = true});
}

TEST(DeviceFaults, AFifoWithNoWriterAnswersTheKeysWhileItWaits) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  HangGuard guard(20);
  const RunResult stopped = runHeadless("FIFO", "\x1b");
  ASSERT_EQ(stopped.waits(), 1);
  EXPECT_EQ(rowCodes(stopped.lastWait(), 24), bar(" FIFO" + kNul + "terminated by user."));
  EXPECT_EQ(rowText(stopped.lastWait(), 3), "");  // nothing came to show
  EXPECT_TRUE(stopped.console->screensAtPolls().empty());

  // A blank pauses the wait, the next key resumes it, Esc stops it.
  const RunResult paused = runHeadless("FIFO /W", " x\x1b");
  const auto& waits = paused.console->screensAtWaits();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(rowCodes(waits[0], 24), bar(" FIFO" + kNul + "paused by user."));
  EXPECT_EQ(rowCodes(waits[1], 24), bar(" FIFO" + kNul + "terminated by user."));
  EXPECT_EQ(noteOf(waits[1], 30), " Wrote partial file:  FIFO.GL" + kNul);
  EXPECT_EQ(dir.read("FIFO.GL"), "");
}

TEST(DeviceFaults, TheProgramOnAFifoWithNoWriterEndsAtEsc) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  const ProcessRun run = runBinary({"fifo"}, escLater());
  ASSERT_TRUE(run.finished) << "still waiting on the FIFO after Esc";
  EXPECT_TRUE(run.exitedWith(0));
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 24u) << run.out;
  EXPECT_EQ(lines[23], printedRow(bar(" FIFO terminated by user.")));
}

// Writes text into the FIFO in pieces that do not fall on chunk ends, then closes it.
// Waits for a reader at most 10 seconds.
void writeInPieces(const char* path, bool* wrote, bool waitInOpen) {
  int fd = -1;
  if (waitInOpen) {
    ::alarm(10);
    fd = ::open(path, O_WRONLY);
    ::alarm(0);
  } else {
    for (int i = 0; i < 1000 && fd < 0; ++i) {
      fd = ::open(path, O_WRONLY | O_NONBLOCK);  // no reader yet: ENXIO
      if (fd < 0) pauseMillis(10);
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, 0);
  }
  if (fd < 0) return;
  const std::string text = std::string(100, 'p') + std::string(100, 'q');
  *wrote = ::write(fd, text.data(), 100) == 100;
  pauseMillis(100);
  *wrote = *wrote && ::write(fd, text.data() + 100, 100) == 100;
  ::close(fd);
}

TEST(DeviceFaults, AFifoWhoseWriterComesLateIsReadToItsEnd) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  bool wrote = false;
  ProcessOptions late;
  late.input = Input::pipe;
  late.whileRunning = [&](pid_t, int) {
    pauseMillis(200);
    writeInPieces("fifo", &wrote, false);
  };
  const ProcessRun run = runBinary({"fifo", "/w"}, late);
  EXPECT_TRUE(wrote);
  ASSERT_TRUE(run.exitedWith(0)) << run.status;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 24u) << run.out;
  EXPECT_EQ(lines[3], std::string(80, 'p'));
  EXPECT_EQ(lines[5], std::string(20, 'p') + std::string(60, 'q'));
  EXPECT_EQ(lines[7], std::string(40, 'q'));
  EXPECT_EQ(lines[22], " Wrote file: FIFO.GL");
  EXPECT_EQ(lines[23], printedRow(bar(" Reached end of: FIFO")));
  EXPECT_EQ(dir.read("FIFO.GL").size(), 3 * 82u);
}

TEST(DeviceFaults, AFifoWriterThatComesBetweenAnEmptyReadAndTheLookIsReadWhole) {
  // The first read finds no writer yet; the writer opens, writes it all and goes
  // before the look at the FIFO that follows, as a writer started with the program
  // may. The scan reads what it wrote, as the same bytes in a file.
  const std::string text =
      std::string(100, 'p') + std::string(150, 'q') + "\x1b" + std::string(40, 'r');
  TempDir dir;
  dir.write("file", text);
  const RunResult byName = runGlimra({"file", "/w"});
  ASSERT_EQ(byName.status, 0);
  const std::string wanted = dir.read("FILE.GL");
  ASSERT_EQ(wanted.size(), 4 * 82u);

  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  HangGuard guard(20);
  FaultyFileSystem files(std::vector<std::string_view>{"fifo", "/w"});
  bool reading = false;
  bool came = false;
  files.beforeRead = [&](std::uint64_t) {
    reading = true;
    return 0;
  };
  files.failStatus = [&](const platform::FileStatus& s) {
    if (reading && !came && s.type == platform::FileStatus::Type::fifo) {
      came = true;
      const int writer = ::open("fifo", O_WRONLY | O_NONBLOCK);
      EXPECT_GE(writer, 0);
      EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(writer);
    }
    return 0;
  };
  const RunResult run = runGlimra(files, {"fifo", "/w"});
  EXPECT_TRUE(came) << "no look at the FIFO after its first read";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(rowCodes(run.lastWait(), 24), bar(" Reached end of: FIFO" + kNul));
  EXPECT_TRUE(dir.read("FIFO.GL") == wanted) << dir.read("FIFO.GL").size() << " bytes written";
}

TEST(DeviceFaults, AFifoWriterThatCameFirstIsNeitherLostNorKilled) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  // The writer waits in its open for a reader before the program starts.
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    bool wrote = false;
    writeInPieces("fifo", &wrote, true);
    ::_exit(wrote ? 0 : 1);
  }
  pauseMillis(100);
  const ProcessRun run = runBinary({"fifo"});
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  ASSERT_TRUE(run.exitedWith(0)) << run.status;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 24u) << run.out;
  EXPECT_EQ(lines[3], std::string(80, 'p'));
  EXPECT_EQ(lines[23], printedRow(bar(" Reached end of: FIFO")));
}

TEST(DeviceFaults, ADeviceThatNeverEndsStopsAtEsc) {
  TempDir dir;
  HangGuard guard(20);
  // Named the program's way: "\" between directories, any case.
  const RunResult run = runHeadless("\\DEV\\ZERO", "x\x1b");
  const auto& polls = run.console->screensAtPolls();
  ASSERT_EQ(polls.size(), 2u);
  const std::string progress = " \\DEV\\ZERO" + kNul + "\xaf 80 of 0 bytes.";
  EXPECT_EQ(rowCodes(polls[0], 24).substr(0, progress.size()), progress);
  const auto& s = run.lastWait();
  EXPECT_EQ(rowCodes(s, 3), std::string(80, '\0'));
  EXPECT_EQ(rowText(s, 4), "");
  EXPECT_EQ(rowCodes(s, 24), bar(" \\DEV\\ZERO" + kNul + "terminated by user."));

  const ProcessRun process = runBinary({"\\dev\\zero"}, escLater());
  ASSERT_TRUE(process.finished) << "still reading the device after Esc";
  EXPECT_TRUE(process.exitedWith(0));
  const std::vector<std::string> lines = linesOf(process.out);
  ASSERT_EQ(lines.size(), 24u) << process.out;
  EXPECT_EQ(lines[23], printedRow(bar(" \\DEV\\ZERO terminated by user.")));
}

}  // namespace
}  // namespace glimra::testing
