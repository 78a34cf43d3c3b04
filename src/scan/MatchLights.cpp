// The lights of a match.
#include "scan/MatchLights.h"

#include <algorithm>

#include "scan/LineRoutine.h"

namespace glimra::scan {

void lightMatch(platform::TextScreen& screen, const Match& match, std::uint64_t newestOffset,
                int cursorRow) {
  const std::uint64_t end =
      std::min<std::uint64_t>(match.offset + match.length, newestOffset + kChunkSize);
  for (std::uint64_t at = match.offset; at < end;) {
    // How many chunks before the newest the byte at stands, and where in its chunk.
    const std::uint64_t back =
        at >= newestOffset ? 0 : (newestOffset - at + kChunkSize - 1) / kChunkSize;
    const std::uint64_t chunkStart = newestOffset - back * kChunkSize;
    const auto first = static_cast<int>(at - chunkStart);
    const auto last = static_cast<int>(std::min<std::uint64_t>(kChunkSize, end - chunkStart));
    at = chunkStart + kChunkSize;
    if (back > static_cast<std::uint64_t>(cursorRow)) continue;
    const int imageRow = cursorRow - 2 - 2 * static_cast<int>(back);
    if (imageRow < screen.regionTop()) continue;
    screen.light(imageRow, first + 1, last - first);
    for (int column = first + 1; column <= last; ++column) {
      if (screen.cell(imageRow + 1, column).code != ' ') screen.light(imageRow + 1, column, 1);
    }
  }
}

}  // namespace glimra::scan
