// The process's signal dispositions, all in one place: every signal that would end
// the process gives the terminal back and lets a write finish first, then ends it as
// that signal; a stop gives the terminal back too, and resizes and resumes wake the view.
// Private to the platform layer: the rest of the program reaches these through the
// terminal view and the file system.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace glimra::platform {

// Takes the signals for the terminal on fd: the ending ones, stop, resume and
// resize. original is the terminal's mode to give back; leaveBytes take it off the
// program's screen, written as far as the terminal takes them at once (fd should
// not block: the rest is dropped). Only one terminal can be armed at a time; false,
// with errno set, when it cannot be (EBUSY: one is armed already).
bool armTerminalSignals(int fd, const ::termios& original, std::string_view leaveBytes);

// Puts the terminal's handlers back as they were before arming, and closes the wake
// pipe. The ending handlers stay while output writes are kept whole.
void disarmTerminalSignals();

// Replaces the bytes that take the terminal off the program's screen; any length.
void setLeaveBytes(std::string_view leaveBytes);

// Whether the terminal is in the program's modes, so that a signal must give it back.
void setTerminalTaken(bool taken);

// Gives the terminal back now, as a signal that ends the process would: for an
// end that cannot go through the endings (memory has run out).
void giveTerminalBackNow();

// The terminal's answers to that many requests are still to come on fd (the keys'
// descriptor): a signal that gives the terminal back reads them first, for a
// short while at most, so that they never reach the shell.
void setAwaitedAnswers(int fd, int count);

// Readable after a resize or a resume.
int terminalWakeDescriptor();
void drainTerminalWake();

// True once after each resize / each resume from a stop.
bool takeTerminalResize();
bool takeTerminalResume();

// From now on, while the process writes its output: a signal that ends the process
// takes effect only once the write under way is whole, and a write past the file
// size limit fails (EFBIG) instead of ending the process. A signal ignored at start
// stays ignored. The file system sets it up when it opens the output, the console
// when standard output or standard error is not a terminal.
void keepOutputWritesWhole();

// The key terminal hung up: ends the process as SIGHUP does, with its handler when
// it has one; returns only when SIGHUP is ignored.
void raiseHangUp();

// Holds the asynchronous signals handled here for its lifetime, so that shared state
// changes whole; a fault still reaches its handler.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;  // the mask before
};

}  // namespace glimra::platform
