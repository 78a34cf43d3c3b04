// Drawing the text screen with ncursesw: only the cells that changed, each
// attribute's look made once, colour pairs made as they first appear.
#include "platform/terminal/ScreenPainter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/TerminalGlyphs.h"

// Last: curses' macros would clash with the names above.
#include <curses.h>

namespace glimra::platform {
namespace {

static_assert(sizeof(attr_t) <= sizeof(unsigned long), "a look holds ncurses' attributes");

// PC colour number -> terminal colour number.
constexpr short kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The notice's lines: its phrases, as many to a line as fit in width; a phrase
// longer than a line is cut.
std::vector<std::string> wrapPhrases(const std::vector<std::string>& phrases, int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& phrase : phrases) {
    if (!line.empty() && line.size() + 1 + phrase.size() > w) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line.push_back(' ');
    line += phrase;
    while (line.size() > w) {
      lines.push_back(line.substr(0, w));
      line.erase(0, w);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string sizeText(int columns, int rows) {
  return std::to_string(columns) + " x " + std::to_string(rows);
}

}  // namespace

ScreenPainter::ScreenPainter(bool eightBit) {
  // The program's texts (bars, names, notes) are put as text, the file's bytes
  // stored as data: a glyph the terminal lacks has a look-alike in the one and a
  // stand-in that says so in the other.
  for (const bool data : {false, true}) {
    const GlyphTable table =
        eightBit ? eightBitGlyphs(localeHasGlyph, data ? StandIn::forData : StandIn::forText)
                 : unicodeGlyphs();
    std::array<wchar_t, 256>& glyphs = glyphs_[data];
    for (std::size_t code = 0; code < table.size(); ++code) {
      glyphs[code] = table[code].character;
      if (!table[code].lineDrawing) continue;
      // The terminal's own character for the key, in its alternate set where it has one.
      const chtype drawn = NCURSES_ACS(table[code].character);
      glyphs[code] = static_cast<wchar_t>(drawn & A_CHARTEXT);
      glyphAttributes_[data][code] = drawn & A_ATTRIBUTES;
    }
  }
  colour_ = has_colors();
  if (colour_) {
    start_color();
    sixteen_ = COLORS >= 16;
  }
}

bool ScreenPainter::draw(const TextScreen& screen, bool repaint) {
  const int rows = screen.screenRows();
  if (COLS < TextScreen::kColumns || LINES < terminalRowsFor(rows))
    return showNotice(rows, repaint);
  noticeFor_.reset();
  // The frame never writes the screen's last row: a terminal one row short shows the rest.
  const int shown = std::min(rows, LINES);
  if (repaint || drawnRows_ != shown) {
    erase();
    if (repaint) clearok(curscr, TRUE);
    drawnRows_ = 0;
  }
  for (int row = 1; row <= shown; ++row) drawRow(screen, row);
  drawnRows_ = shown;
  move(std::min(screen.cursorRow(), shown) - 1, screen.cursorColumn() - 1);
  showCursor(true);
  return true;
}

void ScreenPainter::afterStop() {
  vidattr(A_NORMAL);
  curs_set(1);
  cursorShown_.reset();
}

void ScreenPainter::showCursor(bool shown) {
  if (cursorShown_ == shown) return;
  curs_set(shown ? 1 : 0);
  cursorShown_ = shown;
}

bool ScreenPainter::showNotice(int rows, bool repaint) {
  const std::array<int, 3> size = {COLS, LINES, rows};
  if (noticeFor_ == size && !repaint) return false;
  noticeFor_ = size;
  drawnRows_ = 0;
  erase();
  if (repaint) clearok(curscr, TRUE);
  const std::vector<std::string> lines =
      wrapPhrases({"GLIMRA", "needs", "a", "terminal", "of",
                   sizeText(TextScreen::kColumns, terminalRowsFor(rows)) + ";", "this", "one", "is",
                   sizeText(COLS, LINES) + "."},
                  COLS);
  const int shown = std::min(static_cast<int>(lines.size()), LINES);
  const int top = (LINES - shown) / 2;
  for (int i = 0; i < shown; ++i) {
    const int length = static_cast<int>(lines[static_cast<std::size_t>(i)].size());
    mvaddnstr(top + i, (COLS - length) / 2, lines[static_cast<std::size_t>(i)].c_str(), length);
  }
  showCursor(false);
  return true;
}

// Draws the changed span of a row; all of it when nothing is drawn yet.
void ScreenPainter::drawRow(const TextScreen& screen, int row) {
  const Cell* cells = screen.rowCells(row);
  const std::bitset<TextScreen::kColumns>& lit = screen.litCells(row);
  const std::bitset<TextScreen::kColumns>& stored = screen.storedCells(row);
  const auto r = static_cast<std::size_t>(row - 1);
  std::array<Cell, TextScreen::kColumns>& shadow = shadow_[r];
  std::bitset<TextScreen::kColumns>& shadowLit = shadowLit_[r];
  std::bitset<TextScreen::kColumns>& shadowStored = shadowStored_[r];
  const auto same = [&](int column) {
    const auto c = static_cast<std::size_t>(column);
    return cells[column] == shadow[c] && lit[c] == shadowLit[c] && stored[c] == shadowStored[c];
  };
  int first = 0;
  int last = TextScreen::kColumns - 1;
  if (drawnRows_ != 0) {
    while (first <= last && same(first)) ++first;
    if (first > last) return;
    while (same(last)) --last;
  }
  std::array<cchar_t, TextScreen::kColumns> out{};
  for (int column = first; column <= last; ++column) {
    const Cell& cell = cells[column];
    const auto c = static_cast<std::size_t>(column);
    const Look look = lookOf(cell.attribute);
    const std::size_t data = stored[c] ? 1 : 0;
    auto attributes = static_cast<attr_t>(look.attributes | glyphAttributes_[data][cell.code]);
    // A lit cell: its own colours swapped, bold and underlined, which stands out
    // on every row, in colour and without.
    if (lit[c]) attributes = (attributes ^ A_REVERSE) | A_BOLD | A_UNDERLINE;
    const wchar_t glyph[2] = {glyphs_[data][cell.code], L'\0'};
    setcchar(&out[c], glyph, attributes, look.pair, nullptr);
    shadow[c] = cell;
    shadowLit[c] = lit[c];
    shadowStored[c] = stored[c];
  }
  mvadd_wchnstr(row - 1, first, &out[static_cast<std::size_t>(first)], last - first + 1);
}

ScreenPainter::Look ScreenPainter::lookOf(std::uint8_t attribute) {
  std::optional<Look>& known = looks_[attribute];
  if (!known) known = makeLook(attribute);
  return *known;
}

ScreenPainter::Look ScreenPainter::makeLook(std::uint8_t attribute) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;  // the top bit is blink, not colour
  const bool bright = (fg & 8) != 0;
  Look look;
  if (!colour_) {
    if (bg != 0) look.attributes |= A_REVERSE;
    if (bright) look.attributes |= A_BOLD;
    return look;
  }
  short fgColour = kTerminalColour[fg & 7];
  if (bright && sixteen_) {
    fgColour = static_cast<short>(fgColour + 8);
  } else if (bright) {
    look.attributes |= A_BOLD;
  }
  look.pair = pairFor(fgColour, kTerminalColour[bg]);
  return look;
}

// Colour pairs are made as combinations first appear; none is ever changed.
short ScreenPainter::pairFor(short fg, short bg) {
  short& pair = pairs_[static_cast<std::size_t>(fg * 8 + bg)];
  if (pair == 0 && nextPair_ < COLOR_PAIRS && init_pair(nextPair_, fg, bg) == OK) {
    pair = nextPair_++;
  }
  return pair;
}

}  // namespace glimra::platform
