// The signal dispositions, each case in a child process of its own: what a signal
// sends to the terminal, how it ends the process, and what it leaves alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/FileSystem.h"
#include "platform/process/Descriptors.h"
#include "platform/process/Signals.h"
#include "platform/process/StandardError.h"

namespace glimra::platform {
namespace {

struct ChildRun {
  int status = 0;
  std::string sent;  // what the child wrote to its "terminal", a pipe
  bool endedBy(int number) const { return WIFSIGNALED(status) && WTERMSIG(status) == number; }
  bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Runs body in a child whose signals are as a fresh process has them, given the
// write end of a pipe to use as its terminal; the child exits 0 if body returns.
ChildRun inChild(const std::function<void(int terminal)>& body) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    body(ends[1]);
    ::_exit(0);
  }
  ::close(ends[1]);
  ChildRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) run.sent.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(ends[0]);
  ::waitpid(pid, &run.status, 0);
  return run;
}

// Longer than any fixed buffer a handler might copy it into.
std::string longLeave() {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>('!' + i % 90));
  return bytes;
}

// Opens an output file as the scan does, which keeps its writes whole from then on;
// the file is gone from its directory at once. Its descriptor, or -1.
int openOutput() {
  const std::string name =
      (std::filesystem::temp_directory_path() / ("glimra-output-" + std::to_string(::getpid())))
          .string();
  FileSystem files;
  const Opened opened = files.createMapped(name);
  ::unlink(name.c_str());
  return opened.descriptor;
}

// Takes the pipe as the terminal, with the long leave bytes set after arming.
void takeTerminal(int terminal) {
  if (!armTerminalSignals(terminal, termios{}, "short")) ::_exit(101);
  setLeaveBytes(longLeave());
  setTerminalTaken(true);
}

std::vector<int> endingSignals() {
  std::vector<int> numbers = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGSEGV,   SIGUSR1, SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGPOLL, SIGPWR,    SIGSYS};
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
  return numbers;
}

TEST(Signals, EveryEndingSignalGivesTheTerminalBackThenEndsTheProcessAsItself) {
  const std::string leave = longLeave();
  for (const int number : endingSignals()) {
    SCOPED_TRACE(std::to_string(number) + " " + ::strsignal(number));
    const ChildRun run = inChild([number](int terminal) {
      takeTerminal(terminal);
      ::raise(number);
      ::_exit(102);  // still alive once the handler has returned
    });
    EXPECT_TRUE(run.endedBy(number)) << "status " << run.status;
    EXPECT_EQ(run.sent.size(), leave.size());
    EXPECT_TRUE(run.sent == leave) << "not the leave bytes";
  }
}

// Recurses until the stack runs out: depth never goes below 0.
[[gnu::noinline]] int deeper(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;
  return deeper(depth + 1) + frame[0];
}

TEST(Signals, AFaultOnAnExhaustedStackStillGivesTheTerminalBack) {
  const ChildRun run = inChild([](int terminal) {
    const rlimit stack{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_STACK, &stack);
    takeTerminal(terminal);
    deeper(0);
  });
  EXPECT_TRUE(run.endedBy(SIGSEGV)) << "status " << run.status;
  EXPECT_TRUE(run.sent == longLeave()) << run.sent.size() << " bytes given back";
}

