// Signals while the terminal is taken over. The handlers use only write(),
// tcsetattr(), sigaction(), sigprocmask() and raise(): everything they send is
// prepared in advance.
#include "platform/TerminalSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace glimra::platform {
namespace {

enum class Kind { ending, stop, resume, resize };

struct Handled {
  int number;
  Kind kind;
};

// Ending signals give the terminal back and then do what they would have done.
constexpr Handled kHandled[] = {
    {SIGINT, Kind::ending},  {SIGTERM, Kind::ending}, {SIGHUP, Kind::ending},
    {SIGQUIT, Kind::ending}, {SIGSEGV, Kind::ending}, {SIGABRT, Kind::ending},
    {SIGBUS, Kind::ending},  {SIGFPE, Kind::ending},  {SIGILL, Kind::ending},
    {SIGTSTP, Kind::stop},   {SIGCONT, Kind::resume}, {SIGWINCH, Kind::resize},
};
constexpr std::size_t kHandledCount = std::size(kHandled);

struct Armed {
  bool armed = false;
  int fd = -1;
  termios original{};
  char leave[1024];
  std::size_t leaveLength = 0;
  int wake[2] = {-1, -1};
  struct sigaction previous[kHandledCount];
  bool installed[kHandledCount] = {};
  bool ownStack = false;
};

Armed armed;
volatile sig_atomic_t taken = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;

// Lets a crash from running out of stack still reach its handler.
alignas(16) char handlerStack[64 * 1024];

void writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void giveBack() {
  if (!taken) return;
  taken = 0;
  writeAll(armed.fd, armed.leave, armed.leaveLength);
  ::tcsetattr(armed.fd, TCSANOW, &armed.original);
}

void wakeView() {
  const char byte = 1;
  // A full pipe is already readable, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t n = ::write(armed.wake[1], &byte, 1);
}

void setDefault(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, nullptr);
}

void onEnding(int number) {
  giveBack();
  setDefault(number);
  // Blocked while this handler runs: the default action comes as it returns (a
  // fault that returns faults again, now with the default action).
  ::raise(number);
}

void onStop(int) {
  const int savedErrno = errno;
  giveBack();
  struct sigaction ours {};
  ::sigaction(SIGTSTP, nullptr, &ours);
  setDefault(SIGTSTP);
  sigset_t stop;
  sigset_t previous;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, &previous);
  ::raise(SIGTSTP);  // the process stops here until it is continued
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  resumed = 1;
  wakeView();
  errno = savedErrno;
}

void onResume(int) {
  const int savedErrno = errno;
  resumed = 1;
  wakeView();
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  resized = 1;
  wakeView();
  errno = savedErrno;
}

void (*handlerFor(Kind kind))(int) {
  switch (kind) {
    case Kind::ending: return onEnding;
    case Kind::stop: return onStop;
    case Kind::resume: return onResume;
    case Kind::resize: return onResize;
  }
  return SIG_DFL;
}

sigset_t handledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const Handled& h : kHandled) sigaddset(&set, h.number);
  return set;
}

// The asynchronous ones only: a fault while they are held still ends the process.
sigset_t heldSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH}) {
    sigaddset(&set, number);
  }
  return set;
}

bool takeFlag(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  HeldTerminalSignals hold;
  flag = 0;
  return true;
}

}  // namespace

HeldTerminalSignals::HeldTerminalSignals() {
  const sigset_t set = heldSet();
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

HeldTerminalSignals::~HeldTerminalSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

bool armTerminalSignals(int fd, const termios& original, std::string_view leaveBytes) {
  if (armed.armed) return false;
  if (::pipe2(armed.wake, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  HeldTerminalSignals hold;
  armed.armed = true;
  armed.fd = fd;
  armed.original = original;
  taken = 0;
  resized = 0;
  resumed = 0;
  setLeaveBytes(leaveBytes);

  stack_t current{};
  armed.ownStack = false;
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ours{};
    ours.ss_sp = handlerStack;
    ours.ss_size = sizeof handlerStack;
    armed.ownStack = ::sigaltstack(&ours, nullptr) == 0;
  }

  const sigset_t mask = handledSet();
  for (std::size_t i = 0; i < kHandledCount; ++i) {
    const Handled& h = kHandled[i];
    armed.installed[i] = false;
    if (::sigaction(h.number, nullptr, &armed.previous[i]) != 0) continue;
    // A signal the process was told to ignore (nohup, a background job) stays ignored.
    const bool ignored =
        armed.previous[i].sa_handler == SIG_IGN && !(armed.previous[i].sa_flags & SA_SIGINFO);
    if (ignored && (h.kind == Kind::ending || h.kind == Kind::stop)) continue;
    struct sigaction action {};
    action.sa_handler = handlerFor(h.kind);
    action.sa_mask = mask;
    action.sa_flags = SA_RESTART | (h.kind == Kind::ending ? SA_ONSTACK : 0);
    armed.installed[i] = ::sigaction(h.number, &action, nullptr) == 0;
  }
  return true;
}

void disarmTerminalSignals() {
  if (!armed.armed) return;
  {
    HeldTerminalSignals hold;
    for (std::size_t i = 0; i < kHandledCount; ++i) {
      if (armed.installed[i]) ::sigaction(kHandled[i].number, &armed.previous[i], nullptr);
      armed.installed[i] = false;
    }
    if (armed.ownStack) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
      armed.ownStack = false;
    }
    taken = 0;
    ::close(armed.wake[0]);
    ::close(armed.wake[1]);
    armed.wake[0] = armed.wake[1] = -1;
    armed.armed = false;
  }
}

void setLeaveBytes(std::string_view leaveBytes) {
  HeldTerminalSignals hold;
  const std::size_t n = std::min(leaveBytes.size(), sizeof armed.leave);
  std::memcpy(armed.leave, leaveBytes.data(), n);
  armed.leaveLength = n;
}

void setTerminalTaken(bool on) { taken = on ? 1 : 0; }

int terminalWakeDescriptor() { return armed.wake[0]; }

void drainTerminalWake() {
  char buffer[64];
  while (armed.wake[0] >= 0 && ::read(armed.wake[0], buffer, sizeof buffer) > 0) {
  }
}

bool takeTerminalResize() { return takeFlag(resized); }
bool takeTerminalResume() { return takeFlag(resumed); }

}  // namespace glimra::platform
