// The platform's key sources: a terminal's bytes decoded, a pipe's or file's bytes
// taken as they are, and none.
#include "platform/terminal/KeySource.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/process/Signals.h"
#include "platform/terminal/TakenTerminal.h"

namespace glimra::platform {
namespace {

struct Got {
  bool bytes = false;  // some came
  bool ended = false;  // the end of input, or a terminal that hung up: no more can come
};

// A hang-up shows as POLLHUP or POLLERR, an end of file or EIO: none of it is data.

// Reads what fd holds without waiting, no more bytes than queue has room for
// (a decoded key takes at least one byte), and hands each byte to take.
template <typename Take>
Got readWaiting(int fd, const KeyQueue& queue, Take take) {
  Got got;
  while (queue.room() > 0) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return got;
    if (p.revents & (POLLNVAL | POLLERR)) {
      got.ended = true;
      return got;
    }
    std::uint8_t buffer[256];
    const std::size_t want = std::min(sizeof buffer, queue.room());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return got;
    if (n <= 0) {
      got.ended = true;
      return got;
    }
    got.bytes = true;
    for (ssize_t i = 0; i < n; ++i) take(buffer[i]);
    if (static_cast<std::size_t>(n) < want) return got;
  }
  return got;
}

class ByteKeys final : public KeySource {
 public:
  explicit ByteKeys(int fd) : fd_(fd) {}

  bool read(std::int64_t, KeyQueue& queue) override {
    if (ended_) return false;
    const Got got =
        readWaiting(fd_, queue, [&](std::uint8_t byte) { queue.push(KeyText::ordinary(byte)); });
    ended_ = got.ended;
    return got.bytes;
  }
  int descriptor() const override { return ended_ ? -1 : fd_; }
  bool ended() const override { return ended_; }

 private:
  int fd_;
  bool ended_ = false;
};

class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

  bool read(std::int64_t now, KeyQueue& queue) override {
    if (ended_) return false;
    decoder_.expire(now, queue);
    const Got got =
        readWaiting(fd_, queue, [&](std::uint8_t byte) { decoder_.feed(byte, now, queue); });
    if (got.ended) {
      // A terminal ends only by hanging up: a key cut short by it is no key.
      decoder_.drop();
      ended_ = true;
    }
    return got.bytes;
  }
  int descriptor() const override { return ended_ ? -1 : fd_; }
  std::int64_t deadline() const override {
    return decoder_.pending() ? decoder_.deadline() : kNoDeadline;
  }
  std::int64_t keyDeadline() const override { return decoder_.keyDeadline(); }
  bool ended() const override { return ended_; }
  bool hungUp() const override { return ended_ && terminal_; }
  int terminalDescriptor() const override { return terminal_ && !ended_ ? fd_ : -1; }
  int takeStatusAnswers() override { return decoder_.takeStatusAnswers(); }
  void wantWheel(bool wanted) override { decoder_.wantWheel(wanted); }

 protected:
  int fd() const { return fd_; }

 private:
  int fd_;
  bool terminal_;  // a terminal rather than a pipe that stands in for one
  bool ended_ = false;
  KeyDecoder decoder_;
};

// The terminal's modes are the program's from construction to finish; a signal that
// ends or stops the process gives the original back (the terminal signal handlers).
class RawTerminalKeys final : public TerminalKeys {
 public:
  RawTerminalKeys(int fd, TakenTerminal taken) : TerminalKeys(fd), taken_(std::move(taken)) {}
  ~RawTerminalKeys() override { finish(); }

  bool read(std::int64_t now, KeyQueue& queue) override {
    // Back from a stop, which gave the terminal its own modes back: take it again.
    if (!finished_ && takeTerminalResume()) {
      drainTerminalWake();
      taken_.takeAgain();
    }
    return TerminalKeys::read(now, queue);
  }

  void finish() override {
    if (finished_) return;
    finished_ = true;
    taken_.giveBack();
    taken_.disarm();
  }

 private:
  TakenTerminal taken_;
  bool finished_ = false;
};

class NoKeys final : public KeySource {
 public:
  bool read(std::int64_t, KeyQueue&) override { return false; }
  bool ended() const override { return true; }
};

}  // namespace

std::unique_ptr<KeySource> terminalKeys(int fd) { return std::make_unique<TerminalKeys>(fd); }

std::unique_ptr<KeySource> rawTerminalKeys(int fd, int& error) {
  error = 0;
  termios original{};
  if (::tcgetattr(fd, &original) != 0) {
    error = errno;
    return nullptr;
  }
  termios raw = original;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C, Ctrl-Z
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);   // Ctrl-S never stops the program
  // A read comes only after poll has found bytes: it takes what is there.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Nothing is drawn, so nothing needs to be sent to leave the program's screen.
  TakenTerminal taken;
  if (!taken.arm(fd, original, "") || !taken.take(raw)) {
    error = errno != 0 ? errno : EIO;
    return nullptr;
  }
  return std::make_unique<RawTerminalKeys>(fd, std::move(taken));
}

std::unique_ptr<KeySource> byteKeys(int fd) { return std::make_unique<ByteKeys>(fd); }

std::unique_ptr<KeySource> noKeys() { return std::make_unique<NoKeys>(); }

}  // namespace glimra::platform
