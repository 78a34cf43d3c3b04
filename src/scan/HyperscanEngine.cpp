// The search for any number of patterns through the search library's streams.
#include "scan/HyperscanEngine.h"

#include <hs.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "scan/LineRoutine.h"
#include "scan/SearchLibrary.h"

namespace glimra::scan {
namespace {

// The bytes kept at most; when they are full, all but the last few thousand go.
constexpr std::size_t kKeptBytes = 1 << 16;

// The spans a look at kept bytes found, offsets from its first byte.
struct Look {
  std::vector<std::pair<std::uint64_t, std::uint64_t>>* spans;
};

int onSpan(unsigned, unsigned long long from, unsigned long long to, unsigned, void* context) {
  auto& spans = *static_cast<Look*>(context)->spans;
  // One end may be reported more than once: its leftmost start counts.
  if (!spans.empty() && spans.back().second == to) {
    spans.back().first = std::min<std::uint64_t>(spans.back().first, from);
  } else {
    spans.emplace_back(from, to);
  }
  return 0;
}

// Every end a search reports, in order.
int onEnds(unsigned, unsigned long long, unsigned long long to, unsigned, void* context) {
  auto& ends = *static_cast<std::vector<std::uint64_t>*>(context);
  if (ends.empty() || ends.back() < to) ends.push_back(to);
  return 0;
}

// Whether a search reports anything: the first report ends it.
int onAny(unsigned, unsigned long long, unsigned long long, unsigned, void* context) {
  *static_cast<bool*>(context) = true;
  return 1;
}

// The farthest end a search backwards reports.
int onFarthest(unsigned, unsigned long long, unsigned long long to, unsigned, void* context) {
  auto& farthest = *static_cast<unsigned long long*>(context);
  farthest = std::max(farthest, to);
  return 0;
}

}  // namespace

SearchFailure::SearchFailure(int error)
    : std::runtime_error("the search library failed to search the bytes (its error " +
                         std::to_string(error) + ")") {}

HyperscanEngine::HyperscanEngine(std::shared_ptr<const PatternDatabase> database,
                                 std::uint64_t firstOffset, std::size_t batchChunks)
    : database_(std::move(database)),
      firstOffset_(firstOffset),
      batchBytes_(std::clamp<std::size_t>(batchChunks, 1, kMostBatchChunks) * kChunkSize),
      kept_(kKeptBytes),
      keptStart_(firstOffset),
      fed_(firstOffset),
      searched_(firstOffset),
      tracks_(database_->sought().size()) {
  for (Track& t : tracks_) t.from = firstOffset;
  for (std::size_t i = 0; i < database_->sought().size(); ++i) {
    const Sought& s = database_->sought()[i];
    if (waitOf_.size() <= s.pattern) waitOf_.resize(s.pattern + 1, 0);
    if (!s.everyPlace) waitOf_[s.pattern] = s.wait;
    // Only the looks for starts read bytes backwards.
    if (!s.everyPlace) backwards_.resize(kKeptBytes);
    // The whole look for starts costs more the more bytes a call brings.
    if (!s.everyPlace && database_->fromStart(i) == nullptr) chunksAhead_ = 1;
  }
  if (searchLibrary().cloneScratch(database_->scratch(), &scratch_) != HS_SUCCESS ||
      searchLibrary().openStream(database_->stream(), 0, &stream_) != HS_SUCCESS) {
    searchLibrary().freeScratch(scratch_);
    throw std::bad_alloc();
  }
}

HyperscanEngine::~HyperscanEngine() {
  if (stream_ != nullptr) (void)searchLibrary().closeStream(stream_, scratch_, nullptr, nullptr);
  searchLibrary().freeScratch(scratch_);
}

std::size_t HyperscanEngine::horizon() const {
  return database_->longestMatch() + batchBytes_ - kChunkSize;
}

void HyperscanEngine::keep(const std::uint8_t* bytes, std::size_t length) {
  if (fed_ - keptStart_ + length > kept_.size()) {
    // What a start may still be looked for in, and what the stream has not seen.
    const std::uint64_t keep =
        2 * database_->longestWait() + std::max(batchBytes_, length) + 2 * kChunkSize;
    const std::uint64_t start =
        std::max(keptStart_, std::min(searched_, fed_ - std::min(fed_, keep)));
    std::memmove(kept_.data(), keptAt(start), fed_ - start);
    keptStart_ = start;
  }
  std::memcpy(kept_.data() + (fed_ - keptStart_), bytes, length);
  fed_ += length;
}

bool HyperscanEngine::feed(const std::uint8_t* chunk) {
  found_.clear();
  keep(chunk, kChunkSize);
  if (fed_ - searched_ < batchBytes_) [[likely]]
    return false;
  return search(false);
}

// A few kilobytes a call, whole batches: the call's own cost is spread thin, and
// the matches held until their chunks are shown stay few.
static_assert(HyperscanEngine::kChunksAhead % HyperscanEngine::kMostBatchChunks == 0,
              "a call takes whole batches");
static_assert(HyperscanEngine::kChunksAhead * kChunkSize * 4 <= kKeptBytes,
              "the bytes kept take a call's whole");

std::uint64_t HyperscanEngine::dueAt(const Match& match) const {
  // A batch is searched once its last chunk is fed; the batches start at the first
  // offset. A pattern of one length is ready with the batch its end is in; any
  // other once the stream is past its start by the longest match it can make, when
  // no later end can start before it or make it longer.
  const std::uint32_t wait = waitOf_[match.pattern];
  const std::uint64_t ready =
      (wait == 0 ? match.offset + match.length : match.offset + wait) - firstOffset_;
  return firstOffset_ + (ready + batchBytes_ - 1) / batchBytes_ * batchBytes_;
}

bool HyperscanEngine::feedChunks(const std::uint8_t* chunks, std::size_t count) {
  found_.clear();
  keep(chunks, count * kChunkSize);
  return search(false);
}

bool HyperscanEngine::feedLast(const std::uint8_t* chunk, std::size_t length) {
  found_.clear();
  keep(chunk, std::min<std::size_t>(length, kChunkSize));
  return search(true);
}

int HyperscanEngine::onEnd(unsigned id, unsigned long long, unsigned long long to, unsigned,
                           void* context) {
  auto& engine = *static_cast<HyperscanEngine*>(context);
  const Sought& s = engine.database_->sought()[id];
  const std::uint64_t end = engine.firstOffset_ + to;
  if (s.everyPlace) {
    engine.found_.push_back({end - s.width, s.width, s.pattern, s.form});
    return 0;
  }
  Track& t = engine.tracks_[id];
  if (end <= t.from || (!t.ends.empty() && t.ends.back() >= end)) return 0;
  t.ends.push_back(end);
  // The first end of a track looks at once; the later ones wait for the look it
  // set, which takes in every end come by then.
  if (!t.listed) {
    t.listed = true;
    engine.waiting_.push_back(id);
    engine.nextSettle_ = 0;
  }
  return 0;
}

bool HyperscanEngine::search(bool last) {
  if (stream_ == nullptr) return false;
  // onEnd never stops a scan: a scan that fails is the library's own fault, and the
  // matches after it would be lost without a word.
  if (fed_ > searched_) {
    const hs_error_t scanned = searchLibrary().scanStream(
        stream_, reinterpret_cast<const char*>(keptAt(searched_)),
        static_cast<unsigned>(fed_ - searched_), 0, scratch_, onEnd, this);
    searched_ = fed_;
    if (scanned != HS_SUCCESS) {
      (void)searchLibrary().closeStream(stream_, scratch_, nullptr, nullptr);
      stream_ = nullptr;
      throw SearchFailure(scanned);
    }
  }
  if (last) {
    const hs_error_t closed = searchLibrary().closeStream(stream_, scratch_, onEnd, this);
    stream_ = nullptr;
    if (closed != HS_SUCCESS) throw SearchFailure(closed);
  }
  if (!waiting_.empty() && (last || searched_ >= nextSettle_)) [[unlikely]] {
    nextSettle_ = UINT64_MAX;
    for (const std::size_t i : waiting_) settle(i, last);
    std::erase_if(waiting_, [this](std::size_t i) {
      tracks_[i].listed = !tracks_[i].ends.empty();
      return !tracks_[i].listed;
    });
  }
  if (found_.size() > 1) std::sort(found_.begin(), found_.end());
  return !found_.empty();
}

void HyperscanEngine::reverseKept(std::uint64_t from, std::uint64_t to) {
  // Eight bytes at a time, each word's bytes swapped.
  const std::size_t count = to - from;
  const std::uint8_t* bytes = keptAt(from);
  std::uint8_t* out = backwards_.data();
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + count - i - 8, 8);
    word = __builtin_bswap64(word);
    std::memcpy(out + i, &word, 8);
  }
  for (; i < count; ++i) out[i] = bytes[count - 1 - i];
  backwardsEnd_ = to;
}

