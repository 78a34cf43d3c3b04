// Fault matrix helpers: runs of the built program as a process, the read fault seam, rows.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../Harness.h"
#include "platform/files/FileSystem.h"
#include "support/FaultyFileSystem.h"
#include "support/Sanitizers.h"
#include "support/Spawn.h"

namespace glimra::testing {

// The note row's text up to the end of a note of that length (the rest is blanks).
inline std::string noteOf(const platform::TextScreen& s, std::size_t length) {
  return rowCodes(s, s.screenRows() - 2).substr(0, length);
}

// Standard error into a file for the object's lifetime; text() gives what was
// written to it so far. The file is in a directory of its own, so that no file left
// by another run or another user is in the way.
class StandardErrorCapture {
 public:
  StandardErrorCapture() : path_((directory_.path() / "stderr").string()) {
    saved_ = ::dup(2);
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, 2);
    ::close(file);
  }
  ~StandardErrorCapture() {
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
  std::string text() const { return readWhole(path_); }

 private:
  ScratchDir directory_;
  std::string path_;
  int saved_ = -1;
};

enum class Input {
  closed,  // standard input closed: <&-
  atEnd,   // standard input at its end: </dev/null
  pipe,    // a pipe: the given bytes, then whatever whileRunning writes, then its end
  file,    // a file that holds the given bytes
  fifo,    // the FIFO kFifoName in the working directory, fed as the pipe is
};

inline const std::string kFifoName = "in.fifo";

struct ProcessOptions {
  Input input = Input::atEnd;
  std::string inputBytes;
  bool asNobody = false;
  rlim_t fileSizeLimit = RLIM_INFINITY;      // bytes; past it a write raises SIGXFSZ
  rlim_t addressSpaceLimit = RLIM_INFINITY;  // bytes of address space at most
  std::vector<int> ignoredSignals;           // set to SIG_IGN for the program, as nohup does
  // Standard output or error on a file of the working directory instead, as the
  // shell's > (or >> when appending) gives it; the run's out or err is then empty.
  std::string outputTo;
  std::string errorTo;
  bool appending = false;
  // Written to standard output before the program starts, as a shell's
  // { echo HEADER; glimra ...; } > FILE does.
  std::string outputHeader;
  bool outputClosed = false;       // standard output closed: >&-
  std::string temporaryDirectory;  // TMPDIR for the program, when given
  std::string libraryPath;         // LD_LIBRARY_PATH for the program, when given
  std::chrono::milliseconds deadline{15000};
  // Runs while the program runs, given its pid and the write end of its input
  // pipe (or -1); the pipe is closed once it returns.
  std::function<void(pid_t, int)> whileRunning;
};

struct ProcessRun {
  bool finished = false;  // false: still running at the deadline, and killed
  int status = 0;
  std::string out;
  std::string err;
  bool exitedWith(int code) const {
    return finished && WIFEXITED(status) && WEXITSTATUS(status) == code;
  }
  int signal() const { return finished && WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

// Ends the test process if a run that must not hang does.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
  ~HangGuard() { ::alarm(0); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

inline void pauseMillis(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1'000'000};
  ::nanosleep(&t, nullptr);
}

// Waits until the file holds more than the bytes, looking again after each pause,
// for ten seconds at most; its size then, or 0 when it never did.
inline std::uintmax_t waitForSizeOver(
    const std::filesystem::path& file, std::uintmax_t bytes,
    std::chrono::microseconds pause = std::chrono::milliseconds(1)) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    if (const std::uintmax_t size = sizeOf(file); size > bytes) return size;
    const timespec t{0, static_cast<long>(pause.count()) * 1000};
    ::nanosleep(&t, nullptr);
  } while (std::chrono::steady_clock::now() < limit);
  return 0;
}

// Runs the built program in the working directory with the arguments, standard
// output and error into files. The run ends by itself or is killed at the deadline.
inline ProcessRun runBinary(const std::vector<std::string>& arguments,
                            const ProcessOptions& options = {}) {
  // The run's standard output, error and input file: a directory of its own, so
  // that no file left by another run or another user is in the way.
  const ScratchDir streams;
  const std::string outPath = (streams.path() / "out").string();
  const std::string errPath = (streams.path() / "err").string();
  const std::string inPath = (streams.path() / "in").string();
  if (options.input == Input::file) writeWhole(inPath, options.inputBytes);
  int pipeEnds[2] = {-1, -1};
  if (options.input == Input::pipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  // The bytes for a pipe go in before the program starts, as much as the pipe holds,
  // so that keys typed ahead are there at its first look however late this process
  // is scheduled again; the rest follows once it runs.
  std::string_view pending = options.inputBytes;
  if (options.input == Input::pipe && !pending.empty()) {
    ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
    const ssize_t n = ::write(pipeEnds[1], pending.data(), pending.size());
    if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
    ::fcntl(pipeEnds[1], F_SETFL, 0);
  }
  if (options.input == Input::fifo && ::mkfifo(kFifoName.c_str(), 0600) != 0) return {};
  std::vector<std::string> argv = {GLIMRA_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());

  const pid_t pid = spawn(std::move(argv), {}, [&] {
    // The child: the signals as a fresh process has them, then the descriptors.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
      ::signal(number, SIG_DFL);
    for (const int number : options.ignoredSignals) ::signal(number, SIG_IGN);
    const int redirected = O_WRONLY | O_CREAT | (options.appending ? O_APPEND : O_TRUNC);
    const int out = options.outputTo.empty()
                        ? ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)
                        : ::open(options.outputTo.c_str(), redirected, 0666);
    const int err = options.errorTo.empty()
                        ? ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)
                        : ::open(options.errorTo.c_str(), redirected, 0666);
    if (out < 0 || err < 0) childFails("open of standard output or error");
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!options.outputHeader.empty() &&
        ::write(1, options.outputHeader.data(), options.outputHeader.size()) !=
            static_cast<ssize_t>(options.outputHeader.size()))
      childFails("write of the header");
    if (options.input == Input::pipe) {
      ::dup2(pipeEnds[0], 0);
    } else if (options.input == Input::file) {
      const int file = ::open(inPath.c_str(), O_RDONLY);
      if (file < 0) childFails("open of the input file");
      ::dup2(file, 0);
    } else if (options.input == Input::fifo) {
      const int fifo = ::open(kFifoName.c_str(), O_RDONLY);  // once the writer comes
      if (fifo < 0) childFails("open of the FIFO");
      ::dup2(fifo, 0);
    } else if (options.input == Input::atEnd) {
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
    } else {
      ::close(0);
    }
    // Last, so that no descriptor opened above takes its place.
    if (options.outputClosed) ::close(1);
    if (!options.temporaryDirectory.empty() &&
        ::setenv("TMPDIR", options.temporaryDirectory.c_str(), 1) != 0)
      childFails("setenv TMPDIR", 126);
    if (!options.libraryPath.empty() &&
        ::setenv("LD_LIBRARY_PATH", options.libraryPath.c_str(), 1) != 0)
      childFails("setenv LD_LIBRARY_PATH", 126);
    const rlimit space{options.addressSpaceLimit, options.addressSpaceLimit};
    if (options.addressSpaceLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &space) != 0)
      childFails("setrlimit RLIMIT_AS", 126);
    const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
    if (options.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      childFails("setrlimit RLIMIT_FSIZE", 126);
    if (options.asNobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      childFails("a change to user nobody", 126);
    }
  });
  ProcessRun run;
  if (pid < 0) return run;
  int input = -1;
  if (options.input == Input::pipe || options.input == Input::fifo) {
    if (options.input == Input::pipe) {
      ::close(pipeEnds[0]);
      input = pipeEnds[1];
    } else {
      // Once the child has opened it for reading; not at all should the child fail first.
      for (int tries = 0; input < 0 && tries < 2500; ++tries) {
        input = ::open(kFifoName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (input < 0) pauseMillis(2);
      }
      if (input >= 0) ::fcntl(input, F_SETFL, 0);
    }
    // The program may end before it reads all of this; its end of the pipe is then gone.
    ::signal(SIGPIPE, SIG_IGN);
    if (!pending.empty()) {
      [[maybe_unused]] const ssize_t n = ::write(input, pending.data(), pending.size());
    }
  }
  if (options.whileRunning) options.whileRunning(pid, input);
  if (input >= 0) ::close(input);
  const auto deadline = std::chrono::steady_clock::now() + options.deadline;
  for (;;) {
    const pid_t done = ::waitpid(pid, &run.status, WNOHANG);
    if (done == pid) {
      run.finished = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &run.status, 0);
      break;
    }
    pauseMillis(2);
  }
  run.out = readWhole(outPath);
  run.err = readWhole(errPath);
  return run;
}

// A tmpfs of a given size mounted on a new directory for its lifetime, where the
// system lets us mount one.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& directory, const std::string& options) : directory_(directory) {
    std::filesystem::create_directory(directory);
    mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Makes the mount read-only; false when the system refuses.
  bool makeReadOnly() {
    return ::mount("tmpfs", directory_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string directory_;
  bool mounted_ = false;
  std::string why_;
};

// The rows of the plain text the program prints at its end.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The same failure ending as the program prints it at its end: 24 rows, the note
// on row 23 and the bar on row 24 as glyphs, status 1.
inline void expectFailureEnding(const ProcessRun& run, const std::string& note,
                                const std::string& shownName) {
  EXPECT_TRUE(run.exitedWith(1)) << "status " << run.status;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 24u) << run.out;
  EXPECT_EQ(lines[22], printedRow(note)) << "the note row";
  EXPECT_EQ(lines[23], printedRow(bar(" GLIMRAing:  " + shownName))) << "the bar";
}

}  // namespace glimra::testing
