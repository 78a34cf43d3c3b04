// The virtual text screen's rules and the glyph of every code.
#include <gtest/gtest.h>
#include <wchar.h>

#include <clocale>

#include "Harness.h"
#include "platform/charset/Cp437.h"
#include "platform/terminal/TextScreen.h"

namespace glimra::platform {
namespace {

using testing::rowCodes;
using testing::rowText;

TEST(TextScreen, PutTextEndingAtColumn80StaysThereAndWrapsOnlyOnTheNextCharacter) {
  TextScreen s(25);
  s.setTextRegion(2, 23);
  // Row 24 lies outside the region of rows 2 to 23, so a wrap made too early would show up as a
  // moved cursor.
  s.moveCursor(24, 1);
  s.putText(std::string(80, 'x'));
  EXPECT_EQ(s.cursorRow(), 24);
  EXPECT_EQ(s.cursorColumn(), 80);
  EXPECT_EQ(rowText(s, 25), "");  // nothing wrapped or scrolled
  EXPECT_EQ(rowText(s, 23), "");
}

TEST(TextScreen, PutLineOf80OnTheRegionsLastRowFillsOneRowAndScrollsOnlyTheRegion) {
  TextScreen s(25);
  s.moveCursor(1, 1);
  s.putText("title");
  s.moveCursor(24, 1);
  s.putText("status");
  s.setTextRegion(2, 23);
  // Each line end moves the cursor down one row, so after the scroll it waits on row 23, which is
  // blank, and the next line goes there.
  for (int r = 2; r <= 23; ++r) s.putLine("row" + std::to_string(r));
  // 22 lines in a 22-row region: the last line end scrolled once.
  EXPECT_EQ(rowText(s, 2), "row3");
  EXPECT_EQ(rowText(s, 22), "row23");
  EXPECT_EQ(rowText(s, 23), "");
  EXPECT_EQ(s.cursorRow(), 23);
  s.setColours(0, 7);
  // The full line must end with one scroll, not two. A wrap after column 80 on top of the line end
  // would leave the A's on row 21 and a blank row 22.
  s.putLine(std::string(80, 'A'));
  EXPECT_EQ(rowText(s, 22), std::string(80, 'A'));
  EXPECT_EQ(rowText(s, 21), "row23");
  EXPECT_EQ(s.cursorRow(), 23);
  EXPECT_EQ(s.cursorColumn(), 1);
  EXPECT_EQ(rowText(s, 1), "title");
  EXPECT_EQ(rowText(s, 24), "status");
  EXPECT_EQ(s.cell(22, 80).attribute, makeAttribute(0, 7));
  // The row scrolled in takes the current colours.
  EXPECT_EQ(s.cell(23, 1).attribute, makeAttribute(0, 7));
}

TEST(TextScreen, RegionCallsMoveTheCursorAndClearScreenKeepsTheLastRow) {
  TextScreen s(43);
  s.moveCursor(43, 1);
  s.putText("kept");
  s.moveCursor(42, 5);
  s.putText("gone");
  s.setTextRegion(2, 41);
  // Setting the region homes the cursor to its top row, and resetting it homes to row 1, so a
  // caller must place the cursor after either call.
  EXPECT_EQ(s.cursorRow(), 2);
  EXPECT_EQ(s.cursorColumn(), 1);
  s.resetTextRegion();
  EXPECT_EQ(s.cursorRow(), 1);
  EXPECT_EQ(s.regionBottom(), 43);
  // Set after both texts were put, so the attribute checked on row 42 can only come from the
  // clearing.
  s.setColours(14, 4);
  s.clearScreen();
  EXPECT_EQ(rowText(s, 42), "");
  EXPECT_EQ(s.cell(42, 5).attribute, makeAttribute(14, 4));
  EXPECT_EQ(rowText(s, 43), "kept");
  EXPECT_EQ(s.cursorRow(), 1);
  EXPECT_EQ(s.cursorColumn(), 1);
}

TEST(TextScreen, EveryCodeTakesOneCellAndNoneIsAControl) {
  TextScreen s(25);
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  s.putText(all);
  // 256 codes are three rows of 80 and 16 more, which leaves the cursor at row 4, column 17. Codes
  // such as 8, 10 and 13 would upset that if they acted as controls.
  EXPECT_EQ(s.cursorRow(), 4);
  EXPECT_EQ(s.cursorColumn(), 17);
  EXPECT_EQ(rowCodes(s, 1), all.substr(0, 80));
  EXPECT_EQ(rowCodes(s, 4).substr(0, 16), all.substr(240, 16));
}

TEST(TextScreen, StoreCharactersKeepsColoursCursorAndContinuesOnTheNextRow) {
  TextScreen s(25);
  s.setColours(0, 14);
  s.moveCursor(5, 1);
  s.putText(std::string(80, ' '));
  s.moveCursor(3, 3);
  const std::uint8_t codes[] = {7, 8, 9, 10, 13, 0};
  // The offset counts cells from zero, row by row: 4 * 80 + 78 is row 5, column 79, so the third
  // code lands on row 6.
  s.storeCharacters(4 * 80 + 78, codes, sizeof codes);
  EXPECT_EQ(s.cell(5, 79).code, 7);
  EXPECT_EQ(s.cell(5, 80).code, 8);
  EXPECT_EQ(s.cell(6, 1).code, 9);
  EXPECT_EQ(s.cell(5, 79).attribute, makeAttribute(0, 14));
  EXPECT_EQ(s.cursorRow(), 3);
  EXPECT_EQ(s.cursorColumn(), 3);
  // Offset 1999 is the last cell of 25 rows, so just the first code has a place.
  s.storeCharacters(25 * 80 - 1, codes, sizeof codes);  // past the end: dropped
  EXPECT_EQ(s.cell(25, 80).code, 7);
}

// Which cells hold codes stored as data, and which text put since: across a row's
// end, over part of a row, on a row that scrolls in and after a clear.
TEST(TextScreen, StoredCellsAreThoseStoredUntilTextIsPutOverThem) {
  TextScreen s(25);
  s.setTextRegion(2, 23);
  const std::string row(80, '\xAF');
  const auto* codes = reinterpret_cast<const std::uint8_t*>(row.data());
  s.storeCharacters(2 * 80 + 70, codes, 20);  // row 3, column 71, to row 4, column 10
  EXPECT_EQ(s.storedCells(3).count(), 10u);
  EXPECT_TRUE(s.stored(3, 71) && s.stored(3, 80) && s.stored(4, 1) && s.stored(4, 10));
  EXPECT_FALSE(s.stored(3, 70) || s.stored(4, 11));
  s.moveCursor(3, 75);
  s.putText("\xAF\xAF");  // the same codes, now text
  EXPECT_FALSE(s.stored(3, 75) || s.stored(3, 76));
  EXPECT_TRUE(s.stored(3, 74) && s.stored(3, 77));
  s.moveCursor(4, 1);
  s.putText(row);  // a whole row
  EXPECT_TRUE(s.storedCells(4).none());
  s.storeCharacters(22 * 80, codes, 80);  // row 23, the region's last
  s.moveCursor(23, 1);
  s.lineEnd();  // scrolls the region: the stored row moves up, a new one comes in
  EXPECT_EQ(s.storedCells(22).count(), 80u);
  EXPECT_TRUE(s.storedCells(23).none());
  EXPECT_FALSE(s.isPristine());
  s.clearScreen();
  for (int r = 1; r <= 24; ++r) EXPECT_TRUE(s.storedCells(r).none()) << r;
}

TEST(Cp437, EveryGlyphIsOneColumnWideAndTheKnownOnesAreRight) {
  // wcwidth follows the LC_CTYPE locale, and under the plain C locale it may reject glyphs beyond
  // ASCII.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(::wcwidth(static_cast<wchar_t>(cp437Glyph(static_cast<std::uint8_t>(c)))), 1)
        << "code " << c;
  }
  const std::pair<int, char32_t> known[] = {{0, U' '},   {1, U'☺'},       {3, U'♥'},   {13, U'♪'},
                                            {16, U'►'},  {27, U'←'},      {127, U'⌂'}, {128, U'Ç'},
                                            {175, U'»'}, {176, U'░'},     {219, U'█'}, {254, U'■'},
                                            {65, U'A'},  {255, U'\u00A0'}};
  for (auto [code, glyph] : known) EXPECT_EQ(cp437Glyph(static_cast<std::uint8_t>(code)), glyph);
  std::string utf8;
  appendGlyphUtf8(utf8, 175);
  appendGlyphUtf8(utf8, 1);
  EXPECT_EQ(utf8, "»☺");
}

TEST(PlainRow, TrimsTrailingBlanksAndShowsNulAsBlank) {
  TextScreen s(25);
  s.moveCursor(2, 1);
  // The explicit length keeps the NUL, at which a plain literal would end.
  s.putText(std::string("A\0B  \xaf", 6));
  s.moveCursor(4, 3);
  s.putText(std::string("x \0", 3));
  // Three bytes a cell are enough for UTF-8 glyphs up to U+FFFF. The strings below are built from
  // the returned length.
  char row[TextScreen::kColumns * 3];
  EXPECT_EQ(std::string(row, plainRow(s, 2, row)), "A B  »");
  EXPECT_EQ(plainRow(s, 3, row), 0u);
  // Leading blanks stay, while the space and the NUL after the x are both trimmed.
  EXPECT_EQ(std::string(row, plainRow(s, 4, row)), "  x");
}

}  // namespace
}  // namespace glimra::platform
