// The search engines against references that try every place: the literal
// matcher and the search library's engine for text (wide too), byte patterns
// with nibbles, gaps and alternatives, and regular expressions, leftmost-longest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "control/CommandLine.h"
#include "control/FindPatterns.h"
#include "scan/HyperscanEngine.h"
#include "scan/LineRoutine.h"
#include "scan/LiteralMatcher.h"
#include "scan/MatchEngines.h"
#include "scan/PatternDatabase.h"
#include "scan/SearchLibrary.h"

namespace glimra::scan {
namespace {

using control::CommandOptions;
using control::FindPattern;
using control::kLongestMatch;

FindPattern text(std::string_view t) { return *control::textPattern(t); }
FindPattern hex(std::string_view h) { return *control::bytePattern(h); }
FindPattern re(std::string_view e) { return *control::expressionPattern(e); }

CommandOptions optionsOf(std::vector<FindPattern> patterns, bool ignoreCase = false,
                         bool wide = false) {
  CommandOptions options;
  options.patterns = std::move(patterns);
  options.ignoreCase = ignoreCase;
  options.wide = wide;
  return options;
}

std::unique_ptr<MatchEngine> libraryEngine(const CommandOptions& options, std::uint64_t first,
                                           std::size_t batch = 1) {
  std::string problem;
  auto database = PatternDatabase::compile(options, problem);
  EXPECT_TRUE(database) << problem;
  if (!database) return nullptr;
  return std::make_unique<HyperscanEngine>(std::move(database), first, batch);
}

// Every match the engine reports for data fed chunk by chunk, the last one
// short, in the order reported; each feed's matches in Match order, ending in
// bytes fed, and none starting before the horizon of the feed before.
std::vector<Match> matchesOf(MatchEngine& engine, const std::string& data,
                             std::uint64_t first = 0) {
  std::vector<Match> all;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::uint64_t fedBefore = first;
  const auto take = [&](bool any, std::uint64_t fed) {
    EXPECT_EQ(any, !engine.found().empty());
    const std::span<const Match> found = engine.found();
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    for (const Match& m : found) {
      EXPECT_LE(m.offset + m.length, fed) << "a match past the bytes fed";
      EXPECT_GE(m.offset + engine.horizon(), fedBefore) << "a match before the horizon";
      EXPECT_LE(m.length, engine.longestMatch());
      all.push_back(m);
    }
    fedBefore = fed;
  };
  std::size_t at = 0;
  for (; at + kChunkSize <= data.size(); at += kChunkSize) {
    take(engine.feed(bytes + at), first + at + kChunkSize);
  }
  take(engine.feedLast(bytes + at, data.size() - at), first + data.size());
  return all;
}

// The literal matcher's vectors this processor can run.
std::vector<LiteralMatcher::Vectors> vectorsHere() {
  if (LiteralMatcher::fastest() == LiteralMatcher::Vectors::portable)
    return {LiteralMatcher::Vectors::portable};
  return {LiteralMatcher::Vectors::portable, LiteralMatcher::fastest()};
}

std::vector<Match> sorted(std::vector<Match> matches) {
  std::sort(matches.begin(), matches.end());
  return matches;
}

bool letter(unsigned char c) { return (c | 32) >= 'a' && (c | 32) <= 'z'; }

// Every place where a pattern of one length stands, in each of its forms.
std::vector<Match> everyPlace(const std::string& data, const CommandOptions& options,
                              std::uint64_t first = 0) {
  std::vector<Match> all;
  for (std::size_t j = 0; j < options.patterns.size(); ++j) {
    const FindPattern& p = options.patterns[j];
    const bool isText = p.kind == control::PatternKind::text;
    for (std::uint8_t form = 0; form < (isText && options.wide ? 3 : 1); ++form) {
      const std::string bytes = formBytes(p, static_cast<control::PatternForm>(form));
      std::vector<std::uint8_t> masks = p.masks;
      if (form != 0) masks.assign(bytes.size(), 0xFF);
      for (std::size_t start = 0; start + bytes.size() <= data.size(); ++start) {
        bool stands = true;
        for (std::size_t i = 0; i < bytes.size() && stands; ++i) {
          const auto d = static_cast<unsigned char>(data[start + i]);
          const auto b = static_cast<unsigned char>(bytes[i]);
          stands = (d & masks[i]) == b ||
                   (options.ignoreCase && isText && letter(b) && (d | 32) == (b | 32));
        }
        if (stands) {
          all.push_back({first + start, static_cast<std::uint32_t>(bytes.size()),
                         static_cast<std::uint32_t>(j), form});
        }
      }
    }
  }
  return sorted(all);
}

// An expression over bytes as the standard library's ECMAScript reads it: "."
// outside a class is any byte.
std::regex referenceOf(const std::string& expression, bool ignoreCase) {
  std::string e;
  bool inClass = false;
  for (std::size_t i = 0; i < expression.size(); ++i) {
    const char c = expression[i];
    if (c == '\\' && i + 1 < expression.size()) {
      e += expression.substr(i, 2);
      ++i;
      continue;
    }
    if (c == '[') inClass = true;
    if (c == ']') inClass = false;
    e += !inClass && c == '.' ? std::string("[\\s\\S]") : std::string(1, c);
  }
  auto flags = std::regex::ECMAScript;
  if (ignoreCase) flags |= std::regex::icase;
  return std::regex(e, flags);
}

// An expression's matches by trying every start and end: from where the last
// one ended, the leftmost start of a match of at most kLongestMatch bytes, and
// its longest; an end that only a longer match reaches counts as the match of
// its last kLongestMatch bytes.
std::vector<Match> leftmostLongest(const std::string& data, const std::string& expression,
                                   bool ignoreCase, std::uint32_t pattern,
                                   std::uint64_t first = 0) {
  const std::size_t n = data.size();
  // Each place reads the bytes around it as they stand (a boundary, an anchor): the
  // byte before it, and the bytes after its end, which a tail of any bytes takes.
  std::vector<std::regex> withTail;
  for (std::size_t k = 0; k <= n; ++k) {
    withTail.push_back(
        referenceOf("(?:" + expression + ")[\\s\\S]{" + std::to_string(k) + "}", ignoreCase));
  }
  // matches[x][e - x - 1]: data[x, e) is a match.
  std::vector<std::vector<bool>> matches(n);
  std::vector<bool> ends(n + 1, false);
  for (std::size_t x = 0; x < n; ++x) {
    const auto before =
        x > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
    for (std::size_t e = x + 1; e <= n; ++e) {
      const bool m = std::regex_match(data.begin() + static_cast<std::ptrdiff_t>(x), data.end(),
                                      withTail[n - e], before);
      matches[x].push_back(m);
      if (m) ends[e] = true;
    }
  }
  const auto isMatch = [&](std::size_t x, std::size_t e) { return matches[x][e - x - 1]; };
  std::vector<Match> all;
  std::size_t pos = 0;
  for (;;) {
    std::size_t bestStart = SIZE_MAX, bestEnd = 0;
    for (std::size_t s = pos; s < n && bestStart == SIZE_MAX; ++s) {
      for (std::size_t e = s + 1; e <= std::min(n, s + kLongestMatch); ++e) {
        if (isMatch(s, e)) bestStart = s, bestEnd = e;
      }
      // A cut match starting here.
      const std::size_t e = s + kLongestMatch;
      if (e <= n && ends[e]) {
        bool real = false;
        for (std::size_t x = s; x < e && !real; ++x) real = isMatch(x, e);
        if (!real) bestStart = s, bestEnd = std::max(bestEnd, e);
      }
    }
    if (bestStart == SIZE_MAX) break;
    all.push_back({first + bestStart, static_cast<std::uint32_t>(bestEnd - bestStart), pattern, 0});
    pos = bestEnd;
  }
  return all;
}

std::string randomData(std::mt19937& random, std::size_t size, std::string_view alphabet) {
  std::string data(size, ' ');
  for (char& c : data) c = alphabet[random() % alphabet.size()];
  return data;
}

// Patterns of one length, each engine, against every place: text in either
// case, wide forms, nibbles and gaps, overlaps, 1 to 10,000 patterns.
TEST(SearchEngine, PatternsOfOneLengthAreFoundAtEveryPlace) {
  std::mt19937 random(34);
  for (int round = 0; round < 120; ++round) {
    const std::size_t count = round < 100 ? 1 + random() % 12 : round < 119 ? 300 : 10'000;
    const std::string alphabet = round % 2 ? std::string("aAbB\0\x41", 6) : "ab";
    std::vector<FindPattern> patterns;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t length = 1 + random() % (round % 7 == 0 ? 150 : count > 100 ? 10 : 5);
      if (random() % 2) {
        patterns.push_back(text(randomData(random, length, "abAB")));
        continue;
      }
      std::string h;
      for (std::size_t i = 0; i < length; ++i) {
        static const char* const kParts[] = {"61", "62", "41", "00", "??", "6?", "?1", "[2]"};
        h += kParts[random() % 8];
        h += ' ';
      }
      patterns.push_back(hex(h));
    }
    const CommandOptions options = optionsOf(patterns, round % 3 == 1, round % 4 == 2);
    const std::string data = randomData(random, random() % 900, alphabet);
    const std::uint64_t first = round % 5 == 0 ? (1ull << 33) + 7 : 0;
    const std::vector<Match> expected = everyPlace(data, options, first);
    auto engine = libraryEngine(options, first, 1 + round % 8);
    ASSERT_TRUE(engine);
    EXPECT_EQ(sorted(matchesOf(*engine, data, first)), expected) << "round " << round;
    if (!needsPatternDatabase(options)) {
      for (const LiteralMatcher::Vectors vectors : vectorsHere()) {
        LiteralMatcher matcher(options.patterns, options.ignoreCase, first, vectors);
        EXPECT_EQ(sorted(matchesOf(matcher, data, first)), expected)
            << "round " << round << ", vectors " << static_cast<int>(vectors);
      }
    }
  }
}

// Sets of long literals of a run of one byte, on which the library's scans
// of literals compiled as such fail part way (an unknown error, the matches after
// it lost): every match is found, wherever the chunks end.
TEST(SearchEngine, LongLiteralsOfRunsAreAllFound) {
  const std::string zeros(40, '\0');
  const std::string absent = "some non existing string";
  const CommandOptions options =
      optionsOf({text("\xed\xe2" + zeros.substr(0, 20) + absent), text(zeros.substr(0, 12)),
                 text(zeros.substr(0, 10)), text("\x2a\xed\xe2" + zeros.substr(0, 38)),
                 text(zeros.substr(0, 21) + absent)});
  for (const std::string& data : {"\x2a\xed\xe2" + zeros, std::string(100, 'x') + "\x2a\xed\xe2" +
                                                              zeros + zeros + "\x2a\xed\xe2"}) {
    const std::vector<Match> expected = everyPlace(data, options, 0);
    ASSERT_FALSE(expected.empty());
    for (const std::size_t batch : {1, 8}) {
      auto engine = libraryEngine(options, 0, batch);
      ASSERT_TRUE(engine);
      EXPECT_EQ(sorted(matchesOf(*engine, data)), expected) << data.size() << " bytes, " << batch;
    }
  }
}

// A text's bytes stand for themselves in the search, whatever they are: the
// expressions' signs, letters and digits beside other bytes, a zero, UTF-8.
TEST(SearchEngine, TextBytesStandForThemselves) {
  const std::vector<FindPattern> patterns = {text("\x01"
                                                  "1a"),
                                             text("a.b"),
                                             text("(x|y)"),
                                             text("\\d+"),
                                             text(std::string("\0F", 2)),
                                             text("[^]"),
                                             text("\xc3\xa9t\xc3\xa9")};
  static constexpr char kData[] =
      "\x01"
      "1a \x01"
      "1A a.b aXb (x|y) x y \\d+ 5 \0F \0f [^] \xc3\xa9t\xc3\xa9 ";
  const std::string data(kData, sizeof kData - 1);  // its zero bytes too
  for (const bool ignoreCase : {false, true}) {
    const CommandOptions options = optionsOf(patterns, ignoreCase);
    const std::vector<Match> expected = everyPlace(data, options, 0);
    ASSERT_EQ(expected.size(), ignoreCase ? 9u : 7u);
    auto engine = libraryEngine(options, 0);
    ASSERT_TRUE(engine);
    EXPECT_EQ(sorted(matchesOf(*engine, data)), expected) << ignoreCase;
  }
}

// A pattern split at every point of a chunk boundary, in every form, is found
// once, with its start and its whole length.
TEST(SearchEngine, FindsEveryFormSplitAtEveryPointOfABoundary) {
  const std::string word = "password";
  const CommandOptions options = optionsOf({text(word), re("[a-z]+@[a-z]+\\.com")}, false, true);
  for (const std::string& piece :
       {word, control::formBytes(text(word), control::kUtf16Le),
        control::formBytes(text(word), control::kUtf16Be), std::string("joe@host.com")}) {
    for (std::size_t before = 0; before <= piece.size(); ++before) {
      std::string data(4 * kChunkSize, '\x01');
      data.replace(kChunkSize - before, piece.size(), piece);
      auto engine = makeMatchEngine(options, 0);
      const std::vector<Match> found = matchesOf(*engine, data);
      ASSERT_EQ(found.size(), 1u) << before;
      EXPECT_EQ(found[0].offset, kChunkSize - before);
      EXPECT_EQ(found[0].length, piece.size());
    }
  }
}

// Expressions and byte patterns whose length varies: the leftmost and then
// longest matches, none overlapping, as trying every start and end gives them,
// wherever the chunk boundaries fall and however many chunks are fed at once.
TEST(SearchEngine, ExpressionsGiveTheLeftmostLongestMatches) {
  const struct {
    FindPattern pattern;
    std::string alphabet;
    bool ignoreCase = false;
  } cases[] = {
      {re("ab|b|abc"), "abc"},
      {re("a+"), "ab"},
      {re("a[ab]*b"), "abc"},
      {re("(ab)+|ba"), "ab"},
      {re("x.y"), std::string("xy\0\n", 4)},
      {re("[^a]b{2,3}"), "ab"},
      {re("\\x41\\d?B"), "AB12"},
      {re("ab"), "aAbB", true},
      {re("a.{0,120}b"), "aaaaaaaaaaaaaaab"},
      {re("[a-z]+@[a-z]+\\.[a-z]{2,3}"), "ab@.xy"},
      // What stands before a start and after an end decides these.
      {re("\\Bs"), "s a"},
      {re("\\b[a-z]"), "ab "},
      {re("a\\b|ab"), "ab c"},
      {re("[a-z]+\\B"), "ab "},
      {re("aa?a?\\B"), "a "},
      {re("b$|a"), "ab"},
      // The library finds no starts for this one itself.
      {re("[ab][ab]{2,}=[^\\s]{1,64}"), "ab= "},
      {hex("( 61 62 | 62 )"), "abc"},
      {hex("61 [1-5] 62"), "abc"},
      {hex("( 6? | 62 63 ) 63"), "abc"},
      {hex("( 61 | 62 62 ) [2-200] 63"), "abcdddddd"},
  };
  std::mt19937 random(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern.typed);
    for (int round = 0; round < 12; ++round) {
      // A lead of bytes that never match puts the boundaries at every place.
      const std::string data = std::string(static_cast<std::size_t>(round * 7), '\xFE') +
                               randomData(random, 200, c.alphabet);
      const CommandOptions options = optionsOf({c.pattern}, c.ignoreCase);
      const std::vector<Match> expected =
          leftmostLongest(data, c.pattern.expression, c.ignoreCase, 0, 1000);
      auto engine = libraryEngine(options, 1000, round % 3 == 2 ? 8 : 1);
      ASSERT_TRUE(engine);
      EXPECT_EQ(sorted(matchesOf(*engine, data, 1000)), expected) << "round " << round;
    }
  }
}

