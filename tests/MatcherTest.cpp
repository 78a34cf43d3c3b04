// The search: the patterns as typed, and the matches found across chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "control/FindPatterns.h"
#include "scan/LiteralMatcher.h"

namespace glimra::scan {

void PrintTo(const Match& m, std::ostream* os) {
  *os << m.offset << "+" << m.length << "#" << m.pattern << "/" << int(m.form);
}
namespace {

using control::bytePattern;
using control::FindPattern;
using control::textPattern;

TEST(FindPatterns, HexBytesWithBlanksColonsAndAnyByte) {
  const struct {
    std::string_view typed;
    std::string bytes;
    std::vector<std::uint8_t> masks;
  } good[] = {
      {"FF D8 FF", "\xFF\xD8\xFF", {0xFF, 0xFF, 0xFF}},
      {"ffd8ff", "\xFF\xD8\xFF", {0xFF, 0xFF, 0xFF}},
      {"7f:45:4c:46",
       "\x7F"
       "ELF",
       {0xFF, 0xFF, 0xFF, 0xFF}},
      {" 7F ?? 4c ", std::string("\x7F\0L", 3), {0xFF, 0, 0xFF}},
      {"??", std::string(1, '\0'), {0}},
      {"00", std::string(1, '\0'), {0xFF}},
      {"aB : cD", "\xAB\xCD", {0xFF, 0xFF}},
      {"4? ?F", "\x40\x0F", {0xF0, 0x0F}},
      {"\"PK\" 03 04", "PK\x03\x04", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"\"a\\\"b\\\\\"", "a\"b\\", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"41 [2] 42", std::string("A\0\0B", 4), {0xFF, 0, 0, 0xFF}},
  };
  for (const auto& c : good) {
    const std::optional<FindPattern> p = bytePattern(c.typed);
    ASSERT_TRUE(p) << c.typed;
    EXPECT_EQ(p->bytes, c.bytes) << c.typed;
    EXPECT_EQ(p->masks, c.masks) << c.typed;
    EXPECT_EQ(p->typed, c.typed);
    EXPECT_EQ(p->kind, control::PatternKind::bytes);
    EXPECT_TRUE(p->everyPlace()) << c.typed;
  }
  for (const std::string_view bad :
       {"",     " ",      "F",        "FFF",       "F F",      "GG",      "0x41",     "?",
        "???",  ":FF",    "FF:",      "FF::D8",    "FF-D8",    "FF\tD8",  "\xc3\xa9", "[0]",
        "41 [", "41 [x]", "41 [3-2]", "41 [4097]", "( 41 | )", "( 41 42", "41 )",     "41 | 42",
        "\"\"", "\"ab",   "\"\\n\"",  "41:\"A\"",  "41:[2]",   "(41):42"}) {
    const control::BytePatternRead read = control::readBytePattern(bad);
    EXPECT_FALSE(read.pattern) << bad;
    EXPECT_FALSE(read.why.empty()) << bad;
  }
  std::string longest;
  for (int i = 0; i < 4096; ++i) longest += "ab";
  EXPECT_TRUE(bytePattern(longest));
  EXPECT_FALSE(bytePattern(longest + "ab"));
}

TEST(FindPatterns, TextAsTypedUpToTheLongest) {
  const std::optional<FindPattern> p = textPattern("pass word\xc3\xa9");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bytes, "pass word\xc3\xa9");
  EXPECT_EQ(p->masks, std::vector<std::uint8_t>(11, 0xFF));
  EXPECT_EQ(p->kind, control::PatternKind::text);
  EXPECT_FALSE(textPattern(""));
  EXPECT_TRUE(textPattern(std::string(256, 'x')));
  EXPECT_FALSE(textPattern(std::string(257, 'x')));
}

TEST(FindPatterns, ShownAsTheScreenNamesThem) {
  EXPECT_EQ(control::shownPattern(*textPattern("caf\xc3\xa9")), "\"caf\x82\"");
  EXPECT_EQ(control::shownPattern(*bytePattern("ff:d8 ??41")), "FF D8 ?? 41");
  EXPECT_EQ(control::shownPattern(*bytePattern("4? ?f")), "4? ?F");
  EXPECT_EQ(control::shownPattern(*bytePattern(" ( 4D 5A | 7F 45 ) [2-4] ")),
            "( 4D 5A | 7F 45 ) [2-4]");
  EXPECT_EQ(control::shownPattern(*control::expressionPattern("[a-z]+@")), "/[a-z]+@/");
  EXPECT_EQ(control::shownPattern(*control::expressionPattern("abcdefgh"), 8), "/abc.../");
}

// Byte patterns whose length varies become expressions over bytes, and
// expressions of their bytes read backwards (from a match's end to its start),
// and say how long their matches can be.
TEST(FindPatterns, VariableBytePatternsAreExpressions) {
  const struct {
    std::string_view typed;
    std::string expression;
    std::string reversed;  // none for a pattern of one length
    std::uint32_t shortest, longest;
  } cases[] = {
      {"( 4D 5A | 7F 45 4c )", "(?:\\x4d\\x5a|\\x7f\\x45\\x4c)", "(?:\\x5a\\x4d|\\x4c\\x45\\x7f)",
       2, 3},
      {"41 [1-3] 4?", "\\x41.{1,3}[\\x40-\\x4f]", "[\\x40-\\x4f].{1,3}\\x41", 3, 5},
      {"41 ( 42 [1-2] | \"Cd\" ) 4? [3]", "\\x41(?:\\x42.{1,2}|\\x43\\x64)[\\x40-\\x4f]...",
       "...[\\x40-\\x4f](?:.{1,2}\\x42|\\x64\\x43)\\x41", 7, 8},
      {"?1 ((42|43) | \"x\")",
       "[\\x01\\x11\\x21\\x31\\x41\\x51\\x61\\x71\\x81\\x91\\xa1\\xb1\\xc1\\xd1\\xe1\\xf1](?:(?:"
       "\\x42|\\x43)|\\x78)",
       "", 2, 2},
  };
  for (const auto& c : cases) {
    const std::optional<FindPattern> p = bytePattern(c.typed);
    ASSERT_TRUE(p) << c.typed;
    EXPECT_EQ(p->expression, c.expression) << c.typed;
    EXPECT_EQ(p->reversed, c.reversed) << c.typed;
    EXPECT_EQ(p->shortest, c.shortest) << c.typed;
    EXPECT_EQ(p->longest, c.longest) << c.typed;
    EXPECT_TRUE(p->bytes.empty()) << c.typed;
  }
}

// An expression read backwards: the parts in the other order, each reversed,
// matching exactly the reversed strings; none for a part whose reversal is not
// plain.
TEST(FindPatterns, ExpressionsReversedMatchTheReversedStrings) {
  // compared: as the standard library reads it too (which reads "[]" and a lone
  // "}" otherwise).
  const struct {
    std::string_view expression;
    std::string_view reversed;
    bool compared = true;
  } cases[] = {
      {"abc", "cba"},
      {"a(bc|d)+e", "e(?:cb|d)+a"},
      {"[A-Za-z_][A-Za-z0-9_]{2,}=[^\\s\\x00]+", "[^\\s\\x00]+=[A-Za-z0-9_]{2,}[A-Za-z_]"},
      {"(?:\\d{1,3}\\.){3}\\d{1,3}", "\\d{1,3}(?:\\.\\d{1,3}){3}"},
      {"\\x41\\d?B|_", "B\\d?\\x41|_"},
      {"[a-]b*?c[[:digit:]]", "[[:digit:]]cb*[a-]"},
      {"[]a-]b", "b[]a-]", false},
      {"[^]\\]]x", "x[^]\\]]", false},
      {"a.{0,12}b}", "}b.{0,12}a", false},
  };
  std::mt19937 random(37);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expression));
    const std::optional<FindPattern> p = control::expressionPattern(c.expression);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->reversed, c.reversed);
    if (!c.compared) continue;
    const std::regex forwards(std::string(c.expression)), backwards(p->reversed);
    for (int round = 0; round < 400; ++round) {
      std::string s(random() % 9, ' ');
      for (char& b : s) b = "abcde0AB.=]_-"[random() % 13];
      const std::string r(s.rbegin(), s.rend());
      EXPECT_EQ(std::regex_match(s, forwards), std::regex_match(r, backwards)) << s;
    }
  }
  for (const std::string_view kept : std::initializer_list<std::string_view>{
           "^ab", "ab$", "\\bab", "a\\B", "(a)\\1", "(?i)ab", "(?=a)b", "\\Qab\\E", "a{,3}", "a{2",
           "a**", "a*+", "(ab", "ab)", "[ab", "[[.a.]]", "*a", "\\Ab",
           std::string_view("a\0b", 3)}) {
    EXPECT_EQ(control::expressionPattern(kept)->reversed, "") << kept;
  }
}

