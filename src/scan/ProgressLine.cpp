// The progress line.
#include "scan/ProgressLine.h"

#include "control/MessageBar.h"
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
  // Over the left of the bar: the key hint on its right stays.
  const control::OnBar on(s, p, p.statusRow());
  s.putText(text(bytesShown));
}

}  // namespace glimra::scan
