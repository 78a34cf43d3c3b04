// A match lit where it stands on the chunks' rows, counted back from the newest
// chunk shown, however late the search reported it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/TextScreen.h"
#include "scan/MatchLights.h"
#include "support/ScreenRows.h"

namespace glimra::scan {
namespace {

// The lit cells, one "row:first-last" for each run of them on a row.
std::vector<std::string> litRuns(const platform::TextScreen& s) {
  std::vector<std::string> runs;
  for (int r = 1; r <= s.screenRows(); ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (!s.lit(r, c)) continue;
      int end = c;
      while (end < 80 && s.lit(r, end + 1)) ++end;
      runs.push_back(std::to_string(r) + ":" + std::to_string(c) + "-" + std::to_string(end));
      c = end;
    }
  }
  return runs;
}

TEST(MatchLights, AMatchIsLitByItsPlaceBeforeTheNewestChunk) {
  // Four chunks from offset 1000 on, as the scan puts them: chunk k on rows 3 + 2k
  // and 4 + 2k, readable text all along; the cursor under the newest.
  platform::TextScreen screen;
  testing::layOutAsTheScan(screen);
  for (int k = 0; k < 4; ++k) {
    screen.putLine(std::string(80, 'I'));
    screen.putLine(std::string(80, 'T'));
  }
  ASSERT_EQ(screen.cursorRow(), 11);
  const std::uint64_t newest = 1000 + 3 * 80;
  const struct {
    const char* what;
    Match match;
    std::uint64_t newest;
    std::vector<std::string> lit;
  } cases[] = {
      {"in the newest chunk", {newest + 5, 3, 0}, newest, {"9:6-8", "10:6-8"}},
      {"reported two chunks late, across a boundary",
       {1000 + 80 + 78, 4, 0},
       newest,
       {"5:79-80", "6:79-80", "7:1-2", "8:1-2"}},
      {"its end in a chunk not shown yet", {newest + 78, 4, 0}, newest, {"9:79-80", "10:79-80"}},
      {"in a chunk scrolled off above the region", {1000 + 5, 3, 0}, 1000 + 11 * 80, {}},
  };
  for (const auto& c : cases) {
    platform::TextScreen lit = screen;
    lightMatch(lit, c.match, c.newest, lit.cursorRow());
    EXPECT_EQ(litRuns(lit), c.lit) << c.what;
  }
}

}  // namespace
}  // namespace glimra::scan
