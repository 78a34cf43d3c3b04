// The chunks' rows in the text region and their progress line on the status row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "control/DisplayProfile.h"
#include "platform/PlatformData.h"
#include "platform/TextScreen.h"
#include "scan/LineRoutine.h"
#include "scan/ProgressLine.h"

namespace glimra::scan {

// One chunk between its read and its rows: the bytes read (a short last chunk
// padded with blanks), the filter window it was taken with, its text line (made
// when it is needed at once), and the count of bytes shown with it.
struct Chunk {
  std::array<std::uint8_t, kChunkSize> bytes;
  FilterWindow window;
  double shown;
  TextLine line;
};

// Shows each chunk as its progress line, image line and text line. While nobody
// looks at the screen the latest chunks are only kept, and flush puts their rows
// (filtering them again from the windows they were taken with) before the
// screen is presented, waited on or ended: the screen is then exactly as if
// every chunk had been put at once. A chunk is read straight into the slot that
// keeps it, so no chunk is copied on the way.
class ChunkRows {
 public:
  ChunkRows(platform::TextScreen& screen, const platform::PlatformData& data,
            const control::DisplayProfile& profile, LineRoutine& lineRoutine)
      : screen_(screen), data_(data), profile_(profile), lineRoutine_(lineRoutine) {}

  // fileName as the scan opens it, its NUL included.
  void setUp(const control::Text& fileName, double fileSize) {
    progress_.setUp(fileName, fileSize);
  }

  // The chunk the next read fills.
  Chunk& next() { return ring_[next_]; }

  // Whether a full chunk's rows would be kept, not put at once: its text line
  // is then needed only if someone else wants it.
  bool keeps(const Chunk& chunk) const { return chunk.shown < keepBelow_; }

  // A full chunk, its text line made unless it is kept: its progress line and
  // both rows, now or at the next flush.
  void show(const Chunk& chunk) {
    if (keeps(chunk)) [[likely]] {
      keep();
      return;
    }
    showNow(chunk);
  }

  // The last chunk: both rows and no progress line, after the chunks kept.
  void showLast(const Chunk& chunk);

  // Puts the rows of the chunks kept.
  void flush();

  // The scan has drawn on the screen itself (a pause): decides afresh whether
  // chunks may be kept.
  void redecide();

  ProgressLine& progress() { return progress_; }

 private:
  void keep() {
    if (++next_ == ring_.size()) next_ = 0;
    if (kept_ < ring_.size() - 1) ++kept_;
  }
  void showNow(const Chunk& chunk);
  void put(const Chunk& chunk);
  // The screen as the scan keeps it, which makes putting kept rows later exact.
  bool screenAsScanned() const;

  // What every chunk reads or writes comes first, together.
  // Chunks are kept while their count stays below this: the count whose progress
  // line would not fit, or 0 while the screen is not as the scan keeps it. Only
  // the scan's own drawing changes that, so it is worked out after each chunk
  // put at once and each pause, not for every chunk.
  double keepBelow_ = 0;
  std::size_t next_ = 0;
  std::size_t kept_ = 0;
  platform::TextScreen& screen_;
  const platform::PlatformData& data_;
  const control::DisplayProfile& profile_;
  LineRoutine& lineRoutine_;
  ProgressLine progress_;
  // The latest chunks kept, as many as the tallest region has rows, and the
  // slot the next chunk is read into.
  std::array<Chunk, platform::TextScreen::kMaxRows + 1> ring_{};
};

}  // namespace glimra::scan
