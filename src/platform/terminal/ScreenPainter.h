// The text screen drawn into ncurses' picture of the terminal: glyphs, colours,
// the cursor, and the notice shown while the terminal is too small.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

#include "platform/terminal/TextScreen.h"

namespace glimra::platform {

// The terminal rows a screen of that many rows needs: all but its last, which a
// frame never writes.
constexpr int terminalRowsFor(int screenRows) { return screenRows - 1; }

// Draws into the current ncurses screen, which must be set up; sends nothing.
class ScreenPainter {
 public:
  // eightBit: the terminal does not decode UTF-8, and ncurses runs in the locale's
  // own character set: glyphs only from it and the line-drawing set.
  explicit ScreenPainter(bool eightBit = false);

  // The terminal shows colours; else light backgrounds are reverse video.
  bool colour() const { return colour_; }

  // Draws the screen as it differs from the last drawn, or all of it with
  // repaint (what the terminal shows is unknown); false when nothing was drawn
  // that the terminal lacks (the notice stands as it was).
  bool draw(const TextScreen& screen, bool repaint);

  // A stop reset the terminal's looks and showed its cursor: ncurses must think so too.
  void afterStop();

 private:
  // The look of one attribute byte: ncurses attributes and colour pair.
  struct Look {
    unsigned long attributes = 0;
    short pair = 0;
  };

  void showCursor(bool shown);
  bool showNotice(int rows, bool repaint);
  void drawRow(const TextScreen& screen, int row);
  Look lookOf(std::uint8_t attribute);
  Look makeLook(std::uint8_t attribute);
  short pairFor(short fg, short bg);

  // Each code's character and the attributes it adds (the line-drawing set's):
  // [0] for the cells put as text, [1] for those stored as data.
  std::array<std::array<wchar_t, 256>, 2> glyphs_{};
  std::array<std::array<unsigned long, 256>, 2> glyphAttributes_{};
  bool colour_ = false;
  bool sixteen_ = false;
  int drawnRows_ = 0;  // rows shown that the shadow holds; 0 when the next draw must send all
  std::array<std::array<Cell, TextScreen::kColumns>, TextScreen::kMaxRows> shadow_{};
  std::array<std::bitset<TextScreen::kColumns>, TextScreen::kMaxRows> shadowLit_{};
  std::array<std::bitset<TextScreen::kColumns>, TextScreen::kMaxRows> shadowStored_{};
  std::optional<std::array<int, 3>> noticeFor_;  // columns, lines, rows the notice shows
  std::optional<bool> cursorShown_;
  std::array<std::optional<Look>, 256> looks_{};
  std::array<short, 16 * 8> pairs_{};
  short nextPair_ = 1;
};

}  // namespace glimra::platform
