// The progress line: the name, code 175 and how many of the file's bytes are shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "control/DisplayProfile.h"
#include "control/Text.h"
#include "platform/terminal/TextScreen.h"

namespace glimra::scan {

// A fixed head (blank, name, NUL, code 175) and tail (" of", the size,
// " bytes.") around the count, rebuilt in place: no memory is taken per chunk.
class ProgressLine {
 public:
  // fileName as the scan opens it, its NUL included.
  void setUp(const control::Text& fileName, std::uint64_t fileSize);
  std::string_view text(std::uint64_t bytesShown);
  // Writes the line at the start of the status row in the bar colours, then
  // gives the screen back as the scan had it: region, colours and cursor.
  void write(platform::TextScreen& s, const control::DisplayProfile& p, std::uint64_t bytesShown);

 private:
  std::string line_;
  std::size_t head_ = 0;
  std::string tail_;
};

}  // namespace glimra::scan
