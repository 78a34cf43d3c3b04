// The pseudo-terminal driver of the terminal tests.
#include "Pty.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/Spawn.h"

namespace glimra::terminal_testing {

namespace fs = std::filesystem;

namespace {

// From here on memfd_create fails with ENOSYS, as on a system without it; false
// where that cannot be arranged.
bool failFileInMemory() {
#if defined(__x86_64__)
  // System call numbers differ between architectures, so the filter must know which one its
  // memfd_create number belongs to.
  constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  // Jump counts are instructions to skip. A matching architecture skips the first allow and loads
  // the call number; a match with memfd_create falls through to ENOSYS, while another number skips
  // 1 to the last allow.
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_memfd_create, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  // Without the no-new-privileges flag the kernel refuses a filter from an unprivileged process.
  // The filter outlasts exec, so the program started afterwards runs under it.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#endif
}

}  // namespace

PtyRun::PtyRun(const PtyOptions& options)
    : answerStatus_(options.answer && options.answerStatus),
      cursor_(options.answer ? options.cursor : PtyOptions::Cursor::none),
      answerDelay_(options.answerDelay) {
  if (!terminal_.opened()) throw std::runtime_error("no pseudo-terminal");
  if (options.shellHolds && terminal_.openOther() < 0) {
    throw std::runtime_error("open the terminal's side");
  }
  master_ = terminal_.master();
  ::tcgetattr(master_, &initial_);
  type(options.typedAhead);
  std::vector<std::string> arguments = {GLIMRA_BINARY};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment = {"TERM=" + options.term, "LC_ALL=" + options.locale,
                                          "PATH=/usr/bin:/bin"};
  if (const char* home = std::getenv("HOME")) environment.push_back(std::string("HOME=") + home);
  const std::string& other = terminal_.otherName();
  const std::string dir = options.dir.string();
  const std::string input = options.input.string();
  pid_ = glimra::testing::spawn(std::move(arguments), std::move(environment), [&] {
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number = 1; number < NSIG; ++number) ::signal(number, SIG_DFL);
    if (options.ignoreHangUp) ::signal(SIGHUP, SIG_IGN);
    // Opened without O_NOCTTY by a session leader, it becomes the controlling terminal.
    const int fd = ::open(other.c_str(), O_RDWR | (options.controlling ? 0 : O_NOCTTY));
    if (fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    for (int target = 0; target <= 2; ++target) ::dup2(fd, target);
    if (fd > 2) ::close(fd);
    if (!input.empty()) {
      const int in = ::open(input.c_str(), O_RDONLY);
      if (in < 0 || ::dup2(in, 0) != 0) ::_exit(126);
      ::close(in);
    }
    if (options.openFiles > 0) {
      for (int other = 3; other < 1024; ++other) ::close(other);
      const rlimit limit{static_cast<rlim_t>(options.openFiles),
                         static_cast<rlim_t>(options.openFiles)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    if (options.noFileInMemory && !failFileInMemory()) ::_exit(126);
  });
  if (pid_ < 0) throw std::runtime_error("fork");
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyRun::~PtyRun() {
  // Once status_ is set the process has been reaped and its number may belong to another, so it
  // must not be signalled.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

// Delayed answers move only when this is called, so a test using answerDelay has to keep pumping.
void PtyRun::pump() {
  if (master_ < 0) return;
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(delayed_, [&](const auto& answer) {
    if (answer.first > now) return false;
    type(answer.second);
    return true;
  });
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    // The master does not block: an error here means that nothing waits or that the other side is
    // closed, and both just end this pass.
    if (n <= 0) break;
    output_.append(buffer, static_cast<std::size_t>(n));
  }
  static const std::string kRequest = "\x1b[5n";
  for (std::size_t at; (at = output_.find(kRequest, scanned_)) != std::string::npos;) {
    scanned_ = at + kRequest.size();
    ++requests_;
    if (answerStatus_) answer("\x1b[0n");
  }
  // The last 4 bytes stay unscanned, since a request may be split between two reads. With 100
  // bytes of output and scanned_ at 50, the next search starts at 96; a request already counted is
  // never searched again.
  if (output_.size() > scanned_ + kRequest.size()) scanned_ = output_.size() - kRequest.size();
  follow(followed_);
}

// Columns only, on one line: enough for the cursor requests the program sends.
void PtyRun::follow(std::size_t from) {
  std::size_t i = from;
  while (i < output_.size()) {
    const auto byte = static_cast<unsigned char>(output_[i]);
    if (byte == 0x1b) {
      // A sequence: wait for all of it.
      std::size_t end = i + 1;
      // An unfinished sequence leaves i at its ESC, so followed_ makes the next pump take it from
      // its start.
      if (end >= output_.size()) break;
      if (output_[end] == '[') {
        ++end;
        while (end < output_.size() && (output_[end] < 0x40 || output_[end] > 0x7e)) ++end;
      } else {
        while (end < output_.size() && output_[end] >= 0x20 && output_[end] <= 0x2f) ++end;
      }
      if (end >= output_.size()) break;
      const std::string_view sequence(output_.data() + i, end + 1 - i);
      // The octal escape ends after three digits: these are ESC 7, which saves the cursor, and ESC
      // 8, which restores it.
      if (sequence == "\0337") savedColumn_ = column_;
      if (sequence == "\0338") column_ = savedColumn_;
      if (sequence == "\x1b[6n") {
        ++cursorRequests_;
        if (cursor_ != PtyOptions::Cursor::none) answer("\x1b[1;" + std::to_string(column_) + "R");
      }
      i = end + 1;
      continue;
    }
    if (byte == '\r') column_ = 1;
    // A UTF-8 terminal counts a character at its first byte; an 8-bit one counts every
    // byte but the controls.
    const bool counts = cursor_ == PtyOptions::Cursor::eightBit
                            ? byte >= 0x20 && byte != 0x7f && (byte < 0x80 || byte > 0x9f)
                            : byte >= 0x20 && byte != 0x7f && (byte < 0x80 || byte >= 0xc0);
    if (counts) ++column_;
    ++i;
  }
  followed_ = i;
}

void PtyRun::answer(const std::string& bytes) {
  if (answerDelay_.count() == 0) {
    type(bytes);
  } else {
    delayed_.emplace_back(std::chrono::steady_clock::now() + answerDelay_, bytes);
  }
}

std::string PtyRun::leftForTheShell() {
  const int fd = terminal_.other();
  if (fd < 0) return "";
  // Out of canonical mode, so that what waits is readable without a line end.
  termios raw = modes();
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at 0, a read with nothing waiting returns 0 at once, which ends the loop below. What
  // is read is consumed, and these modes stay set.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &raw);
  std::string left;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    left.append(buffer, static_cast<std::size_t>(n));
  }
  return left;
}

// Partial writes are continued and a full terminal is tried again without a pause; on another
// error the remaining bytes are dropped silently.
void PtyRun::type(const std::string& bytes) const {
  if (master_ < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

void PtyRun::hangUp() {
  terminal_.closeMaster();
  // From here on pump, type and stopOutput return without doing anything.
  master_ = -1;
}

void PtyRun::stopOutput(bool stopped) const {
  if (master_ < 0) return;
  // O_NOCTTY keeps the test from acquiring this terminal as its own. The stop belongs to the
  // terminal, not to this descriptor, so it lasts after the close.
  const int fd = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open the terminal's side");
  const int done = ::tcflow(fd, stopped ? TCOOFF : TCOON);
  ::close(fd);
  if (done != 0) throw std::runtime_error("tcflow");
}

// After hangUp the query fails and the modes come back all zero.
termios PtyRun::modes() const {
  termios modes{};
  ::tcgetattr(master_, &modes);
  return modes;
}

// The status is kept, since a process can be reaped only once; later calls return it at once. The
// clock is checked after waitpid, so even a limit of zero looks once.
std::optional<int> PtyRun::waitForExit(std::chrono::milliseconds limit, bool pumping) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    if (pumping) pump();
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Takes what the program wrote between the last pump and its end.
  if (status_ && pumping) pump();
  return status_;
}

double PtyRun::cpuSeconds() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the name in parentheses: utime and stime are the 12th and 13th.
  const std::size_t close = line.rfind(')');
  // A process already reaped has no stat file, so the line is empty and the result is 0.
  if (close == std::string::npos) return 0;
  // Skipping the parenthesis and the blank makes the state field number 1. At 100 ticks a second,
  // a utime of 150 and a stime of 50 give 2.0 seconds.
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && rest >> field; ++i) {
    if (i >= 12) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool holdsOpen(pid_t pid, const fs::path& file) {
  std::error_code error;
  // The links in /proc hold resolved paths, so the file's own symbolic links must be resolved
  // before comparing.
  const fs::path target = fs::canonical(file, error);
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code linkError;
    // A descriptor may close during the walk. Its failed read gives an empty path, which would
    // equal the target if that could not be resolved either, hence the error check.
    if (fs::read_symlink(entry.path(), linkError) == target && !linkError) return true;
  }
  return false;
}

bool sameModes(const termios& a, const termios& b) {
  // Compared by member, because the whole structure may hold padding with arbitrary bytes; line
  // speeds are not compared.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace glimra::terminal_testing