// A pattern file's lines: text by default, prefixes for the other kinds, blank
// lines and comments skipped.
TEST(FindPatterns, LinesOfAPatternFile) {
  using control::patternOfLine;
  EXPECT_EQ(patternOfLine("secret\r").pattern->bytes, "secret");
  EXPECT_EQ(patternOfLine(" two words ").pattern->bytes, " two words ");
  EXPECT_EQ(patternOfLine("hex:FF D8").pattern->bytes, "\xFF\xD8");
  EXPECT_EQ(patternOfLine("re:a+b").pattern->kind, control::PatternKind::expression);
  EXPECT_EQ(patternOfLine("text:#hash").pattern->bytes, "#hash");
  for (const std::string_view none : {"", " ", "\r", "# a comment", "#"}) {
    const control::PatternLine line = patternOfLine(none);
    EXPECT_FALSE(line.pattern) << none;
    EXPECT_TRUE(line.why.empty()) << none;
  }
  const std::string tooLong(257, 'x');
  for (const std::string_view bad :
       {std::string_view("hex:GG"), std::string_view("hex:"), std::string_view("re:"),
        std::string_view("text:"), std::string_view(tooLong)}) {
    EXPECT_FALSE(patternOfLine(bad).why.empty()) << bad;
  }
}

// The result is dereferenced unchecked, so t must be a text that textPattern accepts: 1 to 256
// bytes.
FindPattern text(std::string_view t) { return *textPattern(t); }
FindPattern hex(std::string_view h) { return *bytePattern(h); }

