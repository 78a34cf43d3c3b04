// The terminal view's bytes on their way to the terminal: caught from ncurses in
// memory, then written only as fast as the terminal takes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glimra::platform {

// CAN: ends an escape sequence under way, so that what follows is read afresh.
inline constexpr char kCancel = '\x18';

class TerminalOutput {
 public:
  // Takes over both descriptors: capture, the file ncurses writes into; terminal,
  // the terminal, best an open file description of its own that never blocks.
  TerminalOutput(int capture, int terminal);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  int terminal() const { return terminal_; }
  // Moves what ncurses has written since the last call behind the bytes pending;
  // whether it wrote anything.
  bool takeCaptured();
  // Forgets what ncurses has written since the last call.
  void dropCaptured();
  void append(std::string_view bytes) { pending_.append(bytes); }
  // Writes what the terminal takes now, without waiting.
  void flush();
  std::size_t pendingBytes() const { return pending_.size() - sent_; }
  // Bytes wait that the terminal has not taken.
  bool behind() const { return sent_ < pending_.size(); }
  // The terminal hung up or failed: nothing more is written.
  bool gone() const { return gone_; }
  // Drops the bytes pending; a frame cut short is cancelled, so that what follows
  // is never read as part of an escape sequence. True when bytes were dropped.
  bool abandon();
  // Writes the bytes pending, waiting for the terminal until deadline (steady
  // clock nanoseconds) at most; whatever it has not taken then is dropped.
  void drain(std::int64_t deadline);

 private:
  int capture_;
  int terminal_;
  std::string pending_;
  std::size_t sent_ = 0;  // of pending_, what the terminal has taken
  bool gone_ = false;
  // The terminal's description may block (it is the one the shell shares, whose
  // flags are left alone): each write waits until poll finds the terminal room, and
  // is small enough to go without waiting.
  bool mayBlock_ = false;
};

// An open file description of the terminal on fd of the process's own, that does not
// block; the one fd refers to (the shell's too) is left as it is. Where the terminal
// cannot be opened again, a descriptor of the description fd refers to; -1 when
// there is none.
int openTerminalWithoutBlocking(int fd);

// A file in memory for ncurses to write into; -1 and errno when there is none.
int openCapture();

// Why the terminfo look-up, which opens files of its own, failed: ENOMEM when
// errno says so, EMFILE or ENFILE when no descriptor can be had now, else 0 (the
// terminal is not one that can be driven).
int lookUpFailure();

}  // namespace glimra::platform
