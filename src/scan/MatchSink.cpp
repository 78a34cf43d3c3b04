// Where the scan's matches go for a list.
#include "scan/MatchSink.h"

#include <algorithm>

namespace glimra::scan {

void MatchSink::setUp(std::unique_ptr<MatchFormat> format, LineOutlet& outlet,
                      const MatchReach& reach) {
  format_ = std::move(format);
  outlet_ = &outlet;
  reach_ = reach;
}

void MatchSink::add(std::span<const Match> found) {
  if (!format_ || failed_ || found.empty()) return;
  const auto oldEnd = static_cast<std::ptrdiff_t>(held_.size());
  const bool inOrder = head_ == held_.size() || !(found.front() < held_.back());
  held_.insert(held_.end(), found.begin(), found.end());
  // A feed may report a match that starts before one an earlier feed reported.
  if (!inOrder) {
    std::inplace_merge(held_.begin() + static_cast<std::ptrdiff_t>(head_), held_.begin() + oldEnd,
                       held_.end());
  }
  updateDue();
}

std::uint64_t MatchSink::readyAt(const Match& match) const {
  const std::uint64_t end = match.offset + match.length;
  // No later match can come before it, and the bytes after it are read.
  std::uint64_t ready = std::max(match.offset + reach_.horizon + 1, end + reach_.context);
  if (reach_.rowsWanted) {
    const std::uint64_t last =
        (std::max(end, match.offset + 1) - 1 - reach_.firstOffset) / kChunkSize;
    ready = std::max(ready, reach_.firstOffset + (last + reach_.rows + 1) * kChunkSize);
  }
  return ready;
}

void MatchSink::updateDue() { due_ = head_ == held_.size() ? UINT64_MAX : readyAt(held_[head_]); }

bool MatchSink::settleBefore(const ChunkHistory& history, std::uint64_t scanned, bool all) {
  if (!format_ || failed_) return !failed_;
  for (; head_ < held_.size(); ++head_) {
    const Match& match = held_[head_];
    if (!all && readyAt(match) > scanned) break;
    if (pieceDue_ || match.offset < lastOffset_ || match.offset >= nextPiece_) [[unlikely]]
      startPiece(match.offset);
    lastOffset_ = match.offset;
    write(history, match, scanned);
  }
  // The matches written are dropped once they are half of those held, so that
  // any number held costs a copy of each at most once.
  if (head_ == held_.size()) {
    held_.clear();
    head_ = 0;
  } else if (head_ > held_.size() / 2) {
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  updateDue();
  putLines();
  if (failed_) {
    held_.clear();
    head_ = 0;
    due_ = UINT64_MAX;
  }
  return !failed_;
}

void MatchSink::putLines() {
  if (lines_.empty()) return;
  if (!failed_ && !outlet_->put(lines_)) failed_ = true;
  lines_.clear();
}

void MatchSink::startPiece(std::uint64_t offset) {
  putLines();
  outlet_->piece(offset);
  pieceDue_ = false;
  const auto at = std::upper_bound(pieceStarts_.begin(), pieceStarts_.end(), offset);
  nextPiece_ = at == pieceStarts_.end() ? UINT64_MAX : *at;
  pieceStarts_.insert(at, offset);
}

void MatchSink::write(const ChunkHistory& history, const Match& match, std::uint64_t scanned) {
  const std::uint64_t end = match.offset + match.length;
  const std::uint64_t from =
      match.offset - std::min<std::uint64_t>(reach_.context, match.offset - reach_.firstOffset);
  const std::uint64_t to = std::min<std::uint64_t>(end + reach_.context, std::max(scanned, end));
  bytes_.resize(static_cast<std::size_t>(to - from));
  const std::size_t got = history.copy(from, bytes_);
  const std::span<const std::uint8_t> kept(bytes_.data(), got);
  // Bytes the history no longer holds (or never read) are left out.
  const auto piece = [&](std::uint64_t a, std::uint64_t b) {
    const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(a - from, got));
    const std::size_t last = static_cast<std::size_t>(std::min<std::uint64_t>(b - from, got));
    return kept.subspan(first, last - first);
  };
  format_->line({match, piece(match.offset, end), piece(from, match.offset), piece(end, to)},
                lines_);
}

bool MatchSink::finish(const ChunkHistory& history, const ScanSummary& summary) {
  if (!format_ || failed_) return !failed_;
  if (!settleBefore(history, history.endOffset(), true)) return false;
  // The summary comes last, however the pieces before it are ordered.
  startPiece(UINT64_MAX);
  format_->summary(summary, lines_);
  putLines();
  return !failed_;
}

}  // namespace glimra::scan