// The matches of every chunk of data fed in turn, the last one short; each found
// in the chunk where it ends.
std::vector<Match> matchesWith(LiteralMatcher::Vectors vectors, const std::string& data,
                               const std::vector<FindPattern>& patterns, bool ignoreCase,
                               std::uint64_t firstOffset) {
  LiteralMatcher matcher(patterns, ignoreCase, firstOffset, vectors);
  std::vector<Match> all;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t at = 0;
  const auto take = [&](bool any, std::size_t end) {
    EXPECT_EQ(any, !matcher.found().empty());
    for (const Match& m : matcher.found()) {
      const std::uint64_t last = m.offset - firstOffset + m.length - 1;
      EXPECT_TRUE(last < end && last + kChunkSize >= end) << "match at " << m.offset;
      all.push_back(m);
    }
  };
  for (; at + kChunkSize <= data.size(); at += kChunkSize) {
    take(matcher.feed(bytes + at), at + kChunkSize);
  }
  take(matcher.feedLast(bytes + at, data.size() - at), data.size());
  return all;
}

// The same in each of the vectors this processor has, which must agree.
std::vector<Match> matchesIn(const std::string& data, const std::vector<FindPattern>& patterns,
                             bool ignoreCase = false, std::uint64_t firstOffset = 0) {
  using Vectors = LiteralMatcher::Vectors;
  const std::vector<Match> portable =
      matchesWith(Vectors::portable, data, patterns, ignoreCase, firstOffset);
  if (LiteralMatcher::fastest() != Vectors::portable) {
    EXPECT_EQ(matchesWith(LiteralMatcher::fastest(), data, patterns, ignoreCase, firstOffset),
              portable);
  }
  return portable;
}

// Every match by trying every place: what the matcher must find.
std::vector<Match> everyMatch(const std::string& data, const std::vector<FindPattern>& patterns,
                              bool ignoreCase) {
  const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  std::vector<Match> all;
  for (std::size_t start = 0; start < data.size(); ++start) {
    for (std::size_t j = 0; j < patterns.size(); ++j) {
      const FindPattern& p = patterns[j];
      if (start + p.bytes.size() > data.size()) continue;
      bool stands = true;
      for (std::size_t i = 0; i < p.bytes.size() && stands; ++i) {
        const auto d = static_cast<unsigned char>(data[start + i]);
        const auto b = static_cast<unsigned char>(p.bytes[i]);
        const bool text = p.kind == control::PatternKind::text;
        stands = (d & p.masks[i]) == b ||
                 (ignoreCase && text && fold(d) == fold(b) && ((b | 32) >= 'a' && (b | 32) <= 'z'));
      }
      if (stands) {
        all.push_back(
            {start, static_cast<std::uint32_t>(p.bytes.size()), static_cast<std::uint32_t>(j)});
      }
    }
  }
  return all;
}

