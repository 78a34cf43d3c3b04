// The terminal in the program's modes, and the signal handlers that give it back:
// the one place where the terminal is taken and given back.
#pragma once

#include <termios.h>

#include <string_view>

namespace glimra::platform {

// From arm to disarm the process's terminal signals serve this terminal; between
// take and giveBack it is in the program's modes, and a signal that ends or stops
// the process gives it back first (its original modes, the leave bytes).
class TakenTerminal {
 public:
  TakenTerminal() = default;
  TakenTerminal(TakenTerminal&& other) noexcept;
  TakenTerminal& operator=(TakenTerminal&&) = delete;
  ~TakenTerminal() {
    giveBack();
    disarm();
  }

  // Arms the terminal signals for fd (best a description that never blocks):
  // original is what to give back, leaveBytes take the terminal off the
  // program's screen. False when they cannot be armed. Nothing is taken yet.
  bool arm(int fd, const termios& original, std::string_view leaveBytes);
  // Replaces the leave bytes; any length.
  void leaveWith(std::string_view leaveBytes);
  // Puts the terminal into modes, which stay the program's; false when it refuses
  // them, and then nothing is taken.
  bool take(const termios& modes);
  // Back from a stop, which gave the terminal its own modes back: the program's again.
  void takeAgain() { take(modes_); }
  // The original modes back. Idempotent.
  void giveBack();
  // The signal handlers back as they were before arm. Idempotent.
  void disarm();

 private:
  int fd_ = -1;
  bool armed_ = false;
  bool taken_ = false;
  termios original_{};
  termios modes_{};  // the program's
};

}  // namespace glimra::platform
