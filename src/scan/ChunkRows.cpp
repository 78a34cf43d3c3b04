// The chunks' rows.
#include "scan/ChunkRows.h"

#include <algorithm>

namespace glimra::scan {

void ChunkRows::put(const Chunk& chunk) {
  showChunkLines(screen_, data_, profile_, chunk.bytes.data(), chunk.line);
}

void ChunkRows::showNow(const Chunk& chunk) {
  flush();
  progress_.write(screen_, profile_, chunk.shown);
  put(chunk);
  redecide();
}

void ChunkRows::showLast(const Chunk& chunk) {
  flush();
  put(chunk);
}

bool ChunkRows::screenAsScanned() const {
  // Rows of 80 cells, the region of the chunk rows, and the cursor at column 1
  // inside it: each chunk's rows leave the screen so.
  const int bottom = profile_.screenRows - 2;
  return data_.columnsPerRow == platform::TextScreen::kColumns && screen_.regionTop() == 2 &&
         screen_.regionBottom() == bottom && screen_.cursorColumn() == 1 &&
         screen_.cursorRow() >= 2 && screen_.cursorRow() <= bottom;
}

void ChunkRows::redecide() { keepBelow_ = screenAsScanned() ? progress_.fitLimit() : 0; }

void ChunkRows::flush() {
  if (kept_ == 0) return;
  // Every chunk puts two rows in the region from column 1. As many chunks as
  // the region has rows (twice what it takes) bring the cursor to its last row
  // and scroll every row the scan left out of it, wherever the cursor started:
  // older chunks need not be put at all. The progress lines only grow, so the
  // last one, written alone, covers the others; the status row lies outside the
  // region, which the rows scroll.
  const auto height = static_cast<std::size_t>(screen_.regionBottom() - screen_.regionTop() + 1);
  const std::size_t replay = std::min(kept_, height);
  kept_ = 0;
  progress_.write(screen_, profile_, ring_[(next_ + ring_.size() - 1) % ring_.size()].shown);
  const FilterWindow current = lineRoutine_.window();
  for (std::size_t k = replay; k > 0; --k) {
    Chunk& chunk = ring_[(next_ + ring_.size() - k) % ring_.size()];
    lineRoutine_.setWindow(chunk.window);
    lineRoutine_.filter(chunk.bytes.data(), chunk.line);
    put(chunk);
  }
  lineRoutine_.setWindow(current);
}

}  // namespace glimra::scan
