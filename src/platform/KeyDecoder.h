// Keys as the PC keyboard buffer holds them, and the pure decoder that turns the
// bytes a terminal sends into such keys, telling a lone Esc from a key's sequence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

 private:
  // The ends first: a poll with no key reads only them.
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::array<KeyText, kCapacity> keys_{};
};

// Decodes terminal bytes (times in nanoseconds of a monotonic clock). A sequence
// gives at most one key, so never more keys than bytes.
class KeyDecoder {
 public:
  static constexpr std::int64_t kEscTimeout = 25'000'000;  // 25 ms

  void feed(std::uint8_t byte, std::int64_t now, KeyQueue& out);
  // Finishes a sequence that has waited kEscTimeout since its last byte.
  void expire(std::int64_t now, KeyQueue& out);
  // No byte can come any more: finishes whatever is pending.
  void flush(KeyQueue& out);
  bool pending() const { return state_ != State::ground; }
  // When a pending sequence is finished by expire.
  std::int64_t deadline() const { return lastByteTime_ + kEscTimeout; }

 private:
  enum class State { ground, escape, csi, ss3, linuxFunction };
  void finishCsi(std::uint8_t final, KeyQueue& out);
  void finishSs3(std::uint8_t final, KeyQueue& out);

  State state_ = State::ground;
  std::int64_t lastByteTime_ = 0;
  std::array<std::uint8_t, 16> params_{};
  std::size_t paramCount_ = 0;
};

}  // namespace glimra::platform
