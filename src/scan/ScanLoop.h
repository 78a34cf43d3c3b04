// The scan loop: the file read in 80-byte chunks, each shown by the line
// routine, with the progress line, the pause and the stop.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "control/Session.h"
#include "scan/LineRoutine.h"
#include "scan/OutputFile.h"
#include "support/FileHandles.h"

namespace glimra::scan {

// The progress line on the bar row: a fixed head (blank, name, NUL, code 175)
// and tail (" of", the size, " bytes.") around the count, rebuilt in place.
class ProgressLine {
 public:
  // fileName as the scan opens it, its NUL included.
  void setUp(const control::Text& fileName, double fileSize);
  std::string_view text(double bytesShown);
  // Writes the line at the start of the bar row in the bar colours, then gives
  // the screen back as the scan had it: region, colours and cursor.
  void write(platform::TextScreen& s, const control::DisplayProfile& p, double bytesShown);
  // The first count whose line would not fit on its row.
  double fitLimit() const { return fitLimit_; }

 private:
  std::string line_;
  std::size_t head_ = 0;
  std::string tail_;
  double fitLimit_ = 0;
};

class Scanner final : public control::ScanProgram {
 public:
  void prepareFilter() override { lineRoutine_.setOuterCells(); }
  void run(control::Session& session) override;
  void closeFiles() override;
  control::Text endingNote(control::Ending ending) const override;

  const LineRoutine& lineRoutine() const { return lineRoutine_; }

 private:
  void setUp(control::Session& session);
  void showChunkLines(control::Session& session, std::string_view chunkText);
  void pause(control::Session& session);
  // The rest of a chunk of which the read has given moved bytes, once the input
  // has more: the keys answered meanwhile. The result as a read of the whole chunk.
  support::TransferResult readWhenReady(control::Session& session, std::uint16_t moved);
  // While no one looks at the screen a chunk's rows are not put, only kept with
  // what putting them needs; catchUp puts them before the screen is shown,
  // recorded, waited on or ended.
  bool deferrable(control::Session& session) const;
  // Sets deferBelow_ from the screen as it is now.
  void updateDeferral(control::Session& session);
  void deferChunk(control::Session& session);
  void catchUp(control::Session& session);

  // What every chunk reads or writes comes first, together, and the ring last:
  // a system call evicts some of the cache, and each line it took costs a miss.
  bool outputWanted_ = false;
  double bytesShown = 0;
  // The chunk is read straight into the ring slot that keeps it if its rows are
  // not put at once, so that no chunk is copied on the way.
  std::uint8_t* chunkBuffer = nullptr;
  platform::FileSystem* files_ = nullptr;
  support::Handle inputHandle = 0;
  bool inputOpen = false;
  support::ErrorValue inputError = 0;
  std::uint16_t bytesMoved = 0;
  std::size_t pendingNext_ = 0;
  std::size_t pendingCount_ = 0;
  // Chunks are deferred while bytesShown stays below this: the count whose
  // progress line would not fit, or 0 while the screen is not as deferring
  // needs. Only the scan's own drawing changes that, so it is worked out again
  // after each chunk put at once and each pause, not for every chunk.
  double deferBelow_ = 0;

  LineRoutine lineRoutine_;
  OutputFile output_;
  double fileSize = 0;
  int savedRow = 0;
  int savedColumn = 0;

  ProgressLine progress_;

  struct PendingChunk {
    std::array<std::uint8_t, kChunkSize> bytes;
    std::array<std::uint8_t, 2> leftContext;
    double shown;
  };
  // A ring of the latest chunks not put, as many as the tallest region has rows,
  // and the slot the next chunk is read into.
  std::array<PendingChunk, platform::TextScreen::kMaxRows + 1> pending_{};
};

}  // namespace glimra::scan
