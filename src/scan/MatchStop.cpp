// The stop at a match.
#include "scan/MatchStop.h"

#include <string>
#include <string_view>

#include "control/MessageBar.h"
#include "scan/MatchLights.h"
#include "scan/NumberText.h"

namespace glimra::scan {
namespace {

constexpr std::string_view kFoundLeft = " Found ";
constexpr std::string_view kFoundAt = " at ";
constexpr std::string_view kFoundRight = "[Any key]=Next  [ESC]=Quit ";

}  // namespace

void MatchStop::show(platform::TextScreen& screen, const Match& match,
                     const control::FindPattern& pattern, std::uint64_t newestOffset) {
  lightMatch(screen, match, newestOffset, screen.cursorRow());
  const int row = profile_.statusRow();
  for (int column = 1; column <= platform::TextScreen::kColumns; ++column) {
    status_[static_cast<std::size_t>(column - 1)] = screen.cell(row, column);
  }
  showBar(screen, match, pattern);
}

void MatchStop::showBar(platform::TextScreen& screen, const Match& match,
                        const control::FindPattern& pattern) const {
  const std::string offset = groupedNumber(match.offset);
  // The pattern as long as leaves a blank at least between the two texts.
  const std::size_t room = platform::TextScreen::kColumns - kFoundRight.size() - 1 -
                           (kFoundAt.size() + kFoundLeft.size() + offset.size() + 1);
  const std::string shown = control::shownPattern(pattern, room);
  control::drawBar(screen, profile_, profile_.statusRow(),
                   {kFoundLeft, shown, kFoundAt, offset, "."}, kFoundRight);
}

void MatchStop::putBack(platform::TextScreen& screen) const {
  screen.putOutLights();
  const control::OnBar on(screen, profile_, profile_.statusRow());
  for (const platform::Cell& cell : status_) {
    screen.setAttribute(cell.attribute);
    screen.putText(std::string_view(reinterpret_cast<const char*>(&cell.code), 1));
  }
}

}  // namespace glimra::scan
