// The scan's screen.
#include "scan/ScanScreen.h"

namespace glimra::scan {

void ScanScreen::put(const ChunkBytes& chunk) {
  showChunkLines(screen_, data_, profile_, chunk.data(), line_);
}

void ScanScreen::showNow(std::uint64_t bytesShown) {
  progress_.write(screen_, profile_, bytesShown);
  if (history_.count() == 0) [[unlikely]]
    start_ = screen_;
  put(history_.next());
  history_.add();
  keeping_ = screenAsScanned();
}

const TextLine& ScanScreen::showLast(std::size_t length) {
  flush();
  if (history_.count() == 0) start_ = screen_;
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

std::uint64_t ScanScreen::showAsAt(std::uint64_t view) {
  flush();
  const int bottom = profile_.regionBottom();
  const std::uint64_t filling = fillingChunks();
  std::uint64_t first = 0;
  LineRoutine routine;  // "!" before the first chunk
  if (history_.oldestShowable() == 0 && view < 2 * filling) {
    // The first screens: every chunk from the first on, over the screen they
    // were put on, which also leaves the cursor where the scan had it.
    screen_ = start_;
  } else {
    // Once the region has filled, the cursor stands on its last row after every
    // chunk, and the chunks that fill it from there cover every row; the left
    // context of the first of them is what the chunk before it carried.
    first = view - filling + 1;
    routine.pass(history_.chunk(first - 1).data());
    screen_.setTextRegion(kRegionTop, bottom);
    screen_.moveCursor(bottom, 1);
  }
  screen_.putOutLights();
  TextLine line;
  for (std::uint64_t c = first; c <= view; ++c) {
    const ChunkBytes& chunk = history_.chunk(c);
    routine.filter(chunk.data(), line);
    showChunkLines(screen_, data_, profile_, chunk.data(), line);
  }
  // Rows stand above the cursor two to a chunk; the top one may hold half a chunk.
  const auto back = static_cast<std::uint64_t>((screen_.cursorRow() - 1 - kRegionTop) / 2);
  keeping_ = false;
  return view > back ? view - back : 0;
}

}  // namespace glimra::scan
