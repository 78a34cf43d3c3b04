// The scan's screen.
#include "scan/ScanScreen.h"

namespace glimra::scan {

void ScanScreen::put(const ChunkBytes& chunk) {
  showChunkLines(screen_, data_, profile_, chunk.data(), line_);
}

void ScanScreen::showNow(std::uint64_t bytesShown) {
  progress_.write(screen_, profile_, bytesShown);
  put(history_.next());
  history_.add();
  keeping_ = screenAsScanned();
}

const TextLine& ScanScreen::showLast(std::size_t length) {
  flush();
  const ChunkBytes& chunk = history_.next();
  lineRoutine_.filter(chunk.data(), line_);
  put(chunk);
  history_.addLast(length);
  return line_;
}

bool ScanScreen::screenAsScanned() const {
  // The region of the chunk rows, and the cursor at column 1 inside it: each
  // chunk's rows leave the screen so.
  const int top = control::DisplayProfile::kRegionTop;
  const int bottom = profile_.regionBottom();
  return screen_.regionTop() == top && screen_.regionBottom() == bottom &&
         screen_.cursorColumn() == 1 && screen_.cursorRow() >= top && screen_.cursorRow() <= bottom;
}

void ScanScreen::present() {
  flush();
  console_.present();
}

platform::KeyText ScanScreen::waitForKeyComing() {
  flush();
  return console_.waitForKeyComing();
}

void ScanScreen::flush() {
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
  progress_.write(screen_, profile_, lastShown_);
  // The left context of the oldest chunk put: what the chunk before it carried.
  // Filtering the chunks in their order then leaves the context where the scan
  // left it, after the latest.
  lineRoutine_.pass(back(replay + 1).data());
  for (std::size_t k = replay; k > 0; --k) {
    lineRoutine_.filter(back(k).data(), line_);
    put(back(k));
  }
}

}  // namespace glimra::scan
