// The fault matrix for the process: standard input closed or ended, and ending signals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <utility>
#include <vector>

#include "FaultHarness.h"

namespace glimra::testing {
namespace {

namespace fs = std::filesystem;

TEST(ProcessFaults, EveryWaitEndsWhenStandardInputIsClosedOrAtItsEnd) {
  TempDir dir;
  dir.write("small.txt", "a small file of text");
  dir.write("three.txt", std::string(240, 't'));
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    Input input;
    std::string keys;  // for a pipe: its bytes, then its end
    std::string lastRow;
  } cases[] = {
      {"help, input closed", {}, Input::closed, "", kHelpBar},
      {"help, input at its end", {}, Input::atEnd, "", kHelpBar},
      {"completion, input closed", {"small.txt"}, Input::closed, "", " Reached end of: SMALL.TXT"},
      {"completion, input at its end",
       {"small.txt"},
       Input::atEnd,
       "",
       " Reached end of: SMALL.TXT"},
      {"error trap, input closed", {"missing.txt"}, Input::closed, "", " GLIMRAing:  MISSING.TXT"},
      {"error trap, input at its end",
       {"missing.txt"},
       Input::atEnd,
       "",
       " GLIMRAing:  MISSING.TXT"},
      {"failure ending, input closed",
       {std::string(30, 'f')},
       Input::closed,
       "",
       " GLIMRAing:  " + std::string(30, 'F')},
      {"pause, then the input ends", {"three.txt"}, Input::pipe, " ", " Reached end of: THREE.TXT"},
      {"abort, then the input ends",
       {"three.txt"},
       Input::pipe,
       "\x1b",
       " THREE.TXT terminated by user."},
  };
  for (const auto& c : cases) {
    ProcessOptions options;
    options.input = c.input;
    options.inputBytes = c.keys;
    options.deadline = std::chrono::milliseconds(10000);
    const ProcessRun run = runBinary(c.arguments, options);
    ASSERT_TRUE(run.finished) << c.what << ": still waiting at the deadline";
    // Every failure ends with status 1, every other ending with 0.
    const bool failed = c.lastRow.rfind(" GLIMRAing:", 0) == 0;
    EXPECT_TRUE(run.exitedWith(failed ? 1 : 0)) << c.what << ": status " << run.status;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 24u) << c.what << "\n" << run.out;
    EXPECT_EQ(lines[23], printedRow(bar(c.lastRow))) << c.what;
  }
}

// Every record of an output, checked against the chunks the file holds.
void expectWholeRecords(const std::string& written) {
  ASSERT_EQ(written.size() % 82, 0u) << written.size() << " bytes";
  for (std::size_t r = 0; r < written.size(); r += 82) {
    ASSERT_EQ(written.compare(r, 82, record(numberedChunk(static_cast<int>(r / 82)))), 0)
        << "record " << r / 82;
  }
}

