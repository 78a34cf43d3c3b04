// The process's signal dispositions. The handlers use only write(), read(), poll(),
// clock_gettime(), tcsetattr(), sigaction(), sigprocmask() and raise(): everything
// they send is prepared in advance.
#include "platform/process/Signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/process/TerminalAnswers.h"

namespace glimra::platform {
namespace {

enum class Kind : unsigned char {
  none,    // left as it is
  ending,  // ends the process: the terminal given back, the write under way whole
  fault,   // the same, raised by the instruction that faulted: run on a stack of its own
  stop,
  resume,
  resize,
};

Kind kindOf(int number) {
  switch (number) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGUSR1:
    case SIGUSR2:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGPOLL:
    case SIGPWR: return Kind::ending;
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGSYS: return Kind::fault;
    case SIGTSTP: return Kind::stop;
    case SIGCONT: return Kind::resume;
    case SIGWINCH: return Kind::resize;
    default: break;
  }
  // The real-time signals the C library leaves to programs.
  return number >= SIGRTMIN && number <= SIGRTMAX ? Kind::ending : Kind::none;
}

bool endsProcess(Kind kind) { return kind == Kind::ending || kind == Kind::fault; }

void onEnding(int number);
void onStop(int number);
void onResume(int number);
void onResize(int number);

// Lets a crash from running out of stack still reach its handler.
alignas(16) char faultStack[64 * 1024];

// All the state the handlers share with the program, for the life of the process.
// Trivially destructible, so that a signal during the process's exit still finds it.
class SignalHome {
 public:
  bool armTerminal(int fd, const termios& original, std::string_view leaveBytes);
  void disarmTerminal();
  void setLeave(std::string_view leaveBytes);
  void setTaken(bool on) { taken_ = on ? 1 : 0; }
  void setAwaited(int fd, int count) {
    answerFd_ = fd;
    awaited_ = count;
  }
  void keepWritesWhole();
  int wakeDescriptor() const { return wake_[0]; }
  void drainWake();
  const sigset_t& held() {
    prepare();
    return held_;
  }
  bool takeResize() { return takeFlag(resized_); }
  bool takeResume() { return takeFlag(resumed_); }

  // For the handlers.
  void giveBack();
  void readAwaitedAnswers();
  void wakeView();
  void noteResize() { resized_ = 1; }
  void noteResume() { resumed_ = 1; }

 private:
  struct Slot {
    Kind kind = Kind::none;
    bool installed = false;
    struct sigaction previous {};
  };

  void prepare();
  // Puts this module's disposition on every signal it handles that is free for it;
  // terminal: stop, resume and resize too, and over a handler set by someone else.
  void install(bool terminal);
  void take(int number, Slot& slot);
  void putBack(int number, Slot& slot);
  void setFaultStack();
  bool takeFlag(volatile sig_atomic_t& flag);