// A file of zeros with pieces put at offsets.
std::string filled(std::size_t size,
                   std::initializer_list<std::pair<std::size_t, std::string>> at) {
  std::string data(size, '\0');
  // A piece must end within size, or replace would lengthen the data. Later pieces overwrite
  // earlier ones.
  for (const auto& [offset, piece] : at) data.replace(offset, piece.size(), piece);
  return data;
}

// In the order of the places they start at, then of the patterns.
std::vector<Match> sorted(std::vector<Match> matches) {
  std::sort(matches.begin(), matches.end());
  return matches;
}

std::vector<std::uint64_t> offsetsOf(const std::vector<Match>& matches) {
  std::vector<std::uint64_t> offsets;
  for (const Match& m : matches) offsets.push_back(m.offset);
  return offsets;
}

TEST(LiteralMatcher, FindsEachMatchWhereItStartsWhicheverChunksItSpans) {
  const std::string password = "password";
  const std::string hundred(100, 'q');
  std::string longest;
  for (int i = 0; i < 256; ++i) longest.push_back(static_cast<char>(i * 7 + 1));
  const struct {
    const char* what;
    std::string data;
    std::vector<FindPattern> patterns;
    bool ignoreCase;
    std::vector<std::uint64_t> offsets;
  } cases[] = {
      {"inside a chunk", filled(400, {{90, password}}), {text(password)}, false, {90}},
      {"in the first chunk, at its start",
       filled(400, {{0, password}}),
       {text(password)},
       false,
       {0}},
      {"at the end of the last, short chunk",
       filled(413, {{405, password}}),
       {text(password)},
       false,
       {405}},
      {"in a last chunk of one byte", filled(161, {{160, "x"}}), {text("x")}, false, {160}},
      {"cut off by the end of the file",
       filled(410, {{405, "passw"}}),
       {text(password)},
       false,
       {}},
      {"a whole file of the pattern alone", password, {text(password)}, false, {0}},
      {"across three chunks", filled(400, {{75, hundred}}), {text(hundred)}, false, {75}},
      {"the longest, across five chunks",
       filled(600, {{79, longest}}),
       {text(longest)},
       false,
       {79}},
      {"no match", filled(800, {{10, "passwort"}, {100, "assword"}}), {text(password)}, false, {}},
      {"either case with -i",
       filled(300, {{10, "PassWord"}, {200, "PASSWORD"}}),
       {text(password)},
       true,
       {10, 200}},
      {"one case without -i",
       filled(300, {{10, "PassWord"}, {200, "password"}}),
       {text(password)},
       false,
       {200}},
      {"-i keeps a byte pattern's letters",
       filled(300, {{10, "ab"}, {100, "AB"}}),
       {hex("41 42")},
       true,
       {100}},
      {"-i folds only letters", filled(300, {{10, "@["}, {100, "`{"}}), {text("@[")}, true, {10}},
      {"?? matches any byte",
       filled(300, {{10,
                     "\x7F"
                     "E"},
                    {100,
                     "\x7F"
                     "\xFF"}}),
       {hex("7F ?? ??")},
       false,
       {10, 100}},
      {"?? first and last", filled(300, {{50, "AB"}}), {hex("?? 41 42 ??")}, false, {49}},
      {"several patterns",
       filled(300, {{10, "cat"}, {100, "dog"}, {200, "cat"}}),
       {text("dog"), text("cat")},
       false,
       {10, 100, 200}},
      {"overlapping matches",
       filled(300, {{10, "aaaaaa"}, {100, "ababab"}}),
       {text("aaaa"), text("abab")},
       false,
       {10, 11, 12, 100, 102}},
      {"two patterns at one place",
       filled(300, {{10, "password"}}),
       {text("pass"), text(password)},
       false,
       {10, 10}},
      {"nibbles alone, across a boundary",
       filled(300, {{79, "\x4A\x21"}, {150, "\x5A\x21"}, {200, "\x41\x12"}}),
       {hex("4? ?1")},
       false,
       {79}},
      {"-i with more keys than a compare each takes",
       filled(500, {{78, "ALPHA"},
                    {159, "BrAvO"},
                    {239, "\x7F\x01L"},
                    {320, "Charlie"},
                    {400, "\x7F\x01l"}}),
       {text("alpha"), text("bravo"), text("charlie"), hex("7F ?? 4c")},
       true,
       {78, 159, 239, 320}},
      {"eight patterns, the last byte of each a chunk's first",
       filled(800, {{78, "one"},
                    {158, "two"},
                    {236, "three"},
                    {317, "four"},
                    {397, "five"},
                    {478, "six"},
                    {556, "seven"},
                    {638, "\x01\x02\x03"}}),
       {text("one"), text("two"), text("three"), text("four"), text("five"), text("six"),
        text("seven"), hex("01 02 03")},
       false,
       {78, 158, 236, 317, 397, 478, 556, 638}},
      {"more keys than the filters look for at once",
       filled(300, {{10, "k0"}, {79, "k9"}, {160, "kA"}}),
       {text("k0"), text("k1"), text("k2"), text("k3"), text("k4"), text("k5"), text("k6"),
        text("k7"), text("k8"), text("k9")},
       false,
       {10, 79}},
  };
  for (const auto& c : cases) {
    const std::vector<Match> found = matchesIn(c.data, c.patterns, c.ignoreCase);
    EXPECT_EQ(offsetsOf(found), c.offsets) << c.what;
    EXPECT_EQ(sorted(found), everyMatch(c.data, c.patterns, c.ignoreCase)) << c.what;
  }
}