TEST(ProcessFaults, AnEndingSignalDuringTheScanLeavesWholeRecords) {
  TempDir dir;
  constexpr int kChunks = 400'000;  // 32 MB: far more than the time any case takes
  dir.write("large.bin", numberedChunks(kChunks));
  for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(::strsignal(number));
    fs::remove("LARGE.GL");
    ProcessOptions options;
    options.deadline = std::chrono::milliseconds(60000);
    bool sent = false;
    options.whileRunning = [&](pid_t pid, int) {
      // Once the scan is well under way.
      sent = waitForSizeOver("LARGE.GL", 200 * 82) > 0 && ::kill(pid, number) == 0;
    };
    const ProcessRun run = runBinary({"large.bin", "/W"}, options);
    ASSERT_TRUE(sent) << "the scan had not begun";
    EXPECT_EQ(run.signal(), number) << "status " << run.status;
    const std::string written = dir.read("LARGE.GL");
    ASSERT_EQ(written.size() % 82, 0u) << written.size() << " bytes";
    ASSERT_LT(written.size(), std::size_t{kChunks} * 82) << "the scan ended before the signal";
    expectWholeRecords(written);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ProcessFaults, SignalsAtRandomMomentsOfAPlainScanLeaveWholeRecords) {
  TempDir dir;
  // Far more than a scan writes in the longest wait below.
  dir.write("large.bin", numberedChunks(100'000));
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Into the first milliseconds of the scan's writes. A signal that ended the
  // process by default could stop a write that spans two pages part way: a few runs
  // in a thousand.
  std::uniform_int_distribution<long> micros(0, 2000);
  for (const int number :
       {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGRTMIN + 1, SIGRTMAX, SIGTERM}) {
    SCOPED_TRACE(::strsignal(number));
    for (int i = 0; i < 60; ++i) {
      fs::remove("LARGE.GL");
      ProcessOptions options;
      const long wait = micros(random);
      bool writing = false;
      options.whileRunning = [&](pid_t pid, int) {
        writing = waitForSizeOver("LARGE.GL", 0, std::chrono::microseconds(20)) > 0;
        const timespec t{0, wait * 1000};
        ::nanosleep(&t, nullptr);
        ::kill(pid, number);
      };
      const ProcessRun run = runBinary({"large.bin", "/W"}, options);
      ASSERT_TRUE(writing) << "run " << i << ": the scan wrote nothing in 10 s; status "
                           << run.status << ", standard error: " << run.err;
      ASSERT_EQ(run.signal(), number)
          << "run " << i << ", " << wait << " us into the scan: status " << run.status;
      expectWholeRecords(dir.read("LARGE.GL"));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(ProcessFaults, ASignalIgnoredAtStartStaysIgnored) {
  TempDir dir;
  constexpr int kChunks = 100'000;
  dir.write("large.bin", numberedChunks(kChunks));
  ProcessOptions options;
  options.ignoredSignals = {SIGUSR1, SIGRTMIN};
  bool sent = false;
  std::uintmax_t sizeAtSignal = 0;
  options.whileRunning = [&](pid_t pid, int) {
    sizeAtSignal = waitForSizeOver("LARGE.GL", 0);
    sent = sizeAtSignal > 0 && ::kill(pid, SIGUSR1) == 0 && ::kill(pid, SIGRTMIN) == 0;
  };
  const ProcessRun run = runBinary({"large.bin", "/W"}, options);
  ASSERT_TRUE(sent) << "the scan had not begun";
  ASSERT_LT(sizeAtSignal, std::uintmax_t{kChunks} * 82) << "the scan had ended before the signals";
  EXPECT_TRUE(run.exitedWith(0)) << "status " << run.status;
  const std::string written = dir.read("LARGE.GL");
  EXPECT_EQ(written.size(), std::size_t{kChunks} * 82) << "the scan did not go on to the end";
  expectWholeRecords(written);
}

// Keys typed ahead on standard input are taken one a chunk however many there
// are, past the key queue's 256 too: with 1000 keys before the Esc, the scan
// stops on chunk 1001 and writes its record last. From a file and from a pipe.
TEST(ProcessFaults, KeysTypedAheadOnStandardInputAreTakenOnePerChunk) {
  TempDir dir;
  std::string text;
  while (text.size() < 80 * 3000) text += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  text.resize(80 * 3000);
  dir.write("t.bin", text);
  for (const Input input : {Input::file, Input::pipe}) {
    SCOPED_TRACE(input == Input::file ? "file" : "pipe");
    std::filesystem::remove("T.GL");
    ProcessOptions options;
    options.input = input;
    options.inputBytes = std::string(1000, 'x') + "\x1b";
    const ProcessRun run = runBinary({"t.bin", "/W"}, options);
    ASSERT_TRUE(run.exitedWith(0)) << run.status;
    const std::string records = dir.read("T.GL");
    EXPECT_EQ(records.size(), 1001u * 82) << records.size() / 82 << " records";
    EXPECT_EQ(records.substr(records.size() >= 82 ? records.size() - 82 : 0),
              record(text.substr(1000 * 80, 80)));
    EXPECT_NE(run.out.find(" T.BIN terminated by user."), std::string::npos);
  }
}

// With standard output not a terminal the pace still holds, and the records are
// those of a run at full speed.
TEST(ProcessFaults, APacedPlainRunTakesItsTimeAndWritesTheSameRecords) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 80 * 50; ++i) text += "line " + std::to_string(i) + "\x01\x7f ";
  text.resize(80 * 50);
  dir.write("t.bin", text);
  std::string records[2];
  double seconds[2] = {0, 0};
  for (const bool paced : {false, true}) {
    std::filesystem::remove("T.GL");
    std::vector<std::string> arguments = {"t.bin", "/W"};
    if (paced) arguments.push_back("--pace=100");
    const auto start = std::chrono::steady_clock::now();
    const ProcessRun run = runBinary(arguments);
    seconds[paced] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(run.exitedWith(0)) << run.status << run.err;
    EXPECT_NE(run.out.find(" Reached end of: T.BIN"), std::string::npos) << run.out;
    records[paced] = dir.read("T.GL");
  }
  EXPECT_EQ(records[1].size(), 50u * 82);
  EXPECT_EQ(records[0], records[1]);
  // 50 chunks at 100 a second: half a second, within a factor of two.
  EXPECT_GE(seconds[1], 0.25);
  EXPECT_LE(seconds[1], 1.0);
  EXPECT_LT(seconds[0], seconds[1]);
}

// A key ends the wait for the pace's next moment: at one chunk a second, an Esc
// written on standard input stops the scan long before the next chunk is due,
// and a key ends the ending's wait.
TEST(ProcessFaults, APacedScanTakesAKeyAtOnce) {
  TempDir dir;
  dir.write("t.bin", std::string(80 * 100, 't'));
  double afterKey = 0;
  ProcessOptions options;
  options.input = Input::pipe;
  options.whileRunning = [&](pid_t pid, int input) {
    pauseMillis(300);  // the first chunk is shown and its wait has begun
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::write(input, "\x1bx", 2), 2);  // x ends the ending's wait
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0 && std::chrono::steady_clock::now() - sent < std::chrono::seconds(5)) {
      pauseMillis(1);
    }
    afterKey = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  };
  const ProcessRun run = runBinary({"t.bin", "--pace=1"}, options);
  ASSERT_TRUE(run.exitedWith(0)) << run.status << run.err;
  EXPECT_NE(run.out.find(" T.BIN terminated by user."), std::string::npos) << run.out;
  // The next chunk was due 700 ms after the key; at once is a few milliseconds.
  EXPECT_LT(afterKey, 0.35);
}

}  // namespace
}  // namespace glimra::testing

