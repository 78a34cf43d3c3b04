// The PC character set: glyph table and UTF-8 encoding.
#include "platform/charset/Cp437.h"

namespace glimra::platform {
namespace {

// Maps PC character codes to Unicode and back, and to the keys of the terminal's line-drawing set.
// kGlyphs, indexed by code, serves both directions: the writers look a code up directly, and
// upperCodeOf searches the upper half. Decoding rests on utf8SequenceAt, whose length of 0 tells
// cp437FromUtf8 and appendTypedUtf8 to handle one byte by itself and move on, so malformed input
// cannot stall them.
constexpr char32_t kGlyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The line-drawing keys of the box glyphs 0xB3 to 0xDA, double lines drawn single.
constexpr char kBoxKeys[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
// One key for each of the 40 codes, so the index in lineDrawingKey stays in range: 0xB3 takes
// entry 0, 'x', and 0xDA takes entry 39, 'l'.
static_assert(sizeof kBoxKeys - 1 == 0xDA - 0xB3 + 1);

// A plain ASCII character that looks like each code's glyph, 16 codes a line;
// each printable ASCII code is itself.
constexpr char kLookAlikes[] =
    " oo*****#o#*****"   // 00
    "><|!PS-|^v><L-^v"   // 10
    " !\"#$%&'()*+,-./"  // 20
    "0123456789:;<=>?"   // 30
    "@ABCDEFGHIJKLMNO"   // 40
    "PQRSTUVWXYZ[\\]^_"  // 50
    "`abcdefghijklmno"   // 60
    "pqrstuvwxyz{|}~^"   // 70
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--//!<>"   // A0
    "###|+++++|++++++"   // B0
    "++++-++++++++-++"   // C0
    "+++++++++++#####"   // D0
    "aBGnEoutOOOd8oen"   // E0
    "=+><||/~o..vn2# ";  // F0
static_assert(sizeof kLookAlikes - 1 == 256);

}  // namespace

// Returns 0 for a code that has no line-drawing key, letters and digits among them; the caller has
// to draw those another way.
char lineDrawingKey(std::uint8_t code) {
  if (code >= 0xB3 && code <= 0xDA) return kBoxKeys[code - 0xB3];
  switch (code) {
    case 0xB0:
    case 0xB1:
    case 0xB2: return 'a';  // the shades: the checker board
    case 0xDB: return '0';  // the full block
    case 0x04: return '`';  // the diamond
    case 0x07:
    case 0xF9:
    case 0xFA: return '~';  // bullets
    case 0x18: return '-';  // the arrows
    case 0x19: return '.';
    case 0x1A: return '+';
    case 0x1B: return ',';
    case 0x9C: return '}';  // the pound sign
    case 0xE3: return '{';  // pi
    case 0xF1: return 'g';  // plus or minus
    case 0xF2: return 'z';  // greater or equal
    case 0xF3: return 'y';  // less or equal
    case 0xF8: return 'f';  // the degree sign
    default: return 0;
  }
}

char32_t cp437Glyph(std::uint8_t code) { return kGlyphs[code]; }

char plainLookAlike(std::uint8_t code) { return kLookAlikes[code]; }

// Writes one to three bytes without a terminator and returns how many, so out needs room for
// three. No glyph in the table lies above U+FFFF, so a four-byte form is not needed. Code 0x82 is
// U+00E9 and gives C3 A9; code 0xB3 is U+2502 and gives E2 94 82.
std::size_t writeGlyphUtf8(char* out, std::uint8_t code) {
  const char32_t g = kGlyphs[code];
  if (g < 0x80) {
    out[0] = static_cast<char>(g);
    return 1;
  }
  if (g < 0x800) {
    out[0] = static_cast<char>(0xC0 | (g >> 6));
    out[1] = static_cast<char>(0x80 | (g & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (g >> 12));
  out[1] = static_cast<char>(0x80 | ((g >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (g & 0x3F));
  return 3;
}

void appendGlyphUtf8(std::string& out, std::uint8_t code) {
  char bytes[3];
  out.append(bytes, writeGlyphUtf8(bytes, code));
}

// Finds codes 128 to 255 only; 0 means none. A character whose glyph sits in the lower half, such
// as the up arrow U+2191 at code 0x18, also gives 0, so decoding cannot produce a control code.
std::uint8_t upperCodeOf(char32_t character) {
  if (character < 0xA0) return 0;
  for (int code = 128; code < 256; ++code) {
    if (kGlyphs[code] == character) return static_cast<std::uint8_t>(code);
  }
  return 0;
}

// Decodes the multi-byte sequence at the start of text. ASCII gets the empty result too, just like
// a malformed or cut-off sequence, so callers must take that byte as it stands.
Utf8Sequence utf8SequenceAt(std::string_view text) {
  if (text.empty()) return {};
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t character = 0;
  char32_t least = 0;  // overlong forms are not well formed
  // C0 and C1 could only begin overlong forms, and leads above F4 only values past U+10FFFF, so
  // neither range is accepted.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
    least = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return {};
    character = (character << 6) | (next & 0x3F);
  }
  // The lead alone does not settle validity: E0 80 80 decodes to 0, below the least of 0x800, and
  // F4 90 80 80 decodes to 0x110000.
  if (character < least || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
    return {};
  return {character, length};
}

// The flags in decoded run parallel to the output bytes, not the input. The bytes C3 A9 become the
// single byte 0x82 flagged true, while a lone 0x82 passes through flagged false, so the flags tell
// the two apart.
std::string cp437FromUtf8(std::string_view text, std::vector<bool>* decoded) {
  std::string out;
  out.reserve(text.size());
  if (decoded != nullptr) decoded->clear();
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Sequence sequence = utf8SequenceAt(text.substr(i));
    const std::uint8_t code = sequence.length != 0 ? upperCodeOf(sequence.character) : 0;
    if (code != 0) {
      out.push_back(static_cast<char>(code));
      i += sequence.length;
    } else {
      // Only one byte is consumed, so a well-formed character without an upper code comes through
      // as its separate bytes, each flagged false.
      out.push_back(text[i]);
      ++i;
    }
    if (decoded != nullptr) decoded->push_back(code != 0);
  }
  return out;
}

void appendTypedUtf8(std::string& out, std::string_view typed) {
  for (std::size_t i = 0; i < typed.size();) {
    const auto byte = static_cast<unsigned char>(typed[i]);
    if (byte >= 32 && byte < 127) {
      out.push_back(typed[i]);
      ++i;
      continue;
    }
    const Utf8Sequence sequence = utf8SequenceAt(typed.substr(i));
    // C1 controls, even well formed, could steer a terminal.
    if (sequence.length != 0 && sequence.character >= 0xA0) {
      out.append(typed.substr(i, sequence.length));
      i += sequence.length;
    } else {
      // The byte is shown as its PC glyph, and the next one is examined afresh: C2 9B, which
      // encodes U+009B, comes out as U+252C and U+00A2.
      appendGlyphUtf8(out, byte);
      ++i;
    }
  }
}

}  // namespace glimra::platform
