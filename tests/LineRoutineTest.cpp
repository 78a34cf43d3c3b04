// The line routine: classification, isolation across chunk boundaries, and the two rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Harness.h"
#include "control/CommandLine.h"
#include "scan/LineRoutine.h"
#include "support/ReferenceFilter.h"

namespace glimra::scan {
namespace {

// A chunk of 80 bytes of code 0 with the listed bytes at 1-based positions.
std::string chunkWith(const std::map<int, std::uint8_t>& bytes, std::size_t length = 80) {
  std::string chunk(length, '\0');
  for (auto [position, code] : bytes)
    chunk[static_cast<std::size_t>(position - 1)] = static_cast<char>(code);
  return chunk;
}

// A text line of blanks with the listed characters.
std::string lineWith(const std::map<int, char>& chars) {
  std::string line(80, ' ');
  for (auto [position, c] : chars) line[static_cast<std::size_t>(position - 1)] = c;
  return line;
}

class LineRoutineTest : public ::testing::Test {
 protected:
  LineRoutineTest() {
    screen.setTextRegion(2, 23);
    screen.putLine("");
  }
  // Shows one chunk the way the scan loop hands it over; gives the text line.
  std::string show(const std::string& chunkText) {
    std::uint8_t buffer[80];
    std::fill(std::begin(buffer), std::end(buffer), 32);
    std::copy(chunkText.begin(), chunkText.end(), buffer);
    line.filter(buffer, lastLine);
    showChunkLines(screen, data, profile, buffer, lastLine);
    return std::string(lastLine.text());
  }

