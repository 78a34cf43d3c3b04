// The terminal view's output: ncurses writes into a file in memory, and what it
// wrote goes to the terminal by writes that never wait for it.
#include "platform/terminal/TerminalOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/process/Clock.h"

namespace glimra::platform {
namespace {

// The most a write gives a terminal whose description may block, once poll has
// found it room: a terminal with any room takes that much without waiting, and
// far less than its buffer holds.
constexpr std::size_t kSmallWrite = 1024;

}  // namespace

TerminalOutput::TerminalOutput(int capture, int terminal)
    : capture_(capture),
      terminal_(terminal),
      mayBlock_(terminal >= 0 && (::fcntl(terminal, F_GETFL) & O_NONBLOCK) == 0) {
  pending_.reserve(64 * 1024);
}

TerminalOutput::~TerminalOutput() {
  ::close(capture_);
  ::close(terminal_);
}

bool TerminalOutput::takeCaptured() {
  const off_t length = ::lseek(capture_, 0, SEEK_CUR);
  if (length <= 0) return false;
  const std::size_t at = pending_.size();
  pending_.resize(at + static_cast<std::size_t>(length));
  const ssize_t n = ::pread(capture_, pending_.data() + at, static_cast<std::size_t>(length), 0);
  pending_.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  dropCaptured();
  return n > 0;
}

void TerminalOutput::dropCaptured() {
  [[maybe_unused]] const int truncated = ::ftruncate(capture_, 0);
  ::lseek(capture_, 0, SEEK_SET);
}

void TerminalOutput::flush() {
  while (behind() && !gone_) {
    std::size_t length = pending_.size() - sent_;
    if (mayBlock_) {
      pollfd p{terminal_, POLLOUT, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        gone_ = true;
        break;
      }
      length = std::min(length, kSmallWrite);
    }
    // The description's flags are never changed: other programs share it.
    const ssize_t n = ::write(terminal_, pending_.data() + sent_, length);
    if (n > 0) {
      sent_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else {
      gone_ = true;  // EIO after a hang-up, and the like
    }
  }
  if (!behind() || gone_) {
    pending_.clear();
    sent_ = 0;
  }
}

bool TerminalOutput::abandon() {
  const bool cut = sent_ > 0 && behind();
  const bool dropped = behind();
  pending_.clear();
  sent_ = 0;
  if (cut) pending_.push_back(kCancel);
  return dropped;
}

void TerminalOutput::drain(std::int64_t deadline) {
  flush();
  while (behind() && !gone_) {
    const std::int64_t left = deadline - monotonicNanos();
    if (left <= 0) break;
    pollfd p{terminal_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left / 1'000'000 + 1));
    if (ready < 0 && errno != EINTR) break;
    flush();
  }
  abandon();
  pending_.clear();  // not even the cancel: nothing follows
}

int openTerminalWithoutBlocking(int fd) {
  const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int own = ::open(self.c_str(), flags);
  if (own < 0) {
    char name[256];
    if (::ttyname_r(fd, name, sizeof name) == 0) own = ::open(name, flags);
  }
  if (own >= 0 && ::isatty(own) != 1) {
    ::close(own);
    own = -1;
  }
  if (own < 0) own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return own;
}

int openCapture() { return ::memfd_create("glimra-screen", MFD_CLOEXEC); }

int lookUpFailure() {
  if (errno == ENOMEM) return ENOMEM;
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  return errno == EMFILE || errno == ENFILE ? errno : 0;
}

}  // namespace glimra::platform
