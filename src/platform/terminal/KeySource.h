// Where keys come from: the interface the console reads them through, and the
// platform's sources (a terminal, a pipe or file, none).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/process/Clock.h"
#include "platform/terminal/KeyDecoder.h"

namespace glimra::platform {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Adds the keys that have come to queue, as many as it has room for, without
  // waiting; now is monotonicNanos(). True when bytes came, so that more may
  // already wait behind them.
  virtual bool read(std::int64_t now, KeyQueue& queue) = 0;
  // Becomes readable when keys may have come; -1 when there is nothing to wait on.
  virtual int descriptor() const { return -1; }
  // When read must look again though the descriptor stays quiet (to tell a lone
  // Esc); kNoDeadline when nothing waits on the clock.
  virtual std::int64_t deadline() const { return kNoDeadline; }
  // While bytes have come that may begin a key still to be told (an Esc, a key's
  // sequence): the moment past which that key is not waited for; kNoDeadline for none.
  virtual std::int64_t keyDeadline() const { return kNoDeadline; }
  // No key can come any more, and every key that came is in the queue.
  virtual bool ended() const = 0;
  // The source is a terminal that hung up (its end, EIO or POLLHUP): ended, and
  // nothing of the hang-up became a key.
  virtual bool hungUp() const { return false; }
  // The terminal's answers to the status request read since the last call; they
  // are never keys.
  virtual int takeStatusAnswers() { return 0; }
  // The terminal the keys are read from, -1 for none.
  virtual int terminalDescriptor() const { return -1; }
  // Gives back what the source took (a terminal's modes). Idempotent.
  virtual void finish() {}
  // Whether a notch of the mouse wheel is a key (scanCodes::kWheelUp, kWheelDown)
  // from now on; by default it is not, and a source with no mouse has none.
  virtual void wantWheel(bool) {}
};

// A terminal whose modes someone else sets (the terminal view): escape sequences
// decoded, a lone Esc told apart by the clock, the terminal's reports left out.
std::unique_ptr<KeySource> terminalKeys(int fd);

// A terminal that nobody draws on: its keys read as terminalKeys reads them, with
// the terminal put into unbuffered input without echo and without flow control
// (signal keys kept, Ctrl-S and Ctrl-Q keys like any other) until
// finish, or a signal that ends or stops the process. nullptr when fd's modes
// cannot be set or its signals armed, with the system's error in error.
std::unique_ptr<KeySource> rawTerminalKeys(int fd, int& error);

// A pipe or file: every byte is one key.
std::unique_ptr<KeySource> byteKeys(int fd);

// No key can ever come.
std::unique_ptr<KeySource> noKeys();

}  // namespace glimra::platform
