// The scan's stops at the matches of its patterns, on the test console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Harness.h"

namespace glimra::testing {
namespace {

const std::string kFoundRight = "[Any key]=Next  [ESC]=Quit ";

// The lit cells of a screen, one "row:column" for each.
std::vector<std::string> litCells(const platform::TextScreen& s) {
  std::vector<std::string> lit;
  for (int r = 1; r <= s.screenRows(); ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (s.lit(r, c)) lit.push_back(std::to_string(r) + ":" + std::to_string(c));
    }
  }
  return lit;
}

std::vector<std::string> cells(int row, int first, int last) {
  std::vector<std::string> out;
  for (int c = first; c <= last; ++c) out.push_back(std::to_string(row) + ":" + std::to_string(c));
  return out;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A match across the first two chunks stops the scan once the second is shown:
// its bytes lit in both image lines, and in the text lines where they are
// readable (not the hyphen); the bar names it; the next key puts the lights out
// and the scan goes on.
TEST(Find, AStopLightsTheMatchInEveryChunkItTouchesUntilTheNextKey) {
  TempDir dir;
  std::string bytes(400, '\x01');
  bytes.replace(76, 9, "pass-word");
  dir.write("f.bin", bytes);
  // A key each poll and each stop: "a" after the first chunk, "x" at the stop.
  const RunResult run =
      runGlimra({"f.bin", "--find=pass-word"}, {.keys = "ax", .recordPolls = true});
  EXPECT_EQ(run.status, 0);
  const auto& waits = run.console->screensAtWaits();
  ASSERT_EQ(waits.size(), 2u);
  const platform::TextScreen& stop = waits[0];
  EXPECT_EQ(rowCodes(stop, 24), bar(" Found \"pass-word\" at 76.", kFoundRight));
  EXPECT_EQ(rowText(stop, 7), "");  // stopped right after the second chunk
  EXPECT_EQ(litCells(stop),
            joined({cells(3, 77, 80), cells(4, 77, 80), cells(5, 1, 5), cells(6, 2, 5)}));
  // The lights go with the key, and the status row is as the scan left it.
  const auto& polls = run.console->screensAtPolls();
  ASSERT_EQ(polls.size(), 5u);
  EXPECT_TRUE(litCells(polls[1]).empty());
  EXPECT_EQ(rowCodes(polls[1], 24), bar(" F.BIN" + kNul + "\xaf 160 of 400 bytes.", kScanRight));
  EXPECT_TRUE(litCells(waits[1]).empty());
  EXPECT_EQ(rowCodes(waits[1], 24), bar(" Reached end of: F.BIN" + kNul, kAnyKey));
}

// An expression's match and a wide text's are lit cell by cell across the
// boundary where they stand, although the search finds them chunks later; the
// bar names the pattern.
TEST(Find, ExpressionAndWideMatchesAreLitWhereTheyStand) {
  const struct {
    std::vector<std::string> patterns;
    std::string piece;
    std::size_t at;
    std::string bar;
    std::vector<std::string> lit;
  } cases[] = {
      {{"-e", "pass-?w[a-z]+d"},
       "pass-word",
       76,
       " Found /pass-?w[a-z]+d/ at 76.",
       joined({cells(3, 77, 80), cells(4, 77, 80), cells(5, 1, 5), cells(6, 2, 5)})},
      {{"--find=password", "--wide"},
       std::string("p\0a\0s\0s\0w\0o\0r\0d\0", 16),
       74,
       " Found \"password\" at 74.",
       joined({cells(3, 75, 80),
               {"4:75", "4:77", "4:79"},
               cells(5, 1, 10),
               {"6:1", "6:3", "6:5", "6:7", "6:9"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bar);
    TempDir dir;
    std::string bytes(400, '\x01');
    bytes.replace(c.at, c.piece.size(), c.piece);
    dir.write("f.bin", bytes);
    std::vector<std::string> arguments = {"f.bin"};
    arguments.insert(arguments.end(), c.patterns.begin(), c.patterns.end());
    // The polls after the five chunks take a key each; the stop and the ending one.
    const RunResult run = runGlimra(arguments, {.keys = ".....xx"});
    EXPECT_EQ(run.status, 0);
    const auto& waits = run.console->screensAtWaits();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(rowCodes(waits[0], 24), bar(c.bar, kFoundRight));
    EXPECT_EQ(litCells(waits[0]), c.lit);
    EXPECT_TRUE(litCells(waits[1]).empty());
  }
}

// A match in the last, short chunk is lit on that chunk's own rows.
TEST(Find, AMatchInTheLastShortChunkIsLitOnItsRows) {
  TempDir dir;
  std::string bytes(210, '\x01');
  bytes.replace(205, 4, "last");
  dir.write("f.bin", bytes);
  const RunResult run = runGlimra({"f.bin", "--find=last"}, {.keys = "..xx"});
  EXPECT_EQ(run.status, 0);
  const auto& waits = run.console->screensAtWaits();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(rowCodes(waits[0], 24), bar(" Found \"last\" at 205.", kFoundRight));
  EXPECT_EQ(litCells(waits[0]), joined({cells(7, 46, 49), cells(8, 46, 49)}));
}

// Looking back from a stop (PgUp, Up, Enter) holds the scan and changes nothing
// it writes or lists: the stops, the records and the list of a run never held.
TEST(Find, LookingBackFromAStopChangesNoRecordAndNoLine) {
  TempDir dir;
  std::string bytes(210, ' ');
  bytes.replace(10, 3, "cat");
  bytes.replace(30, 3, "dog");
  bytes.replace(205, 3, "cat");
  dir.write("f.bin", bytes);
  std::vector<std::string> stops[2];
  std::string records[2], listed[2];
  int held[2] = {0, 0};
  const std::string keys[2] = {"xy..z", "\x1b[5~\x1b[A\ry..z"};
  for (int k = 0; k < 2; ++k) {
    const RunResult run = runGlimra({"f.bin", "/w", "--find", "cat", "-f", "dog"},
                                    {.keys = keys[k], .decodeKeys = true});
    EXPECT_EQ(run.status, 0);
    for (const auto& wait : run.console->screensAtWaits()) {
      const std::string row = rowCodes(wait, 24);
      if (row.starts_with(" Found ")) stops[k].push_back(row);
      if (row.starts_with(" Held at ")) ++held[k];
    }
    records[k] = dir.read("F.GL");
    listed[k] = run.console->printedAfter();
  }
  EXPECT_EQ(held[0], 0);
  EXPECT_EQ(held[1], 2) << "PgUp and Up each showed the rows held";
  EXPECT_EQ(stops[1], stops[0]);
  ASSERT_EQ(stops[0].size(), 3u);
  EXPECT_EQ(records[1], records[0]);
  EXPECT_EQ(listed[1], listed[0]);
}

// g at a stop goes to an offset (a key typed ahead is taken after each chunk, as
// in the test above). Back: the matches there are stopped at again
// but counted and listed once. Forward: the matches of the stop's chunk after it,
// found already, are still listed, and the scan goes on from the offset. Forward,
// then back into the bytes skipped: their matches are new, counted and listed
// where they belong, and so is one the go-to cut (begun before the scan left,
// ended after).
TEST(Find, AGoToFromAStopListsEachMatchOnce) {
  std::string three(210, ' ');
  three.replace(10, 3, "cat");
  three.replace(30, 3, "dog");
  three.replace(205, 3, "cat");
  const std::string threeListed = "10: 1: cat\n30: 2: dog\n205: 1: cat\n";
  std::string spread(500, ' ');
  spread.replace(10, 3, "cat");
  spread.replace(78, 3, "dog");  // across the first chunk's end
  spread.replace(100, 3, "dog");
  spread.replace(300, 3, "cat");
  const struct {
    const std::string& bytes;
    std::string keys;
    std::vector<std::string> bars;  // the stops'
    std::string listed;
  } cases[] = {
      {three,
       "g0\r.xy..z",
       {" Found \"cat\" at 10.", " Found \"cat\" at 10.", " Found \"dog\" at 30.",
        " Found \"cat\" at 205."},
       threeListed},
      {three, "g200\r.z", {" Found \"cat\" at 10.", " Found \"cat\" at 205."}, threeListed},
      {spread,
       "g200\r..g20\r...z..z",
       {" Found \"cat\" at 10.", " Found \"cat\" at 300.", " Found \"dog\" at 78.",
        " Found \"dog\" at 100.", " Found \"cat\" at 300."},
       "10: 1: cat\n78: 2: dog\n100: 2: dog\n300: 1: cat\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    dir.write("f.bin", c.bytes);
    const RunResult run = runGlimra({"f.bin", "--find", "cat", "-f", "dog"}, {.keys = c.keys});
    EXPECT_EQ(run.status, 0);
    const auto& waits = run.console->screensAtWaits();
    std::vector<std::string> stops;
    for (const auto& wait : waits) {
      const std::string row = rowCodes(wait, 24);
      if (row.starts_with(" Found ")) stops.push_back(row);
    }
    ASSERT_EQ(stops.size(), c.bars.size()) << [&] {
      std::string all;
      for (const auto& wait : waits) all += rowCodes(wait, 24) + "\n";
      return all;
    }();
    for (std::size_t i = 0; i < c.bars.size(); ++i) {
      EXPECT_EQ(stops[i], bar(c.bars[i], kFoundRight)) << i;
    }
    EXPECT_EQ(rowCodes(waits.back(), 24), bar(" Reached end of: F.BIN" + kNul, kAnyKey));
    EXPECT_EQ(run.console->printedAfter(), c.listed);
  }
}

// Each match is a stop of its own, in the order they end, several in one chunk
// too; a key typed ahead is taken at each stop, and Esc, q or Q at a stop ends
// the scan with the abort ending, the records up to that chunk written.
TEST(Find, EachMatchIsAStopAndEscOrQThereAborts) {
  const struct {
    std::string keys;
    std::vector<std::string> bars;  // the stops'
    std::string ending;
    std::size_t records;
  } cases[] = {
      // Two stops after the first chunk, a poll after each full chunk, a stop
      // at the last.
      {"xy..z",
       {" Found \"cat\" at 10.", " Found \"dog\" at 30.", " Found \"cat\" at 205."},
       " Reached end of: F.BIN" + kNul,
       2},
      {"x\x1b",
       {" Found \"cat\" at 10.", " Found \"dog\" at 30."},
       " F.BIN" + kNul + "terminated by user.",
       1},
      {"q", {" Found \"cat\" at 10."}, " F.BIN" + kNul + "terminated by user.", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    std::string bytes(210, ' ');
    bytes.replace(10, 3, "cat");
    bytes.replace(30, 3, "dog");
    bytes.replace(205, 3, "cat");  // in the last, short chunk
    dir.write("f.bin", bytes);
    const RunResult run =
        runGlimra({"f.bin", "/w", "--find", "cat", "-f", "dog"}, {.keys = c.keys});
    EXPECT_EQ(run.status, 0);
    const auto& waits = run.console->screensAtWaits();
    ASSERT_EQ(waits.size(), c.bars.size() + 1);
    for (std::size_t i = 0; i < c.bars.size(); ++i) {
      EXPECT_EQ(rowCodes(waits[i], 24), bar(c.bars[i], kFoundRight)) << i;
    }
    EXPECT_EQ(rowCodes(waits.back(), 24), bar(c.ending, kAnyKey));
    EXPECT_EQ(dir.read("F.GL").size(), 82 * c.records);
    // Every match is listed for scripts, however the scan ended.
    EXPECT_EQ(run.console->printedAfter(), c.bars.size() == 3
                                               ? "10: 1: cat\n30: 2: dog\n205: 1: cat\n"
                                           : c.bars.size() == 2 ? "10: 1: cat\n30: 2: dog\n"
                                                                : "10: 1: cat\n");
  }
}

// The list is in offset order although a long match that starts first may end
// chunks after a short one: "og" ends in the first chunk, the long pattern that
// starts before it in the second; and the matches of one chunk that end across
// its boundary come in order with those that end before it.
TEST(Find, TheListIsInOffsetOrderWhereverTheMatchesEnd) {
  std::string spanning(300, ' ');
  spanning.replace(40, 3, "dog");
  spanning.replace(100, 1, "X");
  spanning.replace(250, 2, "og");
  const std::string longer = "dog" + std::string(57, ' ') + "X";
  std::string boundary(160, ' ');
  boundary.replace(77, 5, "ABCDE");
  const struct {
    std::string bytes;
    std::vector<std::string> patterns;
    std::string list;
  } cases[] = {
      {spanning,
       {"--find=" + longer, "-f", "og"},
       "40: 1: " + longer + "\n41: 2: og\n250: 2: og\n"},
      {boundary, {"-f", "ABCD", "-f", "BCDE", "-f", "C"}, "77: 1: ABCD\n78: 2: BCDE\n79: 3: C\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("f.bin", c.bytes);
    std::vector<std::string> arguments = {"f.bin"};
    arguments.insert(arguments.end(), c.patterns.begin(), c.patterns.end());
    const RunResult run = runGlimra(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console->printedAfter(), c.list);
  }
}

// The offsets are the file's, where --skip starts the scan too, in groups of
// three; a pattern too long for the bar is cut, and the bar fills the row.
TEST(Find, TheBarGroupsTheOffsetAndCutsALongPattern) {
  TempDir dir;
  const std::string needle = "the-needle-that-is-far-too-long-to-show-in-the-bar-whole";
  std::string bytes(1'000'200, '\0');
  bytes.replace(1'000'050, needle.size(), needle);
  dir.write("f.bin", bytes);
  const RunResult run = runGlimra({"f.bin", "--skip=999999", "--find=" + needle}, {.keys = "ax"});
  ASSERT_EQ(run.waits(), 2);
  const std::string status = rowCodes(run.console->screensAtWaits()[0], 24);
  const std::string left = " Found \"the-needle-that-is-far-too...\" at 1,000,050.";
  EXPECT_EQ(status, bar(left, kFoundRight));
  EXPECT_EQ(run.console->printedAfter(), "1000050: " + needle + "\n");
}

// With no key to press, a match does not stop the scan; the screens at every
// poll, the final one and the records are those of a run without patterns, and
// so they are where each stop takes a key.
TEST(Find, APatternChangesNoScreenAndNoRecordButAtItsStops) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += "word " + std::to_string(i * 7919) + "\x01\x02\xff ";
  dir.write("f.bin", bytes);
  std::size_t matches = 0;
  for (std::size_t at = bytes.find("d 23"); at != std::string::npos;
       at = bytes.find("d 23", at + 1))
    ++matches;
  ASSERT_GT(matches, 2u);
  const auto scanned = [&](std::vector<std::string> arguments, const std::string& keys, int waits,
                           std::string& written) {
    arguments.insert(arguments.begin(), {"f.bin", "/w"});
    const RunResult run = runGlimra(arguments, {.keys = keys, .recordPolls = true});
    std::string states;
    for (const auto& poll : run.console->screensAtPolls()) {
      for (int r = 2; r <= 24; ++r) states += rowCodes(poll, r);
    }
    for (int r = 2; r <= 24; ++r) states += rowCodes(run.console->finalScreen(), r);
    written = dir.read("F.GL");
    EXPECT_EQ(run.waits(), waits);
    return states;
  };
  const std::string keys(1000, 'k');
  for (const std::string& typed : {std::string(), keys}) {
    SCOPED_TRACE(typed.size());
    std::string bare;
    std::string found;
    const std::string plain = scanned({}, typed, 1, bare);
    EXPECT_EQ(scanned({"--find=d 23", "-i", "--find-bytes=01 02 ?? 20"}, typed,
                      typed.empty() ? 1 : 1 + static_cast<int>(matches) + 300, found),
              plain);
    EXPECT_EQ(found, bare);
    EXPECT_EQ(bare.size() % 82, 0u);
    EXPECT_GT(bare.size(), 82u * 50);
  }
}

}  // namespace
}  // namespace glimra::testing
