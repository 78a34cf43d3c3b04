// Keys as the PC keyboard buffer holds them, and the pure decoder that turns the
// bytes a terminal sends into such keys, telling a lone Esc from a key's sequence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/process/Clock.h"
#include "platform/process/TerminalAnswers.h"

namespace glimra::platform {

// One key: one character for an ordinary key, NUL and the PC scan code for an
// extended key, nothing when no key waits.
// Four bytes, so that a key is passed in one register: a key of three bytes is
// put together on the stack, and the scan polls for one after every chunk.
struct alignas(4) KeyText {
  std::uint8_t length = 0;
  std::array<std::uint8_t, 2> bytes{};

  static KeyText ordinary(std::uint8_t c) { return KeyText{1, {c, 0}}; }
  static KeyText extended(std::uint8_t scanCode) { return KeyText{2, {0, scanCode}}; }
  bool empty() const { return length == 0; }
  bool isEsc() const { return length == 1 && bytes[0] == 27; }
  bool isSpace() const { return length == 1 && bytes[0] == 32; }
  bool operator==(const KeyText&) const = default;
};

// PC scan codes of the extended keys.
namespace scanCodes {
inline constexpr std::uint8_t kUp = 0x48, kDown = 0x50, kRight = 0x4D, kLeft = 0x4B, kHome = 0x47,
                              kEnd = 0x4F, kPageUp = 0x49, kPageDown = 0x51, kInsert = 0x52,
                              kDelete = 0x53, kCentre = 0x4C, kBackTab = 0x0F, kF1 = 0x3B,
                              kF11 = 0x85, kF12 = 0x86, kUnknown = 0x00;
// Not the PC's: a notch of the mouse wheel, given only while it is wanted.
inline constexpr std::uint8_t kWheelUp = 0xF0, kWheelDown = 0xF1;
}  // namespace scanCodes

// Keys typed ahead, oldest first. Holds kCapacity keys; a key offered to a full
// queue is dropped, as the PC's buffer does.
class KeyQueue {
 public:
  static constexpr std::size_t kCapacity = 256;
  bool empty() const { return head_ == tail_; }
  std::size_t size() const { return tail_ - head_; }
  std::size_t room() const { return kCapacity - size(); }
  void push(KeyText key) {
    if (room() > 0) keys_[tail_++ % kCapacity] = key;
  }
  KeyText pop() { return empty() ? KeyText{} : keys_[head_++ % kCapacity]; }
  // The key that i keys wait before, i < size(): a look ahead that takes nothing.
  KeyText at(std::size_t i) const { return keys_[(head_ + i) % kCapacity]; }

