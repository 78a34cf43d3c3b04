// The bars of the frame.
#include "control/MessageBar.h"

namespace glimra::control {

namespace {
// Writes one full row from the cursor on: the left pieces, a gap and the right text. The gap is a
// slice of this constant, which is as long as the widest gap possible, that of two empty texts.
constexpr std::string_view kBlanks =
    "                                                                                ";
static_assert(kBlanks.size() == platform::TextScreen::kColumns);
}  // namespace

OnBar::OnBar(platform::TextScreen& screen, const DisplayProfile& profile, int row)
    : screen_(screen),
      top_(screen.regionTop()),
      bottom_(screen.regionBottom()),
      row_(screen.cursorRow()),
      column_(screen.cursorColumn()),
      colours_(screen.colours()) {
  screen.resetTextRegion();
  screen.moveCursor(row, 1);
  screen.setColours(profile.barFg, profile.barBg);
}

OnBar::~OnBar() {
  screen_.setAttribute(colours_);
  screen_.setTextRegion(top_, bottom_);
  screen_.moveCursor(row_, column_);
}

bool showMessageBar(platform::TextScreen& screen, std::initializer_list<std::string_view> left,
                    std::string_view right) {
  long length = 0;
  for (const std::string_view piece : left) {
    screen.putText(piece);
    length += static_cast<long>(piece.size());
  }
  // Signed, so that texts too long together give a negative count instead of wrapping.
  const long blanks = platform::TextScreen::kColumns - length - static_cast<long>(right.size());
  if (blanks < 0) return false;
  screen.putText(kBlanks.substr(0, static_cast<std::size_t>(blanks)));
  screen.putText(right);
  return true;
}

bool drawBar(platform::TextScreen& screen, const DisplayProfile& profile, int row,
             std::initializer_list<std::string_view> left, std::string_view right) {
  const OnBar on(screen, profile, row);
  return showMessageBar(screen, left, right);
}

}  // namespace glimra::control