// Several kinds at once: each expression's matches are its own, the literal
// ones overlap them freely.
TEST(SearchEngine, KindsMixedKeepTheirOwnMatches) {
  std::mt19937 random(9);
  const std::vector<FindPattern> patterns = {re("a+b"), text("ab"), re("b+"), hex("61 ?2")};
  const CommandOptions options = optionsOf(patterns);
  for (int round = 0; round < 10; ++round) {
    const std::string data = randomData(random, 300, "abc");
    std::vector<Match> expected = everyPlace(data, optionsOf({text("ab"), hex("61 ?2")}));
    for (Match& m : expected) m.pattern = m.pattern == 0 ? 1 : 3;
    for (const std::uint32_t j : {0u, 2u}) {
      const std::vector<Match> own = leftmostLongest(data, patterns[j].expression, false, j);
      expected.insert(expected.end(), own.begin(), own.end());
    }
    auto engine = makeMatchEngine(options, 0);
    EXPECT_EQ(sorted(matchesOf(*engine, data)), sorted(expected)) << "round " << round;
  }
}

// Matches longer than a chunk are whole up to the bound; a longer one is cut
// to the bound, never lost.
TEST(SearchEngine, LongMatchesAreWholeUpToTheBoundAndCutAtIt) {
  const auto run = [](const FindPattern& pattern, const std::string& data) {
    auto engine = makeMatchEngine(optionsOf({pattern}), 0);
    return matchesOf(*engine, data);
  };
  const auto m = [](std::uint64_t offset, std::uint32_t length) {
    return Match{offset, length, 0, 0};
  };
  std::string tag = "xx<" + std::string(3000, 'y') + ">xx";
  EXPECT_EQ(run(re("<[^>]*>"), tag), (std::vector<Match>{m(2, 3002)}));
  tag = "<" + std::string(5000, 'y') + ">";
  // The match ends at 5002; its last 4096 bytes stand for it.
  EXPECT_EQ(run(re("<[^>]*>"), tag), (std::vector<Match>{m(5002 - 4096, 4096)}));
  // Past the bound of the last: one match, then another within the bound of it.
  const std::string far = std::string(5000, '\x01') + "<a>" + std::string(100, '\x01') + "<b>";
  EXPECT_EQ(run(re("<[^>]*>"), far), (std::vector<Match>{m(5000, 3), m(5103, 3)}));
  // A cut match ends where a whole one starts, before the bound of both: the cut
  // one starts first.
  tag = std::string(4000, '\x01') + "<" + std::string(5000, 'y') + "><a>" + "<bb>";
  EXPECT_EQ(run(re("<[^>]*>"), tag),
            (std::vector<Match>{m(9002 - 4096, 4096), m(9002, 3), m(9005, 4)}));
  EXPECT_EQ(run(re("a+"), std::string(10'000, 'a')),
            (std::vector<Match>{m(0, 4096), m(4096, 4096), m(8192, 1808)}));
  std::string gap = "MZ" + std::string(4000, '\0') + "PE";
  EXPECT_EQ(run(hex("4D 5A [3990-4092] 50 45"), gap), (std::vector<Match>{m(0, 4004)}));
  EXPECT_EQ(run(hex("4D 5A [4000] 50 45"), gap), (std::vector<Match>{m(0, 4004)}));
}

// The literal matcher serves a few short literals (as many as it looks for
// more cheaply on this processor); anything else takes the search library.
TEST(SearchEngine, TheChoiceOfEngine) {
  EXPECT_EQ(makeMatchEngine(optionsOf({}), 0), nullptr);
  std::vector<FindPattern> few = {text("a"), hex("4? 00")};
  while (few.size() < LiteralMatcher::mostPatterns())
    few.push_back(text(std::string(few.size(), 'x')));
  EXPECT_NE(dynamic_cast<LiteralMatcher*>(makeMatchEngine(optionsOf(few), 0).get()), nullptr);
  std::vector<FindPattern> more = few;
  more.push_back(text("more"));
  for (const CommandOptions& o :
       {optionsOf(more), optionsOf({text("a")}, false, true), optionsOf({re("a")}),
        optionsOf({hex("(41|42)")}), optionsOf({hex("41 [300] 42")}),
        optionsOf({hex(std::string(2 * (control::kLongestPattern + 1), 'a'))})}) {
    EXPECT_NE(dynamic_cast<HyperscanEngine*>(makeMatchEngine(o, 0).get()), nullptr);
  }
}

// The database compiled for the run is kept: asked again for the same
// patterns, the run gets it; for patterns that seek anything else, or with
// another option that changes the compile, a database of their own.
TEST(SearchEngine, TheKeptDatabaseServesOnlyTheSamePatterns) {
  const std::vector<FindPattern> kept = {text("ab"), hex("41 [1-2] 42"), re("c+d")};
  ASSERT_EQ(checkPatterns(optionsOf(kept)), "");
  std::string problem;
  const auto database = patternDatabase(optionsOf(kept), problem);
  ASSERT_TRUE(database) << problem;
  EXPECT_EQ(patternDatabase(optionsOf(kept), problem), database);
  const CommandOptions others[] = {
      optionsOf({text("ac"), hex("41 [1-2] 42"), re("c+d")}),
      optionsOf({text("ab"), hex("41 [1-3] 42"), re("c+d")}),
      optionsOf({text("ab"), hex("41 [1-2] 42"), re("c*d")}),
      optionsOf({hex("41 [1-2] 42"), text("ab"), re("c+d")}),
      optionsOf({text("ab"), hex("41 [1-2] 42"), re("c+d"), text("ab")}),
      optionsOf(kept, true),
      optionsOf(kept, false, true),
  };
  for (const CommandOptions& o : others) {
    const auto first = patternDatabase(optionsOf(kept), problem);  // kept again
    const auto other = patternDatabase(o, problem);
    ASSERT_TRUE(first && other) << problem;
    EXPECT_NE(other, first) << &o - others;
    EXPECT_EQ(patternDatabase(o, problem), other) << &o - others;
  }
}

// A scan the library fails (its own fault, seen with some sets of literals) ends
// the search as a failure: the matches after it are never dropped without a word.
TEST(SearchEngine, AScanTheLibraryFailsIsAFailureNotASilence) {
  auto engine = libraryEngine(optionsOf({re("ab+")}), 0, 1);
  ASSERT_TRUE(engine);
  // The calls are the library's, looked up once: this test puts a failing scan
  // in their place for one feed.
  auto& calls = const_cast<SearchLibrary&>(searchLibrary());
  const auto real = calls.scanStream;
  calls.scanStream = [](hs_stream_t*, const char*, unsigned, unsigned, hs_scratch_t*,
                        match_event_handler, void*) -> hs_error_t { return HS_UNKNOWN_ERROR; };
  const std::string chunk(kChunkSize, 'a');
  EXPECT_THROW(engine->feed(reinterpret_cast<const std::uint8_t*>(chunk.data())), SearchFailure);
  calls.scanStream = real;
}

}  // namespace
}  // namespace glimra::scan