  platform::TextScreen screen{25};
  platform::PlatformData data = platform::platformDataFor(platform::Adapter::colour);
  control::DisplayProfile profile = control::detectProfile(data);
  LineRoutine line;
  TextLine lastLine;
};

// Every code between two readable letters, which keep it from being alone: the
// text line shows what the classification made of it.
TEST_F(LineRoutineTest, ClassesMatchTheReadableCodes) {
  for (int first = 0; first < 256; first += 40) {
    std::string chunk;
    for (int code = first; code < std::min(first + 40, 256); ++code) {
      chunk.push_back('A');
      chunk.push_back(static_cast<char>(code));
    }
    const std::string made = show(chunk);
    for (int code = first; code < std::min(first + 40, 256); ++code) {
      const auto at = static_cast<std::size_t>(2 * (code - first) + 1);
      EXPECT_EQ(made[at], testing::readableOrBlank(static_cast<std::uint8_t>(code))) << code;
    }
  }
}

TEST_F(LineRoutineTest, WorkedExamplesAcrossAChunkBoundary) {
  // The first chunk of a file: the left context cells hold "!".
  const std::string first =
      chunkWith({{1, 'Q'},  {5, 'x'},  {8, 'a'},  {10, 'b'}, {13, 'c'},  {14, 255}, {15, 255},
                 {16, 'd'}, {20, 'o'}, {21, 'k'}, {25, '5'}, {26, '%'},  {27, '6'}, {30, 'I'},
                 {31, ' '}, {32, 'a'}, {33, 'm'}, {40, 'N'}, {41, '\t'}, {42, 'o'}, {79, 'z'}});
  const std::string firstLine = lineWith({{1, 'Q'},
                                          {8, 'a'},
                                          {10, 'b'},
                                          {20, 'o'},
                                          {21, 'k'},
                                          {25, '5'},
                                          {27, '6'},
                                          {30, 'I'},
                                          {32, 'a'},
                                          {33, 'm'},
                                          {40, 'N'},
                                          {42, 'o'},
                                          {79, 'z'}});
  EXPECT_EQ(show(first), firstLine);
  EXPECT_EQ(line.window().leftContext[0], 'z');
  EXPECT_EQ(line.window().leftContext[1], ' ');
  EXPECT_EQ(testing::rowCodes(screen, 3), first);  // the image line shows every byte
  EXPECT_EQ(testing::rowCodes(screen, 4), firstLine);
  // The next chunk: k looks back at z of the previous line; m is alone.
  EXPECT_EQ(show(chunkWith({{1, 'k'}, {6, 'm'}})), lineWith({{1, 'k'}}));
  EXPECT_EQ(line.window().leftContext[0], ' ');
  EXPECT_EQ(line.window().leftContext[1], ' ');
  // After a line ending in two blanks the same k is blanked.
  EXPECT_EQ(show(chunkWith({{1, 'k'}, {6, 'm'}})), lineWith({}));
}

TEST_F(LineRoutineTest, ShortAndEmptyLastChunks) {
  // A short last chunk of six bytes, after a line that leaves blanks as the left context.
  show(std::string(80, ' '));
  EXPECT_EQ(show(std::string("Hi!\r\n\x1a", 6)), lineWith({{1, 'H'}, {2, 'i'}}));
  EXPECT_EQ(testing::rowCodes(screen, 5), std::string("Hi!\r\n\x1a", 6) + std::string(74, ' '));
  // An empty last chunk: a file whose size is a multiple of 80.
  EXPECT_EQ(show(""), lineWith({}));
  EXPECT_EQ(testing::rowCodes(screen, 7), std::string(80, ' '));
  EXPECT_TRUE(testing::rowHasAttribute(screen, 7, 0, 14));
  EXPECT_TRUE(testing::rowHasAttribute(screen, 8, 14, 0));
  EXPECT_EQ(line.window().leftContext[0], ' ');
}

TEST_F(LineRoutineTest, FirstChunkPositionsOneAndTwoSeeTheOuterCells) {
  // In a first chunk, position 2 sees the outer cell; position 3 is alone.
  EXPECT_EQ(show(chunkWith({{2, 'B'}})), lineWith({{2, 'B'}}));
  LineRoutine fresh;
  line = fresh;
  EXPECT_EQ(show(chunkWith({{3, 'C'}})), lineWith({}));
}

TEST_F(LineRoutineTest, IsolationRuleEdges) {
  show(std::string(80, ' '));  // left context: blanks
  const struct {
    std::map<int, std::uint8_t> bytes;
    std::map<int, char> expected;
  } cases[] = {
      {{{10, 'a'}, {12, 'b'}}, {{10, 'a'}, {12, 'b'}}},  // two apart: both stay
      {{{10, 'a'}, {13, 'b'}}, {}},                      // three apart: both go
      {{{80, 'z'}}, {{80, 'z'}}},                        // the sentinels are neighbours
      {{{1, 'a'}}, {{1, 'a'}}},                          // ...and z was at 80 just before
      {{{1, 'a'}}, {}},                                  // now the left context is blank
      {{{20, '-'}, {21, 'x'}, {22, ','}, {23, '\''}}, {}},
      {{{20, '.'}, {21, '/'}, {22, ':'}, {23, '7'}}, {{20, '.'}, {21, '/'}, {22, ':'}, {23, '7'}}},
      {{{30, 7}, {31, 8}, {32, 'A'}, {33, 10}, {34, 13}}, {}},
      {{{3, 'q'}}, {}},
      {{{79, 'y'}}, {{79, 'y'}}},
      {{{2, 'p'}}, {}},  // position 80 of the line before was blank, 79 held y: 2 looks at 80 only
  };
  for (const auto& c : cases) EXPECT_EQ(show(chunkWith(c.bytes)), lineWith(c.expected));
  std::string readable;
  for (int i = 0; i < 80; ++i) readable.push_back("ABCdef0123./:"[i % 13]);
  EXPECT_EQ(show(readable), readable);
  EXPECT_EQ(lastLine.nonBlanks, 80);
}

TEST_F(LineRoutineTest, RowsStackThenScrollTwoAtATimeLeavingTheLastRowEmpty) {
  testing::layOutAsTheScan(screen);
  for (int i = 0; i < 15; ++i) show(std::string(80, static_cast<char>('A' + i)));
  // 15 pairs in a 22-row region that starts at row 3: the newest pair on rows 21 and 22.
  EXPECT_EQ(testing::rowCodes(screen, 21), std::string(80, 'O'));
  EXPECT_EQ(testing::rowCodes(screen, 22), std::string(80, 'O'));
  EXPECT_EQ(testing::rowCodes(screen, 19), std::string(80, 'N'));
  EXPECT_EQ(testing::rowText(screen, 23), "");
  EXPECT_EQ(testing::rowText(screen, 1), "title");
  EXPECT_EQ(testing::rowText(screen, 24), "status");
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(testing::currentAttribute(screen), platform::makeAttribute(14, 0));
  EXPECT_TRUE(testing::rowHasAttribute(screen, 21, 0, 14));
}

// A chunk passed without its text line leaves the window that filtering it
// leaves, so the chunks after it see the same left context.
TEST(LineRoutinePass, LeavesTheWindowThatTheFilterLeaves) {
  LineRoutine filtered, passed;
  std::uint32_t seed = 7;
  for (int chunk = 0; chunk < 2000; ++chunk) {
    std::string bytes(80, ' ');
    for (char& b : bytes) {
      seed = seed * 1103515245u + 12345u;
      const std::uint32_t pick = (seed >> 16) % 4;
      b = pick == 0   ? ' '
          : pick == 1 ? static_cast<char>(seed >> 8)
                      : static_cast<char>('a' + pick);
    }
    const auto* codes = reinterpret_cast<const std::uint8_t*>(bytes.data());
    TextLine line;
    filtered.filter(codes, line);
    passed.pass(codes);
    ASSERT_EQ(passed.window().leftContext, filtered.window().leftContext) << chunk;
  }
}

// Random chunks give the lines, counts and left contexts of the plain rule.
TEST(LineRoutineChunks, MatchThePlainRule) {
  LineRoutine line;
  testing::ReferenceFilter plain;
  std::uint32_t seed = 11;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int chunk = 0; chunk < 3000; ++chunk) {
    // Mostly whole chunks; now and then a short last one, or an empty one.
    std::size_t length = 80;
    if (next() % 16 == 0) length = (next() >> 16) % 81;
    std::string bytes(length, ' ');
    const std::uint32_t density = (next() >> 16) % 8;  // some lines sparse, some dense
    for (char& b : bytes) {
      const std::uint32_t pick = (next() >> 16) % 8;
      b = pick < density ? static_cast<char>(next() >> 8) : pick == 7 ? 'k' : ' ';
    }
    const std::string expected = plain.textLine(bytes);
    const auto nonBlanks = static_cast<int>(80 - std::count(expected.begin(), expected.end(), ' '));
    std::string padded = bytes;
    padded.resize(80, ' ');  // past a short chunk's end every cell is a blank
    TextLine made;
    line.filter(reinterpret_cast<const std::uint8_t*>(padded.data()), made);
    ASSERT_EQ(made.text(), expected) << chunk;
    ASSERT_EQ(made.nonBlanks, nonBlanks) << chunk;
    ASSERT_EQ(line.window().leftContext[0], plain.before79) << chunk;
    ASSERT_EQ(line.window().leftContext[1], plain.before80) << chunk;
  }
}

// Wherever the cursor and region are, the image line is what the PC's steps
// make of it: a blank line in reverse video, then the chunk's codes stored from
// column 1 of the row above the cursor.
TEST(LineRoutineScreenStates, TheImageLineIsABlankLineWithTheCodesStoredOverIt) {
  const struct {
    const char* state;
    int top, bottom, row, column;
    std::uint16_t columnsPerRow;
  } cases[] = {
      {"inside the region", 2, 23, 10, 1, 80},
      {"on the region's last row", 2, 23, 23, 1, 80},
      {"a region of one row", 12, 12, 12, 1, 80},
      {"on the screen's last row, below the region", 2, 10, 25, 1, 80},
      {"above the region", 5, 20, 3, 1, 80},
      {"not at column 1", 2, 23, 10, 5, 80},
      {"text memory rows of 40 cells", 2, 23, 10, 1, 40},
  };
  // Every code readable and none alone: the text line is the chunk itself.
  std::string chunk;
  for (int i = 0; i < 80; ++i) chunk.push_back(static_cast<char>('A' + i % 26));
  const auto* codes = reinterpret_cast<const std::uint8_t*>(chunk.data());
  for (const auto& c : cases) {
    platform::TextScreen shown(25);
    for (int r = 1; r <= 25; ++r) {
      shown.moveCursor(r, 1);
      shown.putText(std::string(80, static_cast<char>('a' + r)));
    }
    shown.setTextRegion(c.top, c.bottom);
    shown.moveCursor(c.row, c.column);
    platform::PlatformData data = platform::platformDataFor(platform::Adapter::colour);
    data.columnsPerRow = c.columnsPerRow;
    const control::DisplayProfile profile = control::detectProfile(data);
    platform::TextScreen stepped = shown;

    LineRoutine line;
    TextLine made;
    line.filter(codes, made);
    showChunkLines(shown, data, profile, codes, made);

    stepped.setColours(profile.textBg, profile.textFg);
    stepped.putLine(std::string(80, ' '));
    stepped.moveCursor(stepped.cursorRow() - 1, 1);
    writeScreenChars(stepped, data, codes, 80, stepped.cursorRow(), stepped.cursorColumn());
    stepped.setColours(profile.textFg, profile.textBg);
    stepped.moveCursor(stepped.cursorRow() + 1, 1);
    stepped.putLine(chunk);

    for (int r = 1; r <= 25; ++r) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(shown.cell(r, col), stepped.cell(r, col))
            << c.state << ": row " << r << ", column " << col;
      }
    }
    EXPECT_EQ(shown.cursorRow(), stepped.cursorRow()) << c.state;
    EXPECT_EQ(shown.cursorColumn(), stepped.cursorColumn()) << c.state;
    EXPECT_EQ(testing::currentAttribute(shown), testing::currentAttribute(stepped)) << c.state;
  }
}

TEST(WriteScreenChars, AddressesCellsByTheTextMemoryOffset) {
  platform::TextScreen screen(25);
  const std::uint8_t text[] = {1, 2, 3};
  platform::PlatformData data = platform::platformDataFor(platform::Adapter::monochrome);
  writeScreenChars(screen, data, text, 3, 5, 79);
  EXPECT_EQ(screen.cell(5, 79).code, 1);
  EXPECT_EQ(screen.cell(5, 80).code, 2);
  EXPECT_EQ(screen.cell(6, 1).code, 3);
  writeScreenChars(screen, data, text, 0, 1, 1);
  EXPECT_EQ(screen.cell(1, 1).code, 32);
}

}  // namespace
}  // namespace glimra::scan
