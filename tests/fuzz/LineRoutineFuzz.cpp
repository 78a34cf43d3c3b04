// Fuzzes the line routine in any chunking against a plain statement of the filter.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/CommandLine.h"
#include "scan/LineRoutine.h"

namespace {

using glimra::platform::TextScreen;

void require(bool condition) {
  if (!condition) std::abort();
}

// Readable: '.' to ':', 'A' to 'Z', 'a' to 'z'. Everything else reads as a blank.
std::uint8_t classOf(std::uint8_t c) {
  const bool readable = (c >= 46 && c <= 58) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
  return readable ? c : ' ';
}

// The filter, stated plainly: a readable character whose two positions before and
// two after are all blanks becomes a blank. Before position 1 stand the previous
// text line's positions 79 and 80 ("!!" before the first), after position 80 two
// non-blanks.
struct Reference {
  std::uint8_t before79 = '!';
  std::uint8_t before80 = '!';

  std::string textLine(const std::string& chunk) {
    std::string cls(80, ' ');
    for (std::size_t i = 0; i < chunk.size(); ++i)
      cls[i] = static_cast<char>(classOf(static_cast<std::uint8_t>(chunk[i])));
    const auto at = [&](int position) -> char {  // 1-based, with the outer cells
      if (position == -1) return static_cast<char>(before79);
      if (position == 0) return static_cast<char>(before80);
      if (position > 80) return '!';
      return cls[static_cast<std::size_t>(position - 1)];
    };
    std::string text = cls;
    for (int p = 1; p <= 80; ++p) {
      if (at(p) != ' ' && at(p - 2) == ' ' && at(p - 1) == ' ' && at(p + 1) == ' ' &&
          at(p + 2) == ' ') {
        text[static_cast<std::size_t>(p - 1)] = ' ';
      }
    }
    before79 = static_cast<std::uint8_t>(text[78]);
    before80 = static_cast<std::uint8_t>(text[79]);
    return text;
  }
};

std::string codesOf(const TextScreen& screen, int row) {
  std::string out;
  for (int c = 1; c <= 80; ++c) out.push_back(static_cast<char>(screen.cell(row, c).code));
  return out;
}

bool rowInColours(const TextScreen& screen, int row, int fg, int bg) {
  for (int c = 1; c <= 80; ++c) {
    if (screen.cell(row, c).attribute != glimra::platform::makeAttribute(fg, bg)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto adapter =
      in.PickValueInArray({glimra::platform::Adapter::colour, glimra::platform::Adapter::enhanced,
                           glimra::platform::Adapter::monochrome});
  const glimra::platform::PlatformData platform = glimra::platform::platformDataFor(adapter);
  const glimra::control::DisplayProfile profile = glimra::control::detectProfile(platform);
  // The screen as the scan loop lays it out: title, region, status row.
  TextScreen screen(profile.screenRows);
  screen.putText("title");
  screen.moveCursor(profile.screenRows - 1, 1);
  screen.putText("status");
  screen.setTextRegion(2, profile.screenRows - 2);
  screen.putLine("");

  glimra::scan::LineRoutine routine;
  routine.setOuterCells();
  // The baseline instructions, for whole chunks as the /W scan makes them.
  glimra::scan::LineRoutine baseline(glimra::scan::FilterKind::baseline);
  baseline.setOuterCells();
  Reference reference;
  while (in.remaining_bytes() > 0) {
    const std::string chunk =
        in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 80));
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
    glimra::scan::TextLine baselineLine;
    baseline.filter(buffer.data(), baselineLine);
    require(baselineLine.nonBlanks == nonBlanks);
    require(baselineLine.text() == expected);
    require(baseline.window().leftContext == routine.window().leftContext);

    // The pair sits just above the cursor: the image in reverse, the text under it.
    const int row = screen.cursorRow();
    require(row >= 5 && row <= profile.screenRows - 2 && screen.cursorColumn() == 1);
    require(codesOf(screen, row - 2) == std::string(buffer.begin(), buffer.end()));
    require(rowInColours(screen, row - 2, profile.textBg, profile.textFg));
    require(codesOf(screen, row - 1) == expected);
    require(rowInColours(screen, row - 1, profile.textFg, profile.textBg));
    require(codesOf(screen, 1).substr(0, 5) == "title");
    require(codesOf(screen, profile.screenRows - 1).substr(0, 6) == "status");
  }
  return 0;
}
