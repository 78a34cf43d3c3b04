// The glyphs for a terminal that does not decode UTF-8, and the answers that tell
// such a terminal from one that does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <optional>
#include <string>
#include <thread>

#include "platform/charset/Cp437.h"
#include "platform/process/Clock.h"
#include "platform/terminal/TerminalGlyphs.h"
#include "platform/terminal/TerminalOutput.h"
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

// A glyph the locale lacks stands in for the file's bytes as "?", which says a
// byte is there; in the program's own texts as a look-alike, so that "»" reads ">".
TEST(TerminalGlyphs, TextTheLocaleCannotShowGetsLookAlikesAndDataTheStandIn) {
  const struct {
    std::uint8_t code;
    bool (*inLocale)(char32_t);
    wchar_t data, text;
  } cases[] = {
      {175, asciiOnly, kStandInGlyph, L'>'},  {174, asciiOnly, kStandInGlyph, L'<'},
      {130, asciiOnly, kStandInGlyph, L'e'},  {0x9A, asciiOnly, kStandInGlyph, L'U'},
      {0x1A, asciiOnly, L'+', L'+'},  // an arrow the line-drawing set has
      {0x10, asciiOnly, kStandInGlyph, L'>'}, {1, asciiOnly, kStandInGlyph, L'o'},
      {175, latin1, L'\u00bb', L'\u00bb'},  // the locale's own first
      {255, asciiOnly, L' ', L' '},           {'?', asciiOnly, L'?', L'?'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(eightBitGlyphs(c.inLocale, StandIn::forData)[c.code].character, c.data);
    EXPECT_EQ(eightBitGlyphs(c.inLocale, StandIn::forText)[c.code].character, c.text);
  }
  // No code of text reads as a question it is not, and every look-alike is one
  // printable ASCII cell.
  const GlyphTable text = eightBitGlyphs(asciiOnly, StandIn::forText);
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const Glyph g = text[static_cast<std::size_t>(code)];
    EXPECT_TRUE(g.character >= 0x20 && g.character < 0x7F) << static_cast<int>(g.character);
    if (g.character == L'?') {
      EXPECT_TRUE(code == '?' || cp437Glyph(static_cast<std::uint8_t>(code)) == U'\u00bf');
    }
  }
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

// The probe on pipes: what comes before its deadline, what comes after it, and
// what it leaves unread.
TEST(Utf8Probe, AReportBegunByTheDeadlineIsReadToItsEndAndNoFurther) {
  const struct {
    const char* what;
    std::string early, late;  // late: 100 ms after the 50 ms deadline
    TerminalDecoding decoding;
    int owed;
    std::string left;
  } cases[] = {
      {"both on time", "\x1b[1;1R\x1b[1;2Rx", "", TerminalDecoding::utf8, 0, "x"},
      {"the second cut", "\x1b[1;1R\x1b[1;", "2Rx", TerminalDecoding::utf8, 0, "x"},
      {"cut after its ESC", "\x1b[1;1R\x1b", "[1;3Rx", TerminalDecoding::eightBit, 0, "x"},
      {"the second not begun", "\x1b[1;1R", "\x1b[1;2Rx", TerminalDecoding::unknown, 1,
       "\x1b[1;2Rx"},
      {"none", "", "\x1b[1;1R", TerminalDecoding::unknown, 2, "\x1b[1;1R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int answers[2] = {-1, -1};
    int shown[2] = {-1, -1};
    ASSERT_EQ(::pipe(answers), 0);
    ASSERT_EQ(::pipe(shown), 0);
    ASSERT_EQ(::write(answers[1], c.early.data(), c.early.size()),
              static_cast<ssize_t>(c.early.size()));
    std::thread link([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      [[maybe_unused]] const ssize_t n = ::write(answers[1], c.late.data(), c.late.size());
    });
    int owed = -1;
    {
      TerminalOutput output(-1, shown[1]);
      EXPECT_EQ(probeDecoding(output, answers[0], monotonicNanos() + 50'000'000, owed), c.decoding);
    }
    link.join();
    EXPECT_EQ(owed, c.owed);
    ::fcntl(answers[0], F_SETFL, O_NONBLOCK);
    char buffer[64];
    const ssize_t n = ::read(answers[0], buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), c.left);
    ::close(answers[0]);
    ::close(answers[1]);
    ::close(shown[0]);
  }
}

}  // namespace
}  // namespace glimra::platform