  bool prepared_ = false;
  bool terminalArmed_ = false;
  bool writesKept_ = false;
  bool ownStack_ = false;
  Slot slots_[NSIG]{};
  sigset_t handled_{};  // blocked while a handler runs
  sigset_t held_{};     // the asynchronous ones: a fault while they are held still ends the process
  int fd_ = -1;
  termios original_{};
  int originalFlags_ = -1;  // fd_'s file status flags
  // Owned; replaced whole with the signals held, so that a handler sees old or new.
  char* leave_ = nullptr;
  std::size_t leaveLength_ = 0;
  int wake_[2] = {-1, -1};
  volatile sig_atomic_t taken_ = 0;
  volatile sig_atomic_t answerFd_ = -1;
  volatile sig_atomic_t awaited_ = 0;
  volatile sig_atomic_t resized_ = 0;
  volatile sig_atomic_t resumed_ = 0;
};

constinit SignalHome home;

void SignalHome::prepare() {
  if (prepared_) return;
  prepared_ = true;
  sigemptyset(&handled_);
  sigemptyset(&held_);
  for (int number = 1; number < NSIG; ++number) {
    const Kind kind = kindOf(number);
    slots_[number].kind = kind;
    if (kind == Kind::none) continue;
    sigaddset(&handled_, number);
    if (kind != Kind::fault) sigaddset(&held_, number);
  }
}

void SignalHome::take(int number, Slot& slot) {
  struct sigaction action {};
  switch (slot.kind) {
    case Kind::ending:
    case Kind::fault: action.sa_handler = onEnding; break;
    case Kind::stop: action.sa_handler = onStop; break;
    case Kind::resume: action.sa_handler = onResume; break;
    case Kind::resize: action.sa_handler = onResize; break;
    case Kind::none: return;
  }
  // A write past the file size limit then fails with EFBIG, and the program says so.
  if (number == SIGXFSZ && writesKept_) action.sa_handler = SIG_IGN;
  action.sa_mask = handled_;
  action.sa_flags = SA_RESTART | (slot.kind == Kind::fault ? SA_ONSTACK : 0);
  if (::sigaction(number, &action, nullptr) == 0) slot.installed = true;
}

void SignalHome::putBack(int number, Slot& slot) {
  if (!slot.installed) return;
  ::sigaction(number, &slot.previous, nullptr);
  slot.installed = false;
}

void SignalHome::setFaultStack() {
  if (ownStack_) return;
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = faultStack;
  ours.ss_size = sizeof faultStack;
  ownStack_ = ::sigaltstack(&ours, nullptr) == 0;
}

void SignalHome::install(bool terminal) {
  prepare();
  setFaultStack();
  for (int number = 1; number < NSIG; ++number) {
    Slot& slot = slots_[number];
    if (slot.kind == Kind::none) continue;
    if (slot.installed) {
      if (number == SIGXFSZ) take(number, slot);  // now ignored while the output is open
      continue;
    }
    if (!terminal && !endsProcess(slot.kind)) continue;
    struct sigaction current {};
    // The real-time signals the C library keeps for itself refuse this.
    if (::sigaction(number, nullptr, &current) != 0) continue;
    const bool info = (current.sa_flags & SA_SIGINFO) != 0;
    // A signal the process was told to ignore (nohup, a background job) stays ignored.
    if (!info && current.sa_handler == SIG_IGN && slot.kind != Kind::resume &&
        slot.kind != Kind::resize) {
      continue;
    }
    // Only the terminal, which must be given back, takes a signal from another handler.
    if (!terminal && (info || current.sa_handler != SIG_DFL)) continue;
    slot.previous = current;
    take(number, slot);
  }
}

bool SignalHome::armTerminal(int fd, const termios& original, std::string_view leaveBytes) {
  if (terminalArmed_) {
    errno = EBUSY;
    return false;
  }
  setLeave(leaveBytes);
  if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  HeldSignals hold;
  terminalArmed_ = true;
  fd_ = fd;
  original_ = original;
  originalFlags_ = ::fcntl(fd, F_GETFL);
  taken_ = 0;
  resized_ = 0;
  resumed_ = 0;
  install(true);
  return true;
}

void SignalHome::disarmTerminal() {
  if (!terminalArmed_) return;
  char* leave = nullptr;
  {
    HeldSignals hold;
    bool anyLeft = false;
    for (int number = 1; number < NSIG; ++number) {
      Slot& slot = slots_[number];
      // The output's writes still need the ending handlers.
      if (writesKept_ && endsProcess(slot.kind)) {
        anyLeft = anyLeft || slot.installed;
        continue;
      }
      putBack(number, slot);
    }
    if (ownStack_ && !anyLeft) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
      ownStack_ = false;
    }
    taken_ = 0;
    ::close(wake_[0]);
    ::close(wake_[1]);
    wake_[0] = wake_[1] = -1;
    terminalArmed_ = false;
    leave = leave_;
    leave_ = nullptr;
    leaveLength_ = 0;
  }
  delete[] leave;
}

void SignalHome::setLeave(std::string_view leaveBytes) {
  char* fresh = nullptr;
  if (!leaveBytes.empty()) {
    fresh = new char[leaveBytes.size()];
    std::memcpy(fresh, leaveBytes.data(), leaveBytes.size());
  }
  char* old = nullptr;
  {
    HeldSignals hold;
    old = leave_;
    leave_ = fresh;
    leaveLength_ = leaveBytes.size();
  }
  delete[] old;
}

void SignalHome::keepWritesWhole() {
  HeldSignals hold;
  writesKept_ = true;
  install(false);
}

void SignalHome::drainWake() {
  char buffer[64];
  while (wake_[0] >= 0 && ::read(wake_[0], buffer, sizeof buffer) > 0) {
  }
}

