// Terminal byte sequences to PC keys.
#include "platform/KeyDecoder.h"

namespace glimra::platform {
namespace {

// PC scan codes of the extended keys.
constexpr std::uint8_t kUp = 0x48, kDown = 0x50, kRight = 0x4D, kLeft = 0x4B, kHome = 0x47,
                       kEnd = 0x4F, kPageUp = 0x49, kPageDown = 0x51, kInsert = 0x52,
                       kDelete = 0x53, kCentre = 0x4C, kBackTab = 0x0F, kF1 = 0x3B, kF11 = 0x85,
                       kF12 = 0x86, kUnknown = 0x00;

// The scan code of a cursor or function key named by the final byte of CSI or SS3.
int letterKey(std::uint8_t final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'E': return kCentre;
    case 'Z': return kBackTab;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return kF1 + (final - 'P');
    default: return -1;
  }
}

// The scan code of "CSI n ~".
std::uint8_t tildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4:
    case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<std::uint8_t>(kF1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<std::uint8_t>(kF1 + 5 + n - 17);
    case 23: return kF11;
    case 24: return kF12;
    default: return kUnknown;
  }
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte, std::int64_t now, KeyQueue& out) {
  lastByteTime_ = now;
  switch (state_) {
    case State::ground:
      if (byte == 27) {
        state_ = State::escape;
      } else {
        out.push(KeyText::ordinary(byte));
      }
      return;
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
        paramCount_ = 0;
      } else if (byte == 'O') {
        state_ = State::ss3;
        paramCount_ = 0;
      } else if (byte == 27) {
        // Esc pressed twice: the first was a key of its own.
        out.push(KeyText::ordinary(27));
      } else {
        // Esc and a character at once: the terminal's form of Alt and that key.
        state_ = State::ground;
        out.push(KeyText::extended(kUnknown));
      }
      return;
    case State::csi:
      if (paramCount_ == 0 && byte == '[') {
        state_ = State::linuxFunction;  // the Linux console's F1-F5: ESC [ [ A..E
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (paramCount_ < params_.size()) params_[paramCount_] = byte;
        ++paramCount_;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        finishCsi(byte, out);
      } else {
        // Not a sequence after all: end it as an unknown key and take the byte afresh.
        state_ = State::ground;
        out.push(KeyText::extended(kUnknown));
        feed(byte, now, out);
      }
      return;
    case State::ss3:
      if (byte >= '0' && byte <= '9' && paramCount_ < 4) {
        ++paramCount_;  // a modifier, as in ESC O 5 P
      } else {
        finishSs3(byte, out);
      }
      return;
    case State::linuxFunction:
      state_ = State::ground;
      if (byte >= 'A' && byte <= 'E') {
        out.push(KeyText::extended(static_cast<std::uint8_t>(kF1 + (byte - 'A'))));
      } else {
        out.push(KeyText::extended(kUnknown));
      }
      return;
  }
}

void KeyDecoder::finishCsi(std::uint8_t final, KeyQueue& out) {
  state_ = State::ground;
  if (final == '~') {
    int n = 0;
    for (std::size_t i = 0; i < paramCount_ && i < params_.size(); ++i) {
      const std::uint8_t c = params_[i];
      if (c < '0' || c > '9') break;  // the key number ends at ';' and its modifiers
      n = n * 10 + (c - '0');
      if (n > 1000) break;
    }
    out.push(KeyText::extended(tildeKey(n)));
    return;
  }
  const int key = letterKey(final);
  out.push(KeyText::extended(key < 0 ? kUnknown : static_cast<std::uint8_t>(key)));
}

void KeyDecoder::finishSs3(std::uint8_t final, KeyQueue& out) {
  state_ = State::ground;
  static constexpr char kKeypad[] = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') {
    out.push(KeyText::ordinary(static_cast<std::uint8_t>(kKeypad[final - 'j'])));
  } else if (final == 'M') {
    out.push(KeyText::ordinary(13));
  } else {
    const int key = letterKey(final);
    out.push(KeyText::extended(key < 0 ? kUnknown : static_cast<std::uint8_t>(key)));
  }
}

void KeyDecoder::expire(std::int64_t now, KeyQueue& out) {
  if (state_ != State::ground && now - lastByteTime_ >= kEscTimeout) flush(out);
}

void KeyDecoder::flush(KeyQueue& out) {
  const State was = state_;
  state_ = State::ground;
  if (was == State::escape) {
    out.push(KeyText::ordinary(27));
  } else if (was != State::ground) {
    out.push(KeyText::extended(kUnknown));  // a sequence cut short is some key, never Esc
  }
}

}  // namespace glimra::platform
