// The search for any number of patterns: the file runs through one stream of
// the search library, which says where matches end; a match's start is looked
// for only once one ends, in the bytes kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "scan/MatchEngine.h"
#include "scan/PatternDatabase.h"

struct hs_database;
struct hs_stream;

namespace glimra::scan {

// A search the library could not do: the run ends as a failure with it.
class SearchFailure : public std::runtime_error {
 public:
  explicit SearchFailure(int error);
};

class HyperscanEngine final : public MatchEngine {
 public:
  // firstOffset: the file offset of the first chunk's first byte. batchChunks:
  // the chunks fed to the library in one call (1 to kMostBatchChunks); more than
  // one saves the cost of calls, and a match is then reported up to that many
  // chunks late.
  static constexpr std::size_t kMostBatchChunks = 8;
  HyperscanEngine(std::shared_ptr<const PatternDatabase> database, std::uint64_t firstOffset,
                  std::size_t batchChunks = 1);
  ~HyperscanEngine() override;
  HyperscanEngine(const HyperscanEngine&) = delete;
  HyperscanEngine& operator=(const HyperscanEngine&) = delete;

  bool feed(const std::uint8_t* chunk) override;
  bool feedLast(const std::uint8_t* chunk, std::size_t length) override;
  // Each match is ready with a batch known from the match alone: many chunks then
  // go to the library in one call, and each match is due at the end of its batch.
  // One chunk a call where an expression's starts need the whole look.
  static constexpr std::size_t kChunksAhead = 64;
  std::size_t chunksAhead() const override { return chunksAhead_; }
  bool feedChunks(const std::uint8_t* chunks, std::size_t count) override;
  std::uint64_t dueAt(const Match& match) const override;
  std::span<const Match> found() const override { return found_; }
  std::size_t longestMatch() const override { return database_->longestMatch(); }
  std::size_t horizon() const override;

 private:
  // An expression's matches so far: where the next may start, and the ends the
  // stream reported past it, not settled yet.
  struct Track {
    std::uint64_t from = 0;
    std::vector<std::uint64_t> ends;
    bool listed = false;  // among the tracks that wait
  };
  // A start and end found by a look at the kept bytes.
  struct Span {
    std::uint64_t start = 0, end = 0;
  };

  static int onEnd(unsigned id, unsigned long long from, unsigned long long to, unsigned flags,
                   void* context);
  // Runs the bytes kept but not yet searched through the stream; settles what
  // can be settled (everything, at the end).
  bool search(bool last);
  void settle(std::size_t sought, bool last);
  // The leftmost-longest match from `from` on, where the reversed expression
  // finds its start and the expression anchored there its longest end; false
  // when these cannot tell it (the whole look then does).
  bool quickBest(std::size_t sought, std::uint64_t from, Span& best);
  // The leftmost start of a match that ends at each end in [from, to), from
  // offset `from` on; into spans_. Gives how far the ends have theirs: `to`, or
  // less where the best match is known to end before it.
  std::uint64_t looksAt(std::size_t sought, std::uint64_t from, std::uint64_t to);
  // Where the leftmost match among the kept bytes [from, to) starts, by the
  // reversed expression searched backwards over them; `to` when none is there.
  std::uint64_t leftmostStart(const hs_database* leftmost, std::uint64_t from, std::uint64_t to);
  // Whether a look from offset `at` reads the byte before it as context: for an
  // expression, where a byte was searched before it and is still kept.
  bool withContext(const hs_database* after, std::uint64_t at) const {
    return after != nullptr && at > firstOffset_ && at > keptStart_;
  }
  const std::uint8_t* keptAt(std::uint64_t offset) const {
    return kept_.data() + (offset - keptStart_);
  }
  void keep(const std::uint8_t* bytes, std::size_t length);
  // The kept bytes [from, to), the last first, into backwards_.
  void reverseKept(std::uint64_t from, std::uint64_t to);

  std::shared_ptr<const PatternDatabase> database_;
  hs_stream* stream_ = nullptr;
  hs_scratch* scratch_ = nullptr;
  std::uint64_t firstOffset_ = 0;
  std::size_t batchBytes_ = 0;
  // The bytes kept: the file from keptStart_ on, as far as fed; the stream has
  // searched them up to searched_.
  std::vector<std::uint8_t> kept_;
  std::uint64_t keptStart_ = 0;
  std::uint64_t fed_ = 0;
  std::uint64_t searched_ = 0;
  std::vector<Track> tracks_;  // one for each sought
  // For each pattern: 0 for one of one length, else the longest match it can make.
  std::vector<std::uint32_t> waitOf_;
  std::size_t chunksAhead_ = kChunksAhead;
  std::vector<std::size_t> waiting_;       // the tracks with ends not settled
  std::uint64_t nextSettle_ = UINT64_MAX;  // the end of the bytes fed at which one may settle
  std::vector<Span> spans_;
  // Kept bytes in reverse, for a look backwards: as many as are kept, the first
  // ending at backwardsEnd_.
  std::vector<std::uint8_t> backwards_;
  std::uint64_t backwardsEnd_ = 0;
  std::vector<std::uint64_t> startEnds_;  // the ends of the matches from one start
  std::vector<Match> found_;
};

}  // namespace glimra::scan