bool SignalHome::takeFlag(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  HeldSignals hold;
  flag = 0;
  return true;
}

void SignalHome::giveBack() {
  if (!taken_) return;
  taken_ = 0;
  // As much as the terminal takes now: a terminal that is stopped or gone gets
  // nothing, and the process never waits for it. A description that blocks is
  // shared with other programs and keeps its flags: each piece waits until poll
  // finds room, and is small enough to go without waiting.
  const bool mayBlock = originalFlags_ < 0 || (originalFlags_ & O_NONBLOCK) == 0;
  for (std::size_t sent = 0; sent < leaveLength_;) {
    pollfd room{fd_, POLLOUT, 0};
    if (::poll(&room, 1, 0) <= 0 || !(room.revents & POLLOUT)) break;
    const std::size_t rest = leaveLength_ - sent;
    const ssize_t n = ::write(fd_, leave_ + sent, mayBlock && rest > 256 ? 256 : rest);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  readAwaitedAnswers();
  ::tcsetattr(fd_, TCSANOW, &original_);
}

// Reads the terminal's answers still to come, for a while at most, so that the
// shell never gets them; whatever else comes with them is dropped too.
void SignalHome::readAwaitedAnswers() {
  const int fd = answerFd_;
  int awaited = awaited_;
  awaited_ = 0;
  if (fd < 0 || awaited <= 0) return;
  constexpr long kWaitMs = kLastAnswersWait / 1'000'000;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  int state = 0;  // 0: between sequences, 1: after ESC, 2: in a CSI sequence
  CsiParameters csi;
  while (awaited > 0) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsed =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    if (elapsed >= kWaitMs) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kWaitMs - elapsed)) <= 0 || !(p.revents & POLLIN)) return;
    unsigned char bytes[256];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      const unsigned char b = bytes[i];
      if (b == 27) {
        state = 1;
      } else if (state == 1) {
        state = b == '[' ? 2 : 0;
        csi = CsiParameters{};
      } else if (state == 2 && b >= 0x30 && b <= 0x3F) {
        csi.take(b);
      } else if (state == 2 && b >= 0x40 && b <= 0x7E) {
        if (answersStatusRequest(csi, b)) --awaited;
        state = 0;
      } else if (state == 2 && (b < 0x20 || b > 0x7E)) {
        state = 0;
      }
    }
  }
}

void SignalHome::wakeView() {
  const char byte = 1;
  // A full pipe is already readable, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
}

void setDefault(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, nullptr);
}

void onEnding(int number) {
  home.giveBack();
  setDefault(number);
  // Blocked while this handler runs: the default action comes as it returns, after
  // the write it came in (a fault that returns faults again, now with the default action).
  ::raise(number);
}

void onStop(int) {
  const int savedErrno = errno;
  home.giveBack();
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
  home.noteResume();
  home.wakeView();
  errno = savedErrno;
}

void onResume(int) {
  const int savedErrno = errno;
  home.noteResume();
  home.wakeView();
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  home.noteResize();
  home.wakeView();
  errno = savedErrno;
}

}  // namespace

HeldSignals::HeldSignals() { ::sigprocmask(SIG_BLOCK, &home.held(), &previous_); }

HeldSignals::~HeldSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

bool armTerminalSignals(int fd, const termios& original, std::string_view leaveBytes) {
  return home.armTerminal(fd, original, leaveBytes);
}

void disarmTerminalSignals() { home.disarmTerminal(); }

void setLeaveBytes(std::string_view leaveBytes) { home.setLeave(leaveBytes); }

void setTerminalTaken(bool taken) { home.setTaken(taken); }

void giveTerminalBackNow() {
  HeldSignals hold;
  home.giveBack();
}

void setAwaitedAnswers(int fd, int count) { home.setAwaited(fd, count); }

int terminalWakeDescriptor() { return home.wakeDescriptor(); }

void drainTerminalWake() { home.drainWake(); }

bool takeTerminalResize() { return home.takeResize(); }

bool takeTerminalResume() { return home.takeResume(); }

void keepOutputWritesWhole() { home.keepWritesWhole(); }

void raiseHangUp() { ::raise(SIGHUP); }

}  // namespace glimra::platform
