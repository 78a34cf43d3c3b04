// Signals while the terminal is taken over: the terminal given back on the way out,
// suspend and resume, and resizes passed on to the view through a wake pipe.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace glimra::platform {

// Installs the handlers for the terminal on fd. original is the terminal's mode
// to give back; leaveBytes take it off the program's screen. Only one terminal
// can be armed at a time; false when it cannot be armed.
bool armTerminalSignals(int fd, const termios& original, std::string_view leaveBytes);

// Puts every handler back as it was before arming, and closes the wake pipe.
void disarmTerminalSignals();

// Replaces the bytes that take the terminal off the program's screen.
void setLeaveBytes(std::string_view leaveBytes);

// Whether the terminal is in the program's modes, so that a signal must give it back.
void setTerminalTaken(bool taken);

// Readable after a resize or a resume.
int terminalWakeDescriptor();
void drainTerminalWake();

// True once after each resize / each resume from a stop.
bool takeTerminalResize();
bool takeTerminalResume();

// Holds the handled signals for its lifetime, so that shared state changes whole.
class HeldTerminalSignals {
 public:
  HeldTerminalSignals();
  ~HeldTerminalSignals();
  HeldTerminalSignals(const HeldTerminalSignals&) = delete;
  HeldTerminalSignals& operator=(const HeldTerminalSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace glimra::platform
