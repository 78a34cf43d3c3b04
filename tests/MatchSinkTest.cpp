// The sink of the matches: the lines in Match order whatever order the feeds
// report them in, each written once the bytes it shows are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "control/FindPatterns.h"
#include "scan/ChunkHistory.h"
#include "scan/MatchEngines.h"
#include "scan/MatchSink.h"

namespace glimra::scan {
namespace {

using control::FindPattern;

class StringOutlet final : public LineOutlet {
 public:
  bool put(std::string_view lines) override {
    text.append(lines);
    ++puts;
    return true;
  }
  std::string text;
  int puts = 0;
};

// What the scan does with the bytes: chunk by chunk into the history, each
// feed's matches into the sink, the sink settled once the scan reaches its due
// bytes; at the end every line held. shownAt, when given, gets the outlet's text
// after each chunk.
std::string listed(const std::string& data, const std::vector<FindPattern>& patterns,
                   bool ignoreCase, std::unique_ptr<MatchFormat> format, MatchReach reach,
                   std::vector<std::string>* shownAt = nullptr) {
  ChunkHistory history;
  history.setUp(ChunkHistory::kLeastChunks, 0);
  // The engine the scan would choose: the literal matcher, or the search
  // library's, which reports matches chunks late.
  control::CommandOptions options;
  options.patterns = patterns;
  options.ignoreCase = ignoreCase;
  const std::unique_ptr<MatchEngine> engine = makeMatchEngine(options, 0);
  MatchEngine& matcher = *engine;
  StringOutlet outlet;
  MatchSink sink;
  reach.horizon = matcher.horizon();
  sink.setUp(std::move(format), outlet, reach);
  std::size_t at = 0;
  for (; data.size() - at >= kChunkSize; at += kChunkSize) {
    std::memcpy(history.next().data(), data.data() + at, kChunkSize);
    history.add();
    if (matcher.feed(history.chunk(history.count() - 1).data())) sink.add(matcher.found());
    if (at + kChunkSize >= sink.due()) {
      EXPECT_TRUE(sink.settle(history, at + kChunkSize));
    }
    if (shownAt) shownAt->push_back(outlet.text);
  }
  ChunkBytes& last = history.next();
  const std::size_t rest = data.size() - at;
  std::memcpy(last.data(), data.data() + at, rest);
  const bool found = matcher.feedLast(last.data(), rest);
  std::memset(last.data() + rest, ' ', kChunkSize - rest);
  history.addLast(rest);
  if (found) sink.add(matcher.found());
  EXPECT_TRUE(sink.finish(history, {}));
  return outlet.text;
}

FindPattern text(const std::string& t) { return *control::textPattern(t); }

// A match of a longer pattern is reported with the chunk it ends in, after
// shorter ones that start later: the list still comes in offset order.
TEST(MatchSink, ListsInOffsetOrderWhicheverChunkAMatchEndsIn) {
  std::string data(160, ' ');
  data.replace(77, 5, "ABCDE");
  EXPECT_EQ(listed(data, {text("ABCD"), text("BCDE"), text("C")}, false,
                   batchFormat({.shown = true}), {}),
            "77: 1: ABCD\n78: 2: BCDE\n79: 3: C\n");
}

// Every match that trying every place finds, in Match order, with the bytes
// that stand there (any byte for ??), from either engine.
TEST(MatchSink, ListsWhatTryingEveryPlaceFindsInOrder) {
  std::mt19937 random(35);
  for (int round = 0; round < 200; ++round) {
    const std::string alphabet = round % 2 ? "aAbB" : "ab";
    std::string data(random() % 900, 'a');
    for (char& c : data) c = alphabet[random() % alphabet.size()];
    std::vector<FindPattern> patterns;
    const std::size_t count = 1 + random() % 4;
    for (std::size_t k = 0; k < count; ++k) {
      std::string hexText;
      const std::size_t length = 1 + random() % (round % 5 == 0 ? 250 : 7);
      for (std::size_t i = 0; i < length; ++i) {
        static const char* const kBytes[] = {"61", "62", "??"};
        hexText += kBytes[random() % (round % 3 == 0 ? 3 : 2)];
      }
      patterns.push_back(*control::bytePattern(hexText));
    }
    std::vector<Match> every;
    for (std::size_t at = 0; at < data.size(); ++at) {
      for (std::uint32_t k = 0; k < patterns.size(); ++k) {
        const FindPattern& p = patterns[k];
        if (data.size() - at < p.bytes.size()) continue;
        bool stands = true;
        for (std::size_t i = 0; i < p.bytes.size() && stands; ++i) {
          stands = static_cast<char>(data[at + i] & p.masks[i]) == p.bytes[i];
        }
        if (stands) every.push_back({at, static_cast<std::uint32_t>(p.bytes.size()), k});
      }
    }
    std::sort(every.begin(), every.end());
    std::string expected;
    for (const Match& m : every) {
      expected += std::to_string(m.offset) + ": " + std::to_string(m.pattern + 1) + ": " +
                  data.substr(m.offset, m.length) + "\n";
    }
    EXPECT_EQ(listed(data, patterns, false, batchFormat({.shown = true}), {}), expected)
        << "round " << round;
  }
}

// A line with context waits until the bytes after the match are read, and the
// end of the input gives what there is; the context never reaches before the
// scan's first byte.
TEST(MatchSink, ALineWithContextWaitsForTheBytesAfterIt) {
  std::string data(250, '.');
  data.replace(2, 3, "key");
  data.replace(100, 3, "key");
  data.replace(245, 3, "key");
  std::vector<std::string> shown;
  MatchReach reach;
  reach.context = 90;
  const std::string lines =
      listed(data, {text("key")}, false, listFormat(control::ListOptions::Radix::decimal, {}, true),
             reach, &shown);
  const std::string first = "2\t..\tkey\t" + std::string(90, '.') + "\n";
  const std::string second =
      "100\t" + std::string(90, '.') + "\tkey\t" + std::string(90, '.') + "\n";
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "");     // 5 + 90 bytes are not read by the end of the first chunk
  EXPECT_EQ(shown[1], first);  // the second wants 193 bytes
  EXPECT_EQ(shown[2], first + second);
  EXPECT_EQ(lines, first + second + "245\t" + std::string(90, '.') + "\tkey\t..\n");
}

}  // namespace
}  // namespace glimra::scan
