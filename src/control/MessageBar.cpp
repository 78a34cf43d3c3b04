// The message bar.
#include "control/MessageBar.h"

namespace glimra::control {

namespace {
// Writes one full row from the cursor on: the left pieces, a gap and the right text. The gap is a
// slice of this constant, which is as long as the widest gap possible, that of two empty texts.
constexpr std::string_view kBlanks =
    "                                                                                ";
static_assert(kBlanks.size() == platform::TextScreen::kColumns);
}  // namespace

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

}  // namespace glimra::control