std::uint64_t HyperscanEngine::leftmostStart(const hs_database* leftmost, std::uint64_t from,
                                             std::uint64_t to) {
  reverseKept(from, to);
  unsigned long long farthest = 0;
  (void)searchLibrary().scan(leftmost, reinterpret_cast<const char*>(backwards_.data()),
                             static_cast<unsigned>(to - from), 0, scratch_, onFarthest, &farthest);
  return to - farthest;
}

std::uint64_t HyperscanEngine::looksAt(std::size_t sought, std::uint64_t from, std::uint64_t to) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  Look look{&spans};
  spans_.clear();
  if (to <= from) return to;
  bool narrowed = false;
  // No match in these bytes starts before the leftmost one: the look begins there,
  // and finds the same starts in fewer bytes.
  if (const hs_database* leftmost = database_->leftmost(sought)) {
    from = leftmostStart(leftmost, from, to);
    if (from >= to) return to;
    narrowed = true;
  }
  if (database_->sought()[sought].anchored) {
    // Each place from `from` on in turn, until every end has its leftmost start.
    const std::vector<std::uint64_t>& ends = tracks_[sought].ends;
    std::vector<std::uint64_t> open;
    for (const std::uint64_t end : ends) {
      if (end > from && end <= to) open.push_back(end);
    }
    std::vector<std::uint64_t> startOf(open.size(), UINT64_MAX);
    std::size_t left = open.size();
    // An expression reads the bytes around each place as they stand: what follows
    // an end, and the byte before the place.
    const hs_database* after = database_->startsAfter(sought);
    const std::uint64_t stop = after != nullptr ? to : open.back();
    for (std::uint64_t x = from; x < to && left > 0; ++x) {
      if (x >= open.back()) break;
      spans.clear();
      const std::uint64_t base = withContext(after, x) ? x - 1 : x;
      (void)searchLibrary().scan(base < x ? after : database_->starts(sought),
                                 reinterpret_cast<const char*>(keptAt(base)),
                                 static_cast<unsigned>(stop - base), 0, scratch_, onSpan, &look);
      for (const auto& span : spans) {
        const auto at = std::lower_bound(open.begin(), open.end(), base + span.second);
        if (at == open.end() || *at != base + span.second) continue;
        std::uint64_t& start = startOf[static_cast<std::size_t>(at - open.begin())];
        if (start == UINT64_MAX) {
          start = x;
          --left;
        }
      }
    }
    for (std::size_t k = 0; k < open.size(); ++k) {
      if (startOf[k] != UINT64_MAX) spans_.push_back({startOf[k], open[k]});
    }
    return to;
  }
  if (database_->sought()[sought].backwards) {
    // Each end the stream reported, read backwards to `from`: the longest
    // match of the reversed expression gives the leftmost start.
    for (const std::uint64_t end : tracks_[sought].ends) {
      if (end <= from || end > to) continue;
      reverseKept(from, end);
      spans.clear();
      (void)searchLibrary().scan(database_->starts(sought),
                                 reinterpret_cast<const char*>(backwards_.data()),
                                 static_cast<unsigned>(end - from), 0, scratch_, onSpan, &look);
      if (!spans.empty()) spans_.push_back({end - spans.back().second, end});
    }
    return to;
  }
  // A match from the leftmost start that is no longer than the longest reported
  // is the best: then no end past its reach need be looked at yet.
  const std::uint64_t width = database_->sought()[sought].width;
  std::uint64_t reach = to;
  if (narrowed && to - from > width) {
    (void)searchLibrary().scan(database_->starts(sought),
                               reinterpret_cast<const char*>(keptAt(from)),
                               static_cast<unsigned>(width), 0, scratch_, onSpan, &look);
    const bool whole =
        std::any_of(spans.begin(), spans.end(), [](const auto& span) { return span.first == 0; });
    if (whole) reach = from + width;
    if (!whole) spans.clear();
  }
  // The byte before the look, where the expression reads it, is read as context:
  // each start found then lies one past the byte matched for it.
  std::uint64_t base = from, lead = 0;
  if (reach == to) {
    const hs_database* after = database_->startsAfter(sought);
    if (withContext(after, from)) base = from - 1, lead = 1;
    (void)searchLibrary().scan(lead != 0 ? after : database_->starts(sought),
                               reinterpret_cast<const char*>(keptAt(base)),
                               static_cast<unsigned>(to - base), 0, scratch_, onSpan, &look);
  }
  for (const auto& [start, end] : spans) spans_.push_back({base + start + lead, base + end});
  std::sort(spans_.begin(), spans_.end(),
            [](const Span& a, const Span& b) { return a.end < b.end; });
  return reach;
}