TEST(LiteralMatcher, FindsAPatternSplitAtEveryPointOfAChunkBoundary) {
  for (const std::string pattern : {"password",
                                    "\x7F"
                                    "ELF\x02\x01\x01\x00"}) {
    // Alone, and among others that do not stand in the file (more keys).
    for (const std::vector<FindPattern>& patterns :
         {std::vector<FindPattern>{text(pattern)},
          std::vector<FindPattern>{text("zq"), text(pattern), hex("03 ?3 ??")}}) {
      for (std::size_t before = 0; before <= pattern.size(); ++before) {
        // before bytes of it in the first chunk, the rest in the second.
        const std::size_t offset = kChunkSize - before;
        const std::vector<Match> found =
            matchesIn(filled(3 * kChunkSize, {{offset, pattern}}), patterns);
        EXPECT_EQ(offsetsOf(found), std::vector<std::uint64_t>{offset})
            << before << " of " << patterns.size();
      }
    }
  }
}

TEST(LiteralMatcher, OffsetsCountFromTheFirstChunksOffset) {
  for (const std::uint64_t first : {std::uint64_t{1'000'000}, (std::uint64_t{1} << 32) - 83}) {
    const std::vector<Match> found =
        matchesIn(filled(300, {{85, "needle"}}), {text("needle")}, false, first);
    EXPECT_EQ(offsetsOf(found), std::vector<std::uint64_t>{first + 85});
  }
}

TEST(LiteralMatcher, FindsWhatTryingEveryPlaceFinds) {
  std::mt19937 random(27);
  for (int round = 0; round < 300; ++round) {
    // Few byte values, so that pairs and matches are frequent.
    const std::string alphabet = round % 2 ? "aAbB\0" : "ab";
    std::string data(random() % 700, 'a');
    for (char& c : data) c = alphabet[random() % alphabet.size()];
    std::vector<FindPattern> patterns;
    const std::size_t count = 1 + random() % (round % 10 == 0 ? 12 : 3);
    for (std::size_t k = 0; k < count; ++k) {
      std::string hexText;
      const std::size_t length = 1 + random() % (round % 5 == 0 ? 200 : 6);
      for (std::size_t i = 0; i < length; ++i) {
        static const char* const kBytes[] = {"61", "62", "41", "42", "00", "??"};
        hexText += kBytes[random() % (round % 3 == 0 ? 6 : 2)];
      }
      FindPattern p = *bytePattern(hexText);
      if (round % 4 == 1 && std::find(p.masks.begin(), p.masks.end(), 0) == p.masks.end())
        p.kind = control::PatternKind::text;  // as text, which -i folds
      patterns.push_back(p);
    }
    const bool ignoreCase = round % 4 == 1;
    EXPECT_EQ(sorted(matchesIn(data, patterns, ignoreCase)), everyMatch(data, patterns, ignoreCase))
        << "round " << round;
  }
}

TEST(Match, OrderedByOffsetThenPatternThenLengthThenForm) {
  const std::vector<Match> inOrder = {{5, 9, 3, 2},  {6, 9, 0, 1},  {6, 9, 1, 0},
                                      {6, 10, 1, 0}, {6, 10, 1, 2}, {7, 1, 0, 0}};
  for (std::size_t i = 0; i < inOrder.size(); ++i) {
    for (std::size_t j = 0; j < inOrder.size(); ++j) {
      EXPECT_EQ(inOrder[i] < inOrder[j], i < j) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace glimra::scan
