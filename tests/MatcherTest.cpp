// The search: the patterns as typed, and the matches found across chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "control/FindPatterns.h"
#include "scan/Matcher.h"

namespace glimra::scan {

// Checks how typed patterns are parsed and shown, then holds the chunked search against a plain
// one. Each search test builds its data as one string; matchesIn cuts it into chunks, feeds them
// to a Matcher and collects what it finds, and the result is compared with expected offsets, with
// everyMatch, or with both. The matcher reports a match where it ends and everyMatch where it
// starts, so the matcher's list passes through sorted before the two are compared. PrintTo makes
// googletest show a match as offset+length#pattern, and stands outside the unnamed namespace so
// that argument-dependent lookup finds it.
void PrintTo(const Match& m, std::ostream* os) {
  *os << m.offset << "+" << m.length << "#" << m.pattern;
}
namespace {

using control::bytePattern;
using control::FindPattern;
using control::textPattern;

TEST(FindPatterns, HexBytesWithBlanksColonsAndAnyByte) {
  const struct {
    std::string_view typed;
    std::string bytes;
    std::vector<bool> anyByte;
  } good[] = {
      {"FF D8 FF", "\xFF\xD8\xFF", {false, false, false}},
      {"ffd8ff", "\xFF\xD8\xFF", {false, false, false}},
      {"7f:45:4c:46",
       "\x7F"
       "ELF",
       {false, false, false, false}},
      {" 7F ?? 4c ", std::string("\x7F\0L", 3), {false, true, false}},
      {"??", std::string(1, '\0'), {true}},
      {"00", std::string(1, '\0'), {false}},
      {"aB : cD", "\xAB\xCD", {false, false}},
  };
  for (const auto& c : good) {
    const std::optional<FindPattern> p = bytePattern(c.typed);
    ASSERT_TRUE(p) << c.typed;
    EXPECT_EQ(p->bytes, c.bytes) << c.typed;
    EXPECT_EQ(p->anyByte, c.anyByte) << c.typed;
    EXPECT_EQ(p->typed, c.typed);
    EXPECT_TRUE(p->hex);
  }
  for (const std::string_view bad : {"", " ", "F", "FFF", "F F", "GG", "0x41", "?", "???", "?F",
                                     ":FF", "FF:", "FF::D8", "FF-D8", "FF\tD8", "\xc3\xa9"}) {
    EXPECT_FALSE(bytePattern(bad)) << bad;
  }
  std::string longest;
  // 256 pairs of digits are 512 characters but 256 bytes: the limit counts bytes, and one more
  // pair passes it.
  for (int i = 0; i < 256; ++i) longest += "ab";
  EXPECT_TRUE(bytePattern(longest));
  EXPECT_FALSE(bytePattern(longest + "ab"));
}

TEST(FindPatterns, TextAsTypedUpToTheLongest) {
  const std::optional<FindPattern> p = textPattern("pass word\xc3\xa9");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bytes, "pass word\xc3\xa9");
  // Bytes are counted, not characters: nine for "pass word" and two for the accented letter in
  // UTF-8.
  EXPECT_EQ(p->anyByte, std::vector<bool>(11, false));
  EXPECT_FALSE(p->hex);
  EXPECT_FALSE(textPattern(""));
  EXPECT_TRUE(textPattern(std::string(256, 'x')));
  EXPECT_FALSE(textPattern(std::string(257, 'x')));
}

TEST(FindPatterns, ShownAsTheScreenNamesThem) {
  // The letter's two UTF-8 bytes are shown as the single byte 0x82, its code in code page 437.
  EXPECT_EQ(control::shownPattern(*textPattern("caf\xc3\xa9")), "\"caf\x82\"");
  EXPECT_EQ(control::shownPattern(*bytePattern("ff:d8 ??41")), "FF D8 ?? 41");
}

// The result is dereferenced unchecked, so t must be a text that textPattern accepts: 1 to 256
// bytes.
FindPattern text(std::string_view t) { return *textPattern(t); }
FindPattern hex(std::string_view h) { return *bytePattern(h); }

// The matches of every chunk of data fed in turn, the last one short; each found
// in the chunk where it ends.
std::vector<Match> matchesIn(const std::string& data, const std::vector<FindPattern>& patterns,
                             bool ignoreCase = false, std::uint64_t firstOffset = 0) {
  Matcher matcher(patterns, ignoreCase, firstOffset);
  std::vector<Match> all;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t at = 0;
  // Runs right after each feed; end is the number of data bytes fed so far, and any is what the
  // feed returned, which must agree with found().
  const auto take = [&](bool any, std::size_t end) {
    EXPECT_EQ(any, !matcher.found().empty());
    for (const Match& m : matcher.found()) {
      // The index in data of the match's last byte, with firstOffset taken off again because
      // m.offset includes it.
      const std::uint64_t last = m.offset - firstOffset + m.length - 1;
      // kChunkSize is added to last rather than taken from end, because the unsigned difference
      // would wrap when all the data is shorter than a chunk, as with "password" alone, where end
      // is 8.
      EXPECT_TRUE(last < end && last + kChunkSize >= end) << "match at " << m.offset;
      all.push_back(m);
    }
  };
  for (; at + kChunkSize <= data.size(); at += kChunkSize) {
    take(matcher.feed(bytes + at), at + kChunkSize);
  }
  // Gets the remaining 0 to kChunkSize - 1 bytes, and is called even when none remain, as for
  // empty data or a whole number of chunks.
  take(matcher.feedLast(bytes + at, data.size() - at), data.size());
  return all;
}

// Every match by trying every place: what the matcher must find.
std::vector<Match> everyMatch(const std::string& data, const std::vector<FindPattern>& patterns,
                              bool ignoreCase) {
  // Only A to Z move: 'A' (65) becomes 97, while '@' stays apart from '`' although they too differ
  // by 32.
  const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  std::vector<Match> all;
  // Places outside, patterns inside: the result already has the order that sorted gives, so
  // callers compare it as it is.
  for (std::size_t start = 0; start < data.size(); ++start) {
    for (std::size_t j = 0; j < patterns.size(); ++j) {
      const FindPattern& p = patterns[j];
      if (start + p.bytes.size() > data.size()) continue;
      bool stands = true;
      for (std::size_t i = 0; i < p.bytes.size() && stands; ++i) {
        const auto d = static_cast<unsigned char>(data[start + i]);
        const auto b = static_cast<unsigned char>(p.bytes[i]);
        stands =
            p.anyByte[i] || d == b ||
            (ignoreCase && !p.hex && fold(d) == fold(b) && ((b | 32) >= 'a' && (b | 32) <= 'z'));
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
  // A long match can start before a short one and yet be reported after it. One pattern matches a
  // place only once, so offset and pattern together leave no ties.
  std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.pattern < b.pattern;
  });
  return matches;
}

std::vector<std::uint64_t> offsetsOf(const std::vector<Match>& matches) {
  std::vector<std::uint64_t> offsets;
  for (const Match& m : matches) offsets.push_back(m.offset);
  return offsets;
}

TEST(Matcher, FindsEachMatchWhereItStartsWhicheverChunksItSpans) {
  const std::string password = "password";
  const std::string hundred(100, 'q');
  std::string longest;
  // As 7 is odd, i * 7 + 1 runs through all 256 byte values once each, including 0 at i = 73, so
  // no part of the pattern looks like another.
  for (int i = 0; i < 256; ++i) longest.push_back(static_cast<char>(i * 7 + 1));
  const struct {
    const char* what;
    std::string data;
    std::vector<FindPattern> patterns;
    bool ignoreCase;
    // The starts in the order the matcher reports them, since they are compared unsorted.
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
  };
  for (const auto& c : cases) {
    const std::vector<Match> found = matchesIn(c.data, c.patterns, c.ignoreCase);
    EXPECT_EQ(offsetsOf(found), c.offsets) << c.what;
    // Also compares lengths and pattern numbers, which the offsets alone leave out.
    EXPECT_EQ(sorted(found), everyMatch(c.data, c.patterns, c.ignoreCase)) << c.what;
  }
}

TEST(Matcher, FindsAPatternSplitAtEveryPointOfAChunkBoundary) {
  for (const std::string pattern : {"password",
                                    "\x7F"
                                    "ELF\x02\x01\x01\x00"}) {
    // From 0, where the pattern starts the second chunk, to its full size, where it ends with the
    // first chunk's last byte.
    for (std::size_t before = 0; before <= pattern.size(); ++before) {
      // before bytes of it in the first chunk, the rest in the second.
      const std::size_t offset = kChunkSize - before;
      const std::vector<Match> found =
          matchesIn(filled(3 * kChunkSize, {{offset, pattern}}), {text(pattern)});
      EXPECT_EQ(offsetsOf(found), std::vector<std::uint64_t>{offset}) << before;
    }
  }
}

TEST(Matcher, OffsetsCountFromTheFirstChunksOffset) {
  // The needle lies past the first chunk, so both the starting offset and the bytes already fed
  // must be counted: 1,000,000 + 85.
  const std::vector<Match> found =
      matchesIn(filled(300, {{85, "needle"}}), {text("needle")}, false, 1'000'000);
  EXPECT_EQ(offsetsOf(found), std::vector<std::uint64_t>{1'000'085});
}

TEST(Matcher, FindsWhatTryingEveryPlaceFinds) {
  // The fixed seed and the plain % draws repeat the same rounds on every run, so the round number
  // in a failure is enough to find it again.
  std::mt19937 random(27);
  for (int round = 0; round < 300; ++round) {
    // Few byte values, so that pairs and matches are frequent.
    const std::string alphabet = round % 2 ? "aAbB\0" : "ab";
    // 0 to 699 bytes, so the data may be empty or shorter than a pattern.
    std::string data(random() % 700, 'a');
    for (char& c : data) c = alphabet[random() % alphabet.size()];
    std::vector<FindPattern> patterns;
    const std::size_t count = 1 + random() % (round % 10 == 0 ? 12 : 3);
    for (std::size_t k = 0; k < count; ++k) {
      std::string hexText;
      // Every fifth round allows up to 200 bytes, enough to span several chunks; the others stay
      // at 1 to 6, where matches are likely.
      const std::size_t length = 1 + random() % (round % 5 == 0 ? 200 : 6);
      for (std::size_t i = 0; i < length; ++i) {
        static const char* const kBytes[] = {"61", "62", "41", "42", "00", "??"};
        hexText += kBytes[random() % (round % 3 == 0 ? 6 : 2)];
      }
      // Always parses: the text is 1 to 200 whole pairs, within the limit of 256.
      FindPattern p = *bytePattern(hexText);
      if (round % 4 == 1 && std::find(p.anyByte.begin(), p.anyByte.end(), true) == p.anyByte.end())
        p.hex = false;  // as text, which -i folds
      patterns.push_back(p);
    }
    // The same rounds as above. They are all odd, so their data is drawn from letters of both
    // cases and folding has something to act on.
    const bool ignoreCase = round % 4 == 1;
    EXPECT_EQ(sorted(matchesIn(data, patterns, ignoreCase)), everyMatch(data, patterns, ignoreCase))
        << "round " << round;
  }
}

}  // namespace
}  // namespace glimra::scan
