// What the scan asks of a search, whichever engine does it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "scan/Match.h"

namespace glimra::scan {

// How many chunks fed before the latest the feeder keeps where it fed them,
// unchanged: an engine may read them back there instead of copying them.
inline constexpr std::size_t kFedChunksKept = 8;

class MatchEngine {
 public:
  virtual ~MatchEngine() = default;
  // The next whole chunk of 80 bytes, in file order: true when matches are ready in found().
  // Its bytes stay where they are, unchanged, until kFedChunksKept more chunks are fed.
  virtual bool feed(const std::uint8_t* chunk) = 0;
  // The last chunk, length bytes of it (0 to 80): true when matches are ready; after it every
  // match is out.
  virtual bool feedLast(const std::uint8_t* chunk, std::size_t length) = 0;
  // The matches made ready by the latest feed, in Match order. They end in chunks fed so far,
  // not always in the latest one (an engine may report up to a few chunks late).
  virtual std::span<const Match> found() const = 0;
  // The longest match it can report, in bytes.
  virtual std::size_t longestMatch() const = 0;
  // No match that a later feed reports starts more than horizon() bytes before the end of the
  // latest chunk fed (the longest match plus any lateness).
  virtual std::size_t horizon() const = 0;

  // The most whole chunks one feedChunks may take. More than 1 only for an engine that knows,
  // for every match, at the end of which chunk feeding it a chunk at a time would have made
  // it ready (dueAt), and costs less fed many chunks at once: the scan may then feed it the
  // chunks a block holds before it shows them, and take each match when that chunk is shown.
  virtual std::size_t chunksAhead() const { return 1; }
  // count whole chunks (1 to chunksAhead()), one after the other in memory and in file order:
  // true when matches are ready in found(), those of all count chunks, in Match order.
  virtual bool feedChunks(const std::uint8_t* chunks, std::size_t count) {
    (void)count;
    return feed(chunks);
  }
  // Where chunksAhead() is more than 1: the file offset of the end of the chunk whose feed,
  // a chunk at a time, makes the match ready (at most that of the last whole chunk: else it
  // comes with feedLast).
  virtual std::uint64_t dueAt(const Match& match) const { return match.offset + match.length; }
};

}  // namespace glimra::scan
