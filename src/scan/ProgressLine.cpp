// The progress line.
#include "scan/ProgressLine.h"

#include "scan/NumberText.h"

namespace glimra::scan {

void ProgressLine::setUp(const control::Text& fileName, std::uint64_t fileSize) {
  line_ = " " + fileName + static_cast<char>(175);
  head_ = line_.size();
  tail_ = " of";
  appendNumberText(tail_, fileSize);
  tail_ += " bytes.";
  // Room for the longest number, so that text() can rebuild the line on each call without
  // allocating.
  line_.reserve(head_ + kNumberTextRoom + tail_.size());
}

// The view points into line_ and holds only until the next text(), write() or setUp().
std::string_view ProgressLine::text(std::uint64_t bytesShown) {
  line_.resize(head_);
  appendNumberText(line_, bytesShown);
  line_.append(tail_);
  return line_;
}

void ProgressLine::write(platform::TextScreen& s, const control::DisplayProfile& p,
                         std::uint64_t bytesShown) {
  // Only the cursor is saved; the colours and the text region end as the profile's, whatever they
  // were before.
  const int savedRow = s.cursorRow();
  const int savedColumn = s.cursorColumn();
  s.resetTextRegion();
  s.moveCursor(p.statusRow(), 1);
  s.setColours(p.barFg, p.barBg);
  s.putText(text(bytesShown));
  s.setColours(p.textFg, p.textBg);
  s.setTextRegion(control::DisplayProfile::kRegionTop, p.regionBottom());
  s.moveCursor(savedRow, savedColumn);
}

}  // namespace glimra::scan
