// The keys the scan acts on while it reads, and what each does; it ignores every
// other key.
#pragma once

#include "platform/terminal/KeyDecoder.h"
#include "scan/LookBack.h"

namespace glimra::scan {

enum class KeyAction { none, stop, pause, faster, slower, fullSpeed, look, goTo };

// Esc, and q or Q as in pagers, stop the scan; the space bar pauses it; "+", "-"
// and "*" change its pace; the keys that move through the rows already shown
// hold it and look back; g asks for an offset to go to.
inline KeyAction keyAction(platform::KeyText key) {
  if (LookBack::moves(key)) return KeyAction::look;
  if (key.length != 1) return KeyAction::none;  // no key, or another extended key
  switch (key.bytes[0]) {
    case 27:
    case 'q':
    case 'Q': return KeyAction::stop;
    case ' ': return KeyAction::pause;
    case '+': return KeyAction::faster;
    case '-': return KeyAction::slower;
    case '*': return KeyAction::fullSpeed;
    case 'g': return KeyAction::goTo;
    default: return KeyAction::none;
  }
}

}  // namespace glimra::scan
