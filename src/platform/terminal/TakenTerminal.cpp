// Taking the terminal and giving it back, with the signals held so that a handler
// sees the terminal either taken or given back, never half way.
#include "platform/terminal/TakenTerminal.h"

#include "platform/process/Signals.h"

namespace glimra::platform {

TakenTerminal::TakenTerminal(TakenTerminal&& other) noexcept
    : fd_(other.fd_),
      armed_(other.armed_),
      taken_(other.taken_),
      original_(other.original_),
      modes_(other.modes_) {
  other.armed_ = false;
  other.taken_ = false;
}

bool TakenTerminal::arm(int fd, const termios& original, std::string_view leaveBytes) {
  if (armed_ || !armTerminalSignals(fd, original, leaveBytes)) return false;
  fd_ = fd;
  original_ = original;
  armed_ = true;
  return true;
}

void TakenTerminal::leaveWith(std::string_view leaveBytes) {
  if (armed_) setLeaveBytes(leaveBytes);
}

bool TakenTerminal::take(const termios& modes) {
  if (!armed_) return false;
  HeldSignals hold;
  if (::tcsetattr(fd_, TCSANOW, &modes) != 0) return false;
  modes_ = modes;
  taken_ = true;
  setTerminalTaken(true);
  return true;
}

void TakenTerminal::giveBack() {
  if (!taken_) return;
  HeldSignals hold;
  ::tcsetattr(fd_, TCSANOW, &original_);
  taken_ = false;
  setTerminalTaken(false);
}

void TakenTerminal::disarm() {
  if (!armed_) return;
  giveBack();
  armed_ = false;
  disarmTerminalSignals();
}

}  // namespace glimra::platform
