// Where the scan's matches go for a list: held until no earlier one can come
// and the bytes their lines show are read, then written in Match order, each in
// the form chosen at set-up, to an outlet that keeps or sends the lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/ChunkHistory.h"
#include "scan/Match.h"
#include "scan/MatchFormats.h"

namespace glimra::scan {

// Where the lines go.
class LineOutlet {
 public:
  virtual ~LineOutlet() = default;
  // Whole lines, in order. False once the outlet has failed: it takes nothing more.
  virtual bool put(std::string_view lines) = 0;
  // The lines put from here on list matches from offset on, in offset order, and
  // none at or past the offset of a piece begun before that is greater: an outlet
  // that keeps its lines may give its pieces in offset order. A list's summary
  // is a piece at UINT64_MAX.
  virtual void piece(std::uint64_t offset) { (void)offset; }
};

// How far the matches reach, for the sink to tell when a line is due.
struct MatchReach {
  // No match reported later starts more than this before the end of the bytes
  // scanned when it is reported.
  std::size_t horizon = 0;
  std::uint32_t context = 0;  // bytes the line shows before and after the match
  std::uint32_t rows = 0;     // chunks it shows before and after the match's own
  bool rowsWanted = false;
  std::uint64_t firstOffset = 0;  // where the scan's first chunk starts
};

class MatchSink {
 public:
  void setUp(std::unique_ptr<MatchFormat> format, LineOutlet& outlet, const MatchReach& reach);
  bool active() const { return format_ != nullptr; }

  // Matches reported by one feed, in Match order.
  void add(std::span<const Match> found);

  // The scan has read every byte up to scanned, which the history holds: the
  // lines now due go to the outlet. False when the outlet failed.
  bool settle(const ChunkHistory& history, std::uint64_t scanned) {
    return settleBefore(history, scanned, false);
  }
  // The input ended (or the scan stopped) at history.endOffset(): every match
  // held goes out, with what context there is, then the summary.
  bool finish(const ChunkHistory& history, const ScanSummary& summary);
  // The scan leaves the bytes the history holds for others (it goes to an
  // offset): every match held goes out, with what context there is. False when
  // the outlet failed.
  bool flush(const ChunkHistory& history) {
    return settleBefore(history, history.endOffset(), true);
  }
  // The scan starts again elsewhere: the next line begins a piece of its own.
  void restart() { pieceDue_ = true; }

  // The bytes scanned at which settle next has a line to write; UINT64_MAX for none.
  std::uint64_t due() const { return due_; }

 private:
  bool settleBefore(const ChunkHistory& history, std::uint64_t scanned, bool all);
  // The bytes scanned from which the match's line can be written.
  std::uint64_t readyAt(const Match& match) const;
  void write(const ChunkHistory& history, const Match& match, std::uint64_t scanned);
  void updateDue();
  // The lines so far go out, and a piece begins with the match at offset.
  void startPiece(std::uint64_t offset);
  void putLines();

  std::unique_ptr<MatchFormat> format_;
  LineOutlet* outlet_ = nullptr;
  MatchReach reach_;
  std::vector<Match> held_;  // from head_ on, in Match order
  std::size_t head_ = 0;
  std::uint64_t due_ = UINT64_MAX;
  std::string lines_;
  std::vector<std::uint8_t> bytes_;  // before, the match, after
  bool failed_ = false;
  // The pieces begun, by their first offsets in order; the offset of the latest
  // line and the least piece start past the current piece's, which its lines stay
  // below.
  std::vector<std::uint64_t> pieceStarts_;
  bool pieceDue_ = true;
  std::uint64_t lastOffset_ = 0;
  std::uint64_t nextPiece_ = UINT64_MAX;
};

}  // namespace glimra::scan