TEST(Signals, WithTheOutputOpenAnIgnoredSignalAndTheSizeLimitEndNothing) {
  const ChildRun run = inChild([](int terminal) {
    ::signal(SIGUSR1, SIG_IGN);  // as nohup leaves it
    const int file = openOutput();
    takeTerminal(terminal);
    ::raise(SIGUSR1);
    ::raise(SIGXFSZ);
    // A write past the limit fails instead, after the bytes within it.
    const rlimit limit{100, 100};
    if (file < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(103);
    const std::string bytes(200, 'x');
    if (writeAll(file, bytes.data(), bytes.size()) != EFBIG) ::_exit(104);
    if (::lseek(file, 0, SEEK_END) != 100) ::_exit(105);
    // The signals not ignored at start still give the terminal back.
    ::raise(SIGUSR2);
    ::_exit(106);
  });
  EXPECT_TRUE(run.endedBy(SIGUSR2)) << "status " << run.status;
  EXPECT_TRUE(run.sent == longLeave()) << run.sent.size() << " bytes given back";
}

TEST(Signals, WithoutTheTerminalTakenNothingIsSent) {
  // Plain output: the ending handlers are there for the output's writes alone.
  const ChildRun plain = inChild([](int) {
    if (openOutput() < 0) ::_exit(116);
    ::raise(SIGUSR1);
    ::_exit(107);
  });
  EXPECT_TRUE(plain.endedBy(SIGUSR1)) << "status " << plain.status;
  EXPECT_EQ(plain.sent, "");
  // Given back and disarmed: the dispositions are as they were.
  const ChildRun disarmed = inChild([](int terminal) {
    takeTerminal(terminal);
    setTerminalTaken(false);
    disarmTerminalSignals();
    struct sigaction now {};
    ::sigaction(SIGUSR1, nullptr, &now);
    if (now.sa_handler != SIG_DFL) ::_exit(108);
    ::raise(SIGUSR1);
    ::_exit(109);
  });
  EXPECT_TRUE(disarmed.endedBy(SIGUSR1)) << "status " << disarmed.status;
  EXPECT_EQ(disarmed.sent, "");
}

// A signal that gives the terminal back first reads the answers still to come to
// the requests sent, so that the shell never gets them: it stops at the last one,
// answers told by the decoder's rule (cursor reports, "CSI 0 n", "CSI 3 n"; other
// reports are none), and waits for them 200 ms at most.
TEST(Signals, TheAnswersStillToComeAreReadBeforeTheTerminalIsGivenBack) {
  const struct {
    const char* what;
    std::string now;    // waiting when the terminal is given back
    std::string later;  // written 50 ms into it
    int awaited;
    int leastMs;
    int mostMs;
  } cases[] = {
      {"both answers there", "\x1b[0n\x1b[3n", "", 2, 0, 100},
      {"an answer in two pieces", "\x1b[", "0n", 1, 40, 150},
      {"cursor reports", "\x1b[24;80R\x1b[1;12345678901234567890R", "", 2, 0, 100},
      {"reports that are no answers", "\x1b[0n\x1b[?0n\x1b[6n\x1b[?1;1R\x1b[5R\x1b[0;0n", "", 2,
       190, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildRun run = inChild([&c](int terminal) {
      int answers[2];
      if (::pipe2(answers, O_NONBLOCK) != 0) ::_exit(250);
      takeTerminal(terminal);
      if (::write(answers[1], c.now.data(), c.now.size()) < 0) ::_exit(251);
      setAwaitedAnswers(answers[0], c.awaited);
      if (!c.later.empty() && ::fork() == 0) {
        ::usleep(50'000);
        ::_exit(::write(answers[1], c.later.data(), c.later.size()) < 0 ? 1 : 0);
      }
      timespec start{}, end{};
      ::clock_gettime(CLOCK_MONOTONIC, &start);
      giveTerminalBackNow();
      ::clock_gettime(CLOCK_MONOTONIC, &end);
      char rest;
      if (::read(answers[0], &rest, 1) != -1) ::_exit(252);  // all read, none left over
      const long ms =
          (end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1'000'000;
      ::_exit(static_cast<int>(std::min(ms / 2, 249L)));
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
    const int ms = WEXITSTATUS(run.status) * 2;
    ASSERT_LT(WEXITSTATUS(run.status), 250) << "failed step " << WEXITSTATUS(run.status);
    EXPECT_GE(ms, c.leastMs);
    EXPECT_LE(ms, c.mostMs);
  }
}

TEST(Descriptors, WriteAllAndTheReportSayWhetherAllWasWritten) {
  const ChildRun run = inChild([](int terminal) {
    ::signal(SIGPIPE, SIG_IGN);
    // More than a pipe holds, read on the other side by the parent.
    const std::string big(256 * 1024, 'b');
    if (writeAll(terminal, big.data(), big.size()) != 0) ::_exit(110);
    if (writeAll(-1, "x", 1) != EBADF) ::_exit(111);
    int broken[2];
    if (::pipe(broken) != 0) ::_exit(112);
    ::close(broken[0]);
    if (writeAll(broken[1], "x", 1) != EPIPE) ::_exit(113);
    ::dup2(terminal, 2);
    if (!reportToStandardError("report\x1b")) ::_exit(114);
    ::dup2(broken[1], 2);
    if (reportToStandardError("lost")) ::_exit(115);
  });
  EXPECT_TRUE(run.exitedWith(0)) << "status " << run.status;
  EXPECT_TRUE(run.sent == std::string(256 * 1024, 'b') + "report\u2190\n")
      << run.sent.size() << " bytes";
}

}  // namespace
}  // namespace glimra::platform
