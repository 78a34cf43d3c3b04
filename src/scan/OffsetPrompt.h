// The prompt for an offset to go to: one line on the status row, edited there,
// read as a skip is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "control/DisplayProfile.h"
#include "scan/ScanScreen.h"

namespace glimra::scan {

class OffsetPrompt {
 public:
  // The most characters typed: "0x" and 16 hexadecimal digits, or a suffix.
  static constexpr std::size_t kLongest = 24;

  OffsetPrompt(ScanScreen& screen, const control::DisplayProfile& profile)
      : screen_(screen), profile_(profile) {}

  // Lets typed be edited (printable characters added, Backspace takes the last
  // one back), problem said after it until the next key. Gives the text on
  // Enter; nothing on Esc, or when no key can come. The status row is left as
  // the prompt drew it.
  std::optional<std::string> ask(std::string typed, std::string_view problem);

 private:
  void show(std::string_view typed, std::string_view problem);

  ScanScreen& screen_;
  const control::DisplayProfile& profile_;
};

}  // namespace glimra::scan
