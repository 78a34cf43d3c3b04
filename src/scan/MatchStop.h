// The stop at a match: the match lit where it stands on the chunks' rows and
// named on the status row, and afterwards the screen as it stood.
#pragma once

#include <array>
#include <cstdint>

#include "control/DisplayProfile.h"
#include "control/FindPatterns.h"
#include "platform/terminal/TextScreen.h"
#include "scan/Match.h"

namespace glimra::scan {

class MatchStop {
 public:
  explicit MatchStop(const control::DisplayProfile& profile) : profile_(profile) {}

  // Lights match on the rows of the chunks shown, the newest of which starts at
  // newestOffset in the file and stands on the two rows above the cursor, keeps
  // the status row's cells, and names the match there (showBar).
  void show(platform::TextScreen& screen, const Match& match, const control::FindPattern& pattern,
            std::uint64_t newestOffset);
  // The stop's bar: the match's pattern, as pattern shows it, and its offset.
  void showBar(platform::TextScreen& screen, const Match& match,
               const control::FindPattern& pattern) const;

  // The lights out and the status row as it stood before show, cell by cell.
  void putBack(platform::TextScreen& screen) const;
  // The lights out, the status row left as it is: the scan went elsewhere.
  void leave(platform::TextScreen& screen) const { screen.putOutLights(); }

 private:
  const control::DisplayProfile& profile_;
  std::array<platform::Cell, platform::TextScreen::kColumns> status_{};
};

}  // namespace glimra::scan
