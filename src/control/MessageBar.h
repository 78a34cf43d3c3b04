// The bars of the frame: drawing on a bar row with the rest of the screen's
// state kept, and the message bar, a left text, filling blanks and a right text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "control/DisplayProfile.h"
#include "platform/terminal/TextScreen.h"

namespace glimra::control {

inline constexpr std::string_view kAnyKey = "[Press any key] ";

// Drawing on one of the frame's bar rows: while it lives the whole screen is
// the region, the cursor starts at column 1 of the row and the colours are the
// bar's; then the region, the colours and the cursor are as they were.
class OnBar {
 public:
  OnBar(platform::TextScreen& screen, const DisplayProfile& profile, int row);
  ~OnBar();
  OnBar(const OnBar&) = delete;
  OnBar& operator=(const OnBar&) = delete;

 private:
  platform::TextScreen& screen_;
  int top_, bottom_, row_, column_;
  std::uint8_t colours_;
};

// Writes the left text's pieces, 80 less both lengths in blanks, and the right
// text at the cursor. False, with the left text already written, when the two
// do not fit on one row. Takes no memory of its own.
bool showMessageBar(platform::TextScreen& screen, std::initializer_list<std::string_view> left,
                    std::string_view right);

// A message bar on a bar row, drawn as OnBar draws: false as above.
bool drawBar(platform::TextScreen& screen, const DisplayProfile& profile, int row,
             std::initializer_list<std::string_view> left, std::string_view right);

}  // namespace glimra::control