bool HyperscanEngine::quickBest(std::size_t i, std::uint64_t from, Span& best) {
  const hs_database* fromStart = database_->fromStart(i);
  if (fromStart == nullptr) return false;
  const Track& t = tracks_[i];
  const Sought& s = database_->sought()[i];
  // A match that ends past the first end by more than the longest match starts
  // after that end: the leftmost start up to it, where there is one, is that of
  // all the bytes.
  const std::uint64_t first = t.ends.front(), last = t.ends.back();
  std::uint64_t start =
      leftmostStart(database_->leftmost(i), from, std::min(last, first + s.width));
  if (start > first) start = leftmostStart(database_->leftmost(i), from, last);
  if (start >= last) return false;
  // Every end of a match from that start, up to the longest reported.
  startEnds_.clear();
  (void)searchLibrary().scan(fromStart, reinterpret_cast<const char*>(keptAt(start)),
                             static_cast<unsigned>(std::min<std::uint64_t>(last - start, s.width)),
                             0, scratch_, onEnds, &startEnds_);
  if (startEnds_.empty()) return false;
  // No match starts before it, but a cut one may: at an end that no match of
  // the longest reported reaches. Such an end is left to the whole look.
  if (s.cut) {
    const hs_database* toEnd = database_->toEnd(i);
    // The bytes from the start to the farthest end looked at, reversed.
    const std::uint64_t reach = std::min(last, start + s.width);
    if (backwardsEnd_ < reach) reverseKept(start, reach);
    for (const std::uint64_t e : t.ends) {
      if (e > start + s.width) break;
      if (e < t.from + s.width) continue;
      // An end before the leftmost start has no match of its own there.
      if (e <= start) return false;
      if (std::binary_search(startEnds_.begin(), startEnds_.end(), e - start)) continue;
      // Backwards from the end to the leftmost start.
      bool reached = false;
      if (toEnd != nullptr) {
        (void)searchLibrary().scan(
            toEnd, reinterpret_cast<const char*>(backwards_.data() + (backwardsEnd_ - e)),
            static_cast<unsigned>(e - start), 0, scratch_, onAny, &reached);
      }
      if (!reached) return false;
    }
  }
  best = {start, start + startEnds_.back()};
  return true;
}

