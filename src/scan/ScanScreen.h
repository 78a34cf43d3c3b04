// The scan's screen: the chunks' rows in the text region, their progress line
// on the status row, and the presents and waits of the console that shows them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "control/DisplayProfile.h"
#include "control/Text.h"
#include "platform/terminal/Console.h"
#include "platform/terminal/TextScreen.h"
#include "scan/ChunkHistory.h"
#include "scan/LineRoutine.h"
#include "scan/ProgressLine.h"

namespace glimra::scan {

// Everything the scan draws, shows or waits on goes through here. While nobody
// looks at the screen the latest chunks are only kept, and their rows are put
// (filtered again from the bytes kept) before anything shows the screen or
// waits on it: a present, a wait, the scan's own drawing, the end of the scan.
// The screen is then exactly as if every chunk had been put at once. It owns the
// line routine, so that it alone decides whether a chunk is filtered now or only
// once its rows are put. A chunk is read straight into the slot of the history
// that keeps it.
class ScanScreen {
 public:
  ScanScreen(platform::Console& console, const control::DisplayProfile& profile)
      : console_(console),
        screen_(console.screen()),
        data_(console.platformData()),
        profile_(profile) {}

  // fileName as the scan opens it, its NUL included; linesWanted when every
  // chunk's text line is wanted (for the output file); the history keeps at least
  // historyChunks chunks, from firstOffset on.
  void setUp(const control::Text& fileName, std::uint64_t fileSize, bool linesWanted,
             std::size_t historyChunks, std::uint64_t firstOffset) {
    progress_.setUp(fileName, fileSize);
    linesWanted_ = linesWanted;
    // As many more as fill a region, so that every chunk asked for, the
    // 4,096 at least among them, can be the first row of a screen looked at.
    history_.setUp(std::max(historyChunks, ChunkHistory::kLeastChunks) + kReplayed, firstOffset);
  }

  // The slot the next chunk is read into.
  ChunkBytes& next() { return history_.next(); }

  // The chunks read so far, the latest of them kept.
  const ChunkHistory& history() const { return history_; }

  // The chunk just read into next(): its text line, made when it is wanted or
  // the chunk's rows are put at once; otherwise nothing, and the line is made
  // when its rows are put. What a chunk carries into the next depends on its own
  // bytes alone, so the put of kept chunks takes it from the chunk before them.
  const TextLine& filter(const ChunkBytes& chunk) {
    if (linesWanted_ || !keeping_) lineRoutine_.filter(chunk.data(), line_);
    return line_;
  }

  // The chunk just filtered, with bytesShown counting it: its progress line and
  // both rows, now or when the screen is next shown.
  void show(std::uint64_t bytesShown) {
    if (keeping_) [[likely]] {
      lastShown_ = bytesShown;
      history_.add();
      if (kept_ < kReplayed) ++kept_;
      return;
    }
    showNow(bytesShown);
  }

  // The last chunk, read into next(), length bytes of it: filtered, its rows put
  // after the chunks kept, and no progress line. Gives its text line.
  const TextLine& showLast(std::size_t length);

  // After each chunk: the next key typed, or none; the screen shown when it is
  // due. Waits only while a key's bytes have begun to come (an Esc, which may begin
  // a sequence), so that the key acts on the chunk it came behind.
  platform::KeyText pollKey() {
    const platform::KeyText key = console_.pollKey();
    if (console_.presentDue()) [[unlikely]]
      present();
    if (key.empty() && console_.keyComing()) [[unlikely]]
      return waitForKeyComing();
    return key;
  }

  // The console's waits, with the screen up to date: for a key; for a key or
  // data on descriptor (true for the data); for the key that is coming; until
  // deadline for more keys than known (true for the keys), which keysAhead shows.
  // The key waited for is given; none when no key can come.
  platform::KeyText waitForKey() {
    flush();
    return console_.waitForKey();
  }
  bool keysCanCome() const { return console_.keysCanCome(); }
  bool waitForKeyOrData(int descriptor, int watched = -1) {
    flush();
    return console_.waitForKeyOrData(descriptor, watched);
  }
  platform::KeyText waitForKeyComing();
  bool waitForKeyUntil(std::int64_t deadline, std::size_t known) {
    flush();
    return console_.waitForKeyUntil(deadline, known);
  }
  const platform::KeyQueue& keysAhead() const { return console_.keysAhead(); }
  void wantWheel(bool wanted) { console_.wantWheel(wanted); }

  // The screen for the scan to draw on itself (its bars), up to date; the next
  // chunk is put at once, and the chunks after it are kept again if the scan
  // left the screen as it found it.
  platform::TextScreen& draw() {
    flush();
    keeping_ = false;
    return screen_;
  }

  // The progress line with bytesShown.
  std::string_view progressLine(std::uint64_t bytesShown) { return progress_.text(bytesShown); }

  // Puts the rows of the chunks kept, and their last progress line.
  void flush();

  // The scan starts again at offset, as a scan with a skip there: the history
  // and the left context afresh, the rows shown so far left as they stand.
  void restart(std::uint64_t offset) {
    flush();
    history_.restart(offset);
    lineRoutine_ = LineRoutine{};
    keeping_ = false;
  }

  // Looking back. The region put again from the history as it stood when chunk
  // view was the latest shown, exactly, the lights put out; the status row is
  // left to the caller. Gives the chunk whose rows stand first in the region.
  std::uint64_t showAsAt(std::uint64_t view);
  // The earliest chunk that can be the latest on a screen put again.
  std::uint64_t firstView() const {
    const std::uint64_t oldest = history_.oldestShowable();
    return oldest == 0 ? 0 : oldest + fillingChunks() - 1;
  }
  // How many chunks stand whole in a full region.
  std::uint64_t screenChunks() const {
    return static_cast<std::uint64_t>((profile_.regionBottom() - 2 - kRegionTop) / 2 + 1);
  }

 private:
  // The most chunks a flush puts: as many as the tallest region has rows.
  static constexpr std::size_t kReplayed = platform::TextScreen::kMaxRows;

  static constexpr int kRegionTop = control::DisplayProfile::kRegionTop;
  // The chunks that fill the region, put from its last row on.
  std::uint64_t fillingChunks() const {
    return static_cast<std::uint64_t>((profile_.regionBottom() - kRegionTop + 1) / 2 + 1);
  }
  void present();
  // The chunk that stands back chunks before the next one: 1 for the latest.
  const ChunkBytes& back(std::size_t back) const { return history_.chunk(history_.count() - back); }
  void showNow(std::uint64_t bytesShown);
  void put(const ChunkBytes& chunk);
  // The screen as the scan keeps it, which makes putting kept rows later exact.
  bool screenAsScanned() const;

  // What every chunk reads or writes comes first, together.
  // Chunks are kept only once one has been put at once and the screen is as the
  // scan keeps it; so the first chunk is always put, and the chunk before the
  // oldest one kept is always in the history.
  bool keeping_ = false;
  bool linesWanted_ = false;
  std::size_t kept_ = 0;
  std::uint64_t lastShown_ = 0;  // the count of the latest chunk kept
  LineRoutine lineRoutine_;
  TextLine line_;  // the latest chunk's text line
  platform::Console& console_;
  platform::TextScreen& screen_;
  const platform::PlatformData& data_;
  const control::DisplayProfile& profile_;
  ProgressLine progress_;
  ChunkHistory history_;
  // The screen as it stood before the first chunk was put: the rows of the first
  // screens are put again over it.
  platform::TextScreen start_;
};

}  // namespace glimra::scan
