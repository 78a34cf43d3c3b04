// Terminal byte sequences to PC keys.
#include "platform/terminal/KeyDecoder.h"

namespace glimra::platform {
namespace {

using namespace scanCodes;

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

bool parameterByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool intermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool finalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

constexpr std::uint8_t kEsc = 27, kBel = 7, kCan = 0x18, kSub = 0x1A;

}  // namespace

void KeyDecoder::feed(std::uint8_t byte, std::int64_t now, KeyQueue& out) {
  switch (state_) {
    case State::ground: ground(byte, now, out); return;
    case State::escape: escape(byte, now, out); return;
    case State::csiParameters:
      if (length_ == 2 && byte == '[') {
        state_ = State::linuxFunction;  // the Linux console's F1-F5: ESC [ [ A..E
        extend(out);
      } else if (length_ == 2 && byte == 'M') {
        state_ = State::oldMouse;  // button, column and row follow, each a byte of 32 or more
        mouseBytes_ = 3;
        extend(out);
      } else if (parameterByte(byte)) {
        csi_.take(byte);  // the key number of "CSI n ~" is its first parameter
        extend(out);
      } else if (byte == '$' && csi_.marker == 0 && csi_.inNumber) {
        finishCsi(byte, out);  // rxvt ends its shifted keys so: ESC [ 3 $
      } else if (intermediateByte(byte)) {
        state_ = State::csiIntermediates;
        extend(out);
      } else if (finalByte(byte)) {
        finishCsi(byte, out);
      } else {
        breakOff(byte, now, out);
      }
      return;
    case State::csiIntermediates:
      if (intermediateByte(byte)) {
        extend(out);
      } else if (finalByte(byte)) {
        finishCsi(byte, out);
      } else {
        breakOff(byte, now, out);  // a parameter byte after an intermediate, too
      }
      return;
    case State::ss3:
      if (parameterByte(byte)) {
        extend(out);  // a modifier, as in ESC O 5 P
      } else if (finalByte(byte)) {
        finishSs3(byte, out);
      } else {
        breakOff(byte, now, out);
      }
      return;
    case State::linuxFunction:
      if (byte >= 'A' && byte <= 'E') {
        finish(KeyText::extended(static_cast<std::uint8_t>(kF1 + (byte - 'A'))), out);
      } else if (finalByte(byte)) {
        finish(KeyText::extended(kUnknown), out);
      } else {
        breakOff(byte, now, out);
      }
      return;
    case State::oldMouse:
      if (byte < 0x20) {
        // Never part of the report: it was cut short, and the byte starts afresh.
        endReport(out);
        feed(byte, now, out);
        return;
      }
      extend(out);
      if (state_ == State::oldMouse && --mouseBytes_ == 0) endReport(out);
      return;
    case State::string:
      if (byte == kEsc) {
        // ST is ESC and a backslash; an ESC with anything else after it ends the
        // string as well, and is decided as any ESC is.
        endReport(out);
        feed(kEsc, now, out);
        afterString_ = true;
      } else if (byte == kBel || byte == kCan || byte == kSub) {
        endReport(out);  // BEL ends it too; CAN and SUB cancel it
      } else {
        extend(out);
      }
      return;
  }
}

void KeyDecoder::ground(std::uint8_t byte, std::int64_t now, KeyQueue& out) {
  if (byte == kEsc) {
    state_ = State::escape;
    escTime_ = now;
    afterString_ = false;
  } else {
    out.push(KeyText::ordinary(byte));
  }
}

void KeyDecoder::escape(std::uint8_t byte, std::int64_t now, KeyQueue& out) {
  const bool endsString = afterString_;
  afterString_ = false;
  if (endsString && byte == '\\') {
    // The rest of the ST: no key. An ESC held before the string waits on.
    if (heldEsc_) {
      heldEsc_ = false;
      escTime_ = heldEscTime_;
    } else {
      state_ = State::ground;
      heldBytes_ = 0;
    }
    return;
  }
  switch (byte) {
    case '[': begin(State::csiParameters); return;
    case 'O': begin(State::ss3); return;
    case 'P':  // DCS
    case ']':  // OSC
    case '_':  // APC
    case '^':  // PM
    case 'X':  // SOS
      begin(State::string);
      return;
    case kEsc:
      releaseHeldEsc(out);
      if (heldBytes_ + 3 < kMaxSequence) {
        heldEsc_ = true;
        heldEscTime_ = escTime_;
        ++heldBytes_;
      } else {
        finish(KeyText::ordinary(kEsc), out);  // waited long enough, in bytes
        state_ = State::escape;
      }
      escTime_ = now;
      return;
    default:
      // Esc, then a key of its own (another ESC begins anew): no Esc is lost in an Alt key.
      finish(KeyText::ordinary(kEsc), out);
      ground(byte, now, out);
      return;
  }
}

void KeyDecoder::begin(State state) {
  state_ = state;
  length_ = 2;
  csi_ = CsiParameters{};
}

void KeyDecoder::finish(KeyText key, KeyQueue& out) {
  releaseHeldEsc(out);
  state_ = State::ground;
  heldBytes_ = 0;
  out.push(key);
}

void KeyDecoder::releaseHeldEsc(KeyQueue& out) {
  if (!heldEsc_) return;
  out.push(KeyText::ordinary(kEsc));
  heldEsc_ = false;
  heldBytes_ = 0;
}

void KeyDecoder::breakOff(std::uint8_t byte, std::int64_t now, KeyQueue& out) {
  finish(KeyText::extended(kUnknown), out);
  ground(byte, now, out);
}

void KeyDecoder::extend(KeyQueue& out) {
  ++length_;
  // An ESC held back that long is a key of its own, and the sequence goes on.
  if (length_ + heldBytes_ >= kMaxSequence) releaseHeldEsc(out);
  if (length_ + heldBytes_ >= kMaxSequence) {
    // A stream that never ends: dropped whole, and what follows is read afresh.
    state_ = State::ground;
    heldBytes_ = 0;
  }
}

void KeyDecoder::endReport(KeyQueue& out) {
  state_ = State::ground;
  const bool held = heldEsc_;
  const std::size_t taken = heldBytes_ + length_;
  heldEsc_ = false;
  heldBytes_ = 0;
  if (!held) return;
  // The ESC before the report waits on, for the rest of its key.
  if (taken + 2 < kMaxSequence) {
    state_ = State::escape;
    escTime_ = heldEscTime_;
    heldBytes_ = taken;
  } else {
    out.push(KeyText::ordinary(kEsc));
  }
}

bool KeyDecoder::report(std::uint8_t final) const {
  if (csi_.marker != 0) return true;  // no key has a private marker; SGR mouse reports do
  switch (final) {
    case 'n':  // status and device status answers
    case 'c':  // device attributes
    case 't':  // window reports
    case 'x':  // terminal parameters
    case 'y':  // mode reports
      return true;
    case 'R': return csi_.any;   // the cursor position; a bare CSI R is F3
    case 'I':                    // focus in
    case 'O': return !csi_.any;  // focus out
    case 'M': return csi_.any;   // urxvt's mouse report
    default: return false;
  }
}

void KeyDecoder::finishCsi(std::uint8_t final, KeyQueue& out) {
  if (final != '$' && report(final)) {
    if (answersStatusRequest(csi_, final)) ++statusAnswers_;
    // A wheel notch, pressed (M) in the SGR form: button 64 or 65, the modifier
    // bits (4, 8, 16) aside.
    if (wheelWanted_ && csi_.marker == '<' && final == 'M' && !csi_.inNumber &&
        (csi_.number & ~28) >= 64 && (csi_.number & ~28) <= 65) {
      const bool up = (csi_.number & ~28) == 64;
      ++length_;
      endReport(out);
      out.push(KeyText::extended(up ? kWheelUp : kWheelDown));
      return;
    }
    ++length_;
    endReport(out);
    return;
  }
  if (final == '~' || final == '$') {
    finish(KeyText::extended(tildeKey(csi_.number)), out);
    return;
  }
  const int key = letterKey(final);
  finish(KeyText::extended(key < 0 ? kUnknown : static_cast<std::uint8_t>(key)), out);
}

void KeyDecoder::finishSs3(std::uint8_t final, KeyQueue& out) {
  static constexpr char kKeypad[] = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') {
    finish(KeyText::ordinary(static_cast<std::uint8_t>(kKeypad[final - 'j'])), out);
  } else if (final == 'M') {
    finish(KeyText::ordinary(13), out);
  } else {
    const int key = letterKey(final);
    finish(KeyText::extended(key < 0 ? kUnknown : static_cast<std::uint8_t>(key)), out);
  }
}

void KeyDecoder::expire(std::int64_t now, KeyQueue& out) {
  if (heldEsc_ && now - heldEscTime_ >= kLoneEscWait) releaseHeldEsc(out);
  if (state_ == State::escape && now - escTime_ >= kLoneEscWait) {
    afterString_ = false;
    finish(KeyText::ordinary(kEsc), out);
  }
}

}  // namespace glimra::platform
