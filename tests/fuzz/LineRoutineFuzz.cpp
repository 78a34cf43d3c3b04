// Fuzzes the line routine in any chunking against a plain statement of the filter.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "control/CommandLine.h"
#include "scan/LineRoutine.h"
#include "support/ReferenceFilter.h"
#include "support/Require.h"
#include "support/ScreenRows.h"
#include "support/TestConsole.h"

namespace {

using glimra::platform::TextScreen;
using glimra::testing::require;
using glimra::testing::rowCodes;
using glimra::testing::rowHasAttribute;

}  // namespace

// Runs one set of filter objects over a series of chunks, so what one chunk leaves behind shapes
// the next. Each chunk is compared in three places: the filtered line, the left context kept for
// later, and the rows drawn on the screen.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto adapter = in.PickValueInArray(glimra::testing::kEveryAdapter);
  const glimra::platform::PlatformData platform = glimra::platform::platformDataFor(adapter);
  const glimra::control::DisplayProfile profile = glimra::control::detectProfile(platform);
  TextScreen screen(profile.screenRows);
  glimra::testing::layOutAsTheScan(screen);

  glimra::scan::LineRoutine routine;
  // Passed, not filtered, as the scan takes the chunks nobody looks at.
  glimra::scan::LineRoutine passed;
  glimra::testing::ReferenceFilter reference;
  while (in.remaining_bytes() > 0) {
    const std::string chunk =
        in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 80));
    // The routine is handed a bare pointer, so a short chunk is padded with blanks to 80 bytes: 5
    // bytes of input leave 75 blanks. The reference gets the chunk unpadded and must still give
    // the same text.
    std::array<std::uint8_t, 80> buffer;
    buffer.fill(' ');
    std::copy(chunk.begin(), chunk.end(), buffer.begin());
    glimra::scan::TextLine line;
    routine.filter(buffer.data(), line);
    glimra::scan::showChunkLines(screen, platform, profile, buffer.data(), line);

    const std::string expected = reference.textLine(chunk);
    require(line.text() == expected);
    int nonBlanks = 0;
    for (char c : expected) nonBlanks += c != ' ';
    require(line.nonBlanks == nonBlanks);
    // Context that went wrong here might not show until a later line, so it is compared after
    // every chunk.
    require(routine.window().leftContext[0] == reference.before79);
    require(routine.window().leftContext[1] == reference.before80);
    // Passing a chunk must leave the same context as filtering it, or a scan that changes from one
    // to the other would filter the next line differently.
    passed.pass(buffer.data());
    require(passed.window().leftContext == routine.window().leftContext);

    // The pair sits just above the cursor: the image in reverse, the text under it.
    const int row = screen.cursorRow();
    // With 25 rows the cursor must be on rows 5 to 23, which puts the pair on rows 3 to 22, clear
    // of the title on row 1 and the status on row 24.
    require(row >= 5 && row <= profile.screenRows - 2 && screen.cursorColumn() == 1);
    require(rowCodes(screen, row - 2) == std::string(buffer.begin(), buffer.end()));
    require(rowHasAttribute(screen, row - 2, profile.textBg, profile.textFg));
    require(rowCodes(screen, row - 1) == expected);
    require(rowHasAttribute(screen, row - 1, profile.textFg, profile.textBg));
    require(rowCodes(screen, 1).substr(0, 5) == "title");
    require(rowCodes(screen, profile.screenRows - 1).substr(0, 6) == "status");
  }
  return 0;
}
