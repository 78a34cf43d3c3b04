// Choosing the glyphs for the terminal's character set.
#include "platform/terminal/TerminalGlyphs.h"

#include <langinfo.h>
#include <wchar.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "platform/charset/Cp437.h"

namespace glimra::platform {

GlyphTable unicodeGlyphs() {
  GlyphTable table;
  for (int code = 0; code < 256; ++code) {
    table[static_cast<std::size_t>(code)].character =
        static_cast<wchar_t>(cp437Glyph(static_cast<std::uint8_t>(code)));
  }
  return table;
}

GlyphTable eightBitGlyphs(const std::function<bool(char32_t)>& inLocale, StandIn standIn) {
  GlyphTable table;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const char32_t glyph = cp437Glyph(c);
    Glyph& chosen = table[c];
    if (glyph >= 0x20 && glyph < 0x7F) {
      chosen.character = static_cast<wchar_t>(glyph);  // ASCII, which every terminal has
    } else if (inLocale(glyph)) {
      chosen.character = static_cast<wchar_t>(glyph);
    } else if (const char key = lineDrawingKey(c); key != 0) {
      chosen = {static_cast<wchar_t>(key), true};
    } else {
      // The no-break space is a blank.
      chosen.character = glyph == 0xA0                 ? L' '
                         : standIn == StandIn::forText ? static_cast<wchar_t>(plainLookAlike(c))
                                                       : kStandInGlyph;
    }
  }
  return table;
}

std::array<std::string, 256> plainGlyphs() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = utf8Codeset();
  std::array<std::string, 256> glyphs;
  const GlyphTable eightBit = utf8 ? GlyphTable{} : eightBitGlyphs(localeHasGlyph);
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    std::string& glyph = glyphs[c];
    if (utf8) {
      appendGlyphUtf8(glyph, c);
      continue;
    }
    const Glyph& chosen = eightBit[c];
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t length = chosen.lineDrawing ? static_cast<std::size_t>(-1)
                                                  : std::wcrtomb(bytes, chosen.character, &state);
    glyph = length == 1 ? std::string(bytes, 1) : std::string(1, static_cast<char>(kStandInGlyph));
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return glyphs;
}

bool localeHasGlyph(char32_t character) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  // Failure returns (size_t)-1 and a multi-byte form at least 2, as U+00E9 does in UTF-8, so both
  // are refused.
  if (std::wcrtomb(bytes, static_cast<wchar_t>(character), &state) != 1) return false;
  const auto byte = static_cast<unsigned char>(bytes[0]);
  // Byte 0x9B is refused here, 0xA0 goes on to the width test.
  return byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte > 0x9F) &&
         ::wcwidth(static_cast<wchar_t>(character)) == 1;
}

bool utf8Codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace glimra::platform
