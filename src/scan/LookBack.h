// Looking back: the scan held where it stands while the rows already shown are
// put again from the history, a screen or a chunk at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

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
  // chunk, a screen), PgDn and Down forward, Home and End to either end, N and p
  // to the match before.
  static bool moves(platform::KeyText key);

  LookBack(ScanScreen& screen, const control::DisplayProfile& profile)
      : screen_(screen), profile_(profile) {}

  // What a look is given: where the scan stands (the end of the newest chunk
  // read), the match of the stop it starts from (lit wherever it stands on the
  // rows shown), whether Down on the newest chunk may step, the matches found in
  // the rows kept in Match order (the first may lie before them), and how a
  // match's bar is put on the status row.
  struct Scene {
    std::uint64_t heldAt = 0;
    const Match* lit = nullptr;
    bool canStep = false;
    std::span<const Match> matches;
    std::function<void(platform::TextScreen&, const Match&)> showBar;
  };

  // Looks from the newest chunk read, acting on key first, until a key that does
  // not move ends it: Esc and q stop, g asks for an offset, any other key (n
  // among them) goes on. N and p show the match before the one shown, lit, with
  // its bar. The screen is then as it was.
  End look(platform::KeyText key, const Scene& scene);

 private:
  // The match before the one shown (or before the rows shown), to be shown.
  void previousMatch(const Scene& scene, std::uint64_t home);
  // The rows with view the latest, and the held bar, the bar of the match just
  // shown or the note.
  void show(const Scene& scene);

  ScanScreen& screen_;
  const control::DisplayProfile& profile_;
  std::uint64_t view_ = 0;      // the chunk shown latest
  std::optional<Match> shown_;  // the match N went back to
  bool barOfShown_ = false;     // its bar on the status row, until the next key
  std::string note_;            // said on the status row until the next key
};

}  // namespace glimra::scan
