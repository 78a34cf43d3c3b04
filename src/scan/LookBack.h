// Looking back: the scan held where it stands while the rows already shown are
// put again from the history, a screen or a chunk at a time.
#pragma once

#include <cstdint>

#include "control/DisplayProfile.h"
#include "platform/terminal/KeyDecoder.h"
#include "scan/Match.h"
#include "scan/ScanScreen.h"

namespace glimra::scan {

class LookBack {
 public:
  // How a look ends: the scan goes on, it stops, or it reads one more chunk and
  // is held again.
  enum class End { goOn, stop, step, goTo };

  // Whether key moves through the rows kept: PgUp, Up and b back (a screen, a
  // chunk, a screen), PgDn and Down forward, Home and End to either end.
  static bool moves(platform::KeyText key);

  LookBack(ScanScreen& screen, const control::DisplayProfile& profile)
      : screen_(screen), profile_(profile) {}

  // Looks from the newest chunk read, which ends at heldAt in the file, acting on
  // key first, until a key that does not move ends it: Esc and q stop, g asks for
  // an offset, any other key goes on. Down on the newest chunk steps when canStep. lit, when given,
  // is lit wherever it stands on the rows shown. The screen is then as it was.
  End look(platform::KeyText key, std::uint64_t heldAt, const Match* lit, bool canStep);

 private:
  // The rows with view the latest, and the held bar.
  void show(std::uint64_t heldAt, const Match* lit);

  ScanScreen& screen_;
  const control::DisplayProfile& profile_;
  std::uint64_t view_ = 0;  // the chunk shown latest
};

}  // namespace glimra::scan