 private:
  // The ends first: a poll with no key reads only them.
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::array<KeyText, kCapacity> keys_{};
};

// Decodes terminal bytes (times in nanoseconds of the steady clock) by the grammar
// of their sequences. ESC "[" and ESC "O" begin a sequence (CSI, SS3) that is read
// to its final byte however slowly and however long it comes; ESC "P", "]", "_",
// "^" and "X" begin a string (DCS, OSC, APC, PM, SOS), read to its ST or BEL; ESC and
// any other byte is Esc, and that byte the next key. Only an ESC with nothing after
// it is decided by the clock. A sequence gives at most one key, so never more keys
// than bytes. What the terminal sends of its own, asked or not (answers to status
// requests, cursor and device reports, mouse and focus reports, every string) is no
// key at all; status answers are counted.
class KeyDecoder {
 public:
  // How long an ESC that is the last byte received waits before it is a lone Esc.
  static constexpr std::int64_t kLoneEscWait = 100'000'000;  // 100 ms
  // The most bytes a sequence or string may have, ESC included: past it, a stream that
  // never ends is dropped whole and what follows is read afresh. Key sequences have
  // at most about 16; a terminal's longest answers a few hundred.
  static constexpr std::size_t kMaxSequence = 4096;
  void feed(std::uint8_t byte, std::int64_t now, KeyQueue& out);
  // Gives the lone Esc of an ESC that has waited kLoneEscWait with nothing after it.
  void expire(std::int64_t now, KeyQueue& out);
  // No byte can come any more (the terminal hung up): what is pending is dropped,
  // for a sequence cut short is no key.
  void drop() {
    state_ = State::ground;
    heldEsc_ = false;
    heldBytes_ = 0;
    afterString_ = false;
  }
  bool pending() const { return state_ != State::ground; }
  // Whether a notch of the mouse wheel (an SGR mouse report of button 64 or 65)
  // is a key, kWheelUp or kWheelDown; otherwise it is a report like any other.
  void wantWheel(bool wanted) { wheelWanted_ = wanted; }
  // Answers to the status request (CSI 5 n) since the last call.
  int takeStatusAnswers() {
    const int n = statusAnswers_;
    statusAnswers_ = 0;
    return n;
  }
  // When expire finishes what is pending; kNoDeadline when that is a begun sequence,
  // which only its further bytes finish.
  std::int64_t deadline() const {
    if (heldEsc_) return heldEscTime_ + kLoneEscWait;
    return state_ == State::escape ? escTime_ + kLoneEscWait : kNoDeadline;
  }
  // While the bytes pending may still be a key (an ESC, or a sequence that one began
  // that is no report yet): kLoneEscWait after that ESC, the moment past which the
  // key is no longer waited for; kNoDeadline when nothing pending can be a key.
  std::int64_t keyDeadline() const {
    if (heldEsc_) return heldEscTime_ + kLoneEscWait;
    const bool mayBeKey =
        state_ != State::ground && state_ != State::oldMouse && state_ != State::string;
    return mayBeKey ? escTime_ + kLoneEscWait : kNoDeadline;
  }

 private:
  enum class State {
    ground,
    escape,            // ESC, nothing yet after it
    csiParameters,     // ESC [ and parameter bytes
    csiIntermediates,  // then intermediate bytes
    ss3,               // ESC O and parameter bytes (modifiers)
    linuxFunction,     // ESC [ [: the Linux console's F1-F5
    oldMouse,          // ESC [ M: a mouse report of three more bytes
    string,            // a DCS, OSC, APC, PM or SOS string, until ST or BEL
  };
  void ground(std::uint8_t byte, std::int64_t now, KeyQueue& out);
  void escape(std::uint8_t byte, std::int64_t now, KeyQueue& out);
  void begin(State state);
  void finish(KeyText key, KeyQueue& out);
  // Gives the held ESC as Esc, when there is one.
  void releaseHeldEsc(KeyQueue& out);
  // A byte the grammar does not allow: the sequence is some key, and the byte starts afresh.
  void breakOff(std::uint8_t byte, std::int64_t now, KeyQueue& out);
  // A byte that continues the sequence; past kMaxSequence the sequence is dropped.
  void extend(KeyQueue& out);
  // The terminal's own sequence has ended: no key; an ESC held before it waits on.
  void endReport(KeyQueue& out);
  void finishCsi(std::uint8_t final, KeyQueue& out);
  void finishSs3(std::uint8_t final, KeyQueue& out);
  // Whether a CSI sequence with that final byte is something the terminal reports.
  bool report(std::uint8_t final) const;

  State state_ = State::ground;
  std::int64_t escTime_ = 0;
  std::size_t length_ = 0;  // bytes of the sequence so far, ESC included
  CsiParameters csi_;       // of the CSI sequence under way
  int mouseBytes_ = 0;      // of an old-style mouse report, the bytes still to come
  int statusAnswers_ = 0;
  bool wheelWanted_ = false;
  // The ESC being decided ended a string: a backslash after it is the rest of its ST.
  bool afterString_ = false;
  // An ESC followed by another: the first waits to see whether the second begins a
  // report, which the terminal may send between the bytes of a key that a slow
  // link has split. Then the first is still a key's start.
  bool heldEsc_ = false;
  std::int64_t heldEscTime_ = 0;
  // Bytes taken without a key besides the current sequence's own (a held ESC, the
  // reports after it): they count towards the bound of a sequence.
  std::size_t heldBytes_ = 0;
};

}  // namespace glimra::platform