namespace glimra::testing {
namespace {

TEST(ProcessFaults, TooLittleMemoryEndsWithStatusOneAndTheOutOfMemoryLineNeverAnAbort) {
  if (kUnderSanitizers) GTEST_SKIP() << "the sanitizers reserve more address space than any limit";
  TempDir dir;
  dir.write("data.txt", numberedChunks(20));
  const auto runWithin = [](rlim_t kib) {
    ProcessOptions limited;
    limited.addressSpaceLimit = kib * 1024;
    return runBinary({"data.txt", "/w"}, limited);
  };
  // The least address space a whole run takes, to the next 256 KiB.
  rlim_t enough = 0;
  for (rlim_t kib = 2048; kib <= 65536 && enough == 0; kib += 256) {
    if (runWithin(kib).exitedWith(0)) enough = kib;
  }
  ASSERT_NE(enough, 0u) << "no run within 64 MiB of address space ended well";
  // Below that, step by step. Where even the loader cannot map the libraries the
  // run ends with status 127, and around there it and the libraries' start-up
  // fail in their own ways; past the last such run every run gets to the
  // program, and ends as the program ends it.
  std::vector<std::pair<rlim_t, ProcessRun>> runs;
  for (rlim_t kib = enough - 768; kib <= enough + 256; kib += 8)
    runs.emplace_back(kib, runWithin(kib));
  std::size_t first = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].second.exitedWith(127)) first = i + 1;
  }
  int outOfMemory = 0;
  for (std::size_t i = first; i < runs.size(); ++i) {
    const auto& [kib, run] = runs[i];
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.signal(), 0) << run.err;
    if (run.exitedWith(1)) {
      EXPECT_EQ(run.err, "glimra: out of memory\n");
      ++outOfMemory;
    } else {
      EXPECT_TRUE(run.exitedWith(0)) << "status " << run.status << ": " << run.err;
    }
  }
  EXPECT_EQ(dir.read("DATA.GL"), numberedRecords(20));
  EXPECT_GT(outOfMemory, 0) << "no limit between " << enough - 768 << " and " << enough + 256
                            << " KiB ran out of memory after the start";
}

}  // namespace
}  // namespace glimra::testing
