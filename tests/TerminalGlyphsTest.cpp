// The glyphs for a terminal that does not decode UTF-8, and the answers that tell
// such a terminal from one that does.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "platform/charset/Cp437.h"
#include "platform/terminal/TerminalGlyphs.h"
#include "platform/terminal/Utf8Probe.h"

namespace glimra::platform {
namespace {

bool asciiOnly(char32_t) { return false; }  // the C locale: nothing past ASCII
bool latin1(char32_t c) { return c >= 0xA0 && c <= 0xFF; }

TEST(TerminalGlyphs, AnEightBitTerminalGetsOneCellAGlyphAndNeverAControl) {
  const std::string keys = "jklmnqtuvwxa0`~-.+,}{gzyf";  // the line-drawing set used
  for (const auto& inLocale : {asciiOnly, latin1}) {
    const GlyphTable table = eightBitGlyphs(inLocale);
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE(code);
      const Glyph g = table[static_cast<std::size_t>(code)];
      if (g.lineDrawing) {
        EXPECT_NE(keys.find(static_cast<char>(g.character)), std::string::npos);
      } else if (inLocale(static_cast<char32_t>(g.character))) {
        EXPECT_EQ(g.character, static_cast<wchar_t>(cp437Glyph(static_cast<std::uint8_t>(code))));
      } else {
        EXPECT_TRUE(g.character >= 0x20 && g.character < 0x7F)
            << "not ASCII: " << static_cast<int>(g.character);
      }
    }
    // The box glyphs, single and double, come from the line-drawing set.
    for (int code = 0xB3; code <= 0xDA; ++code) EXPECT_TRUE(table[code].lineDrawing) << code;
    EXPECT_EQ(table[0xC4].character, L'q');
    EXPECT_EQ(table[0xBA].character, L'x');
    EXPECT_EQ(table[0xC9].character, L'l');
    EXPECT_EQ(table['A'].character, L'A');
    EXPECT_EQ(table[0].character, L' ');
    EXPECT_EQ(table[1].character, kStandInGlyph);
  }
  // The locale's own characters first: é, and the degree sign before the line-drawing one.
  EXPECT_EQ(eightBitGlyphs(asciiOnly)[255].character, L' ');  // the no-break space
  EXPECT_EQ(eightBitGlyphs(asciiOnly)[130].character, kStandInGlyph);
  EXPECT_EQ(eightBitGlyphs(latin1)[130].character, L'\u00e9');
  EXPECT_EQ(eightBitGlyphs(asciiOnly)[0xF8].character, L'f');
  EXPECT_EQ(eightBitGlyphs(latin1)[0xF8].character, L'\u00b0');
}

TEST(TerminalGlyphs, OnlyACharacterTheLocaleHasInOnePrintableByteIsItsGlyph) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_TRUE(localeHasGlyph(U'A'));
  EXPECT_FALSE(localeHasGlyph(U'\u00e9'));
  EXPECT_FALSE(localeHasGlyph(U'\x01'));
  // Characters a UTF-8 locale has, but not in one byte.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    EXPECT_TRUE(localeHasGlyph(U'A'));
    EXPECT_FALSE(localeHasGlyph(U'\u00e9'));
    EXPECT_FALSE(localeHasGlyph(U'\u263A'));
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

TEST(Utf8Probe, TheColumnsBetweenTheTwoCursorReportsTell) {
  // reports: the whole ones, which the answers still to come after a probe that gave
  // up on them leave out.
  const struct {
    std::string answers;
    std::optional<TerminalDecoding> decoding;
    int reports;
  } cases[] = {
      {"", std::nullopt, 0},
      {"\x1b[5;10R", std::nullopt, 1},
      {"\x1b[5;10R\x1b[5;1", std::nullopt, 1},
      {"\x1b[5;10R\x1b[5;11R", TerminalDecoding::utf8, 2},
      {"\x1b[5;10R\x1b[5;12R", TerminalDecoding::eightBit, 2},
      {"\x1b[5;80R\x1b[5;80R", TerminalDecoding::unknown, 2},  // at the right margin
      {"\x1b[24;79R\x1b[25;1R", TerminalDecoding::unknown, 2},
      // Keys typed before, and what is no cursor report, are passed over.
      {"x\x1b[A\x1b[5;R\x1b[0n\x1b[12345678901;1R\x1b[1;3R", TerminalDecoding::eightBit, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodingFromAnswers(c.answers), c.decoding) << c.answers.substr(1);
    EXPECT_EQ(reportsIn(c.answers), c.reports) << c.answers.substr(1);
  }
}

}  // namespace
}  // namespace glimra::platform