// The expression's matches are its leftmost and then longest, none overlapping
// the one before. The leftmost start among the ends reported so far is settled
// once the stream is past it by the longest match: no later end can start before
// it, and every end of a match from it has been reported.
void HyperscanEngine::settle(std::size_t i, bool last) {
  Track& t = tracks_[i];
  const Sought& s = database_->sought()[i];
  const std::uint64_t width = s.width;
  const std::uint64_t end = searched_;
  std::vector<Span> candidates;
  for (;;) {
    std::erase_if(t.ends, [&t](std::uint64_t e) { return e <= t.from; });
    if (t.ends.empty()) return;
    const std::uint64_t first = t.ends.front();
    const std::uint64_t from = std::max(t.from, first - std::min(first, width));
    Span best;
    if (!quickBest(i, from, best)) {
      // The ends past what the look reached wait for the next. It reaches as far as
      // the stream did where what follows a match's end may decide it (an
      // expression that does not reverse may hold a boundary); else to the last end.
      const std::uint64_t reached =
          looksAt(i, from, database_->leftmost(i) != nullptr ? t.ends.back() : end);
      candidates.clear();
      const std::vector<Span> spans = spans_;
      std::size_t next = 0;  // into spans, by end
      for (const std::uint64_t e : t.ends) {
        if (e > reached) break;
        while (next < spans.size() && spans[next].end < e) ++next;
        // The ends the look found start no earlier than `from`; each end's own
        // earliest start is later still when the match would be too long.
        const std::uint64_t least = std::max(t.from, e - std::min(e, width));
        std::uint64_t start = UINT64_MAX;
        if (next < spans.size() && spans[next].end == e) {
          start = spans[next].start;
          if (start < least) {
            // An expression's look reads on past the end, which may decide it.
            looksAt(i, least, database_->startsAfter(i) != nullptr ? end : e);
            const auto at = std::lower_bound(
                spans_.begin(), spans_.end(), e,
                [](const Span& span, std::uint64_t value) { return span.end < value; });
            start = at != spans_.end() && at->end == e ? at->start : UINT64_MAX;
          }
        }
        // A match longer than the longest reported is cut to its last bytes.
        if (start == UINT64_MAX && s.cut && e >= t.from + width) start = e - width;
        if (start != UINT64_MAX) candidates.push_back({start, e});
      }
      if (candidates.empty()) {
        t.ends.clear();
        return;
      }
      best = candidates.front();
      for (const Span& c : candidates) {
        if (c.start < best.start || (c.start == best.start && c.end > best.end)) best = c;
      }
    }
    if (!last && end < best.start + s.wait) {
      nextSettle_ = std::min(nextSettle_, best.start + s.wait);
      return;
    }
    found_.push_back(
        {best.start, static_cast<std::uint32_t>(best.end - best.start), s.pattern, s.form});
    t.from = best.end;
  }
}

}  // namespace glimra::scan
