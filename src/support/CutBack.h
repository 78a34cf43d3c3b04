// Taking back the part of a write that failed part way, so that an output ends in
// whole writes (records, lines) wherever that can be done safely.
#pragma once

#include <cstdint>

#include "support/FileHandles.h"

namespace glimra::support {

// What of an output this run wrote: where its writes began, when it is a regular
// file whose place could be told as it was opened, and how much went in whole.
// A failed write's landed part is cut off only while it is this run's and still
// ends the file: never what was there before the run (a header, a log appended
// to), never after another writer added to the file, never on a pipe or a terminal.
class CutBack {
 public:
  // Looks at the output once it is open, before the run's first write.
  void begin(platform::FileSystem& files, Handle handle);
  // A write that went in whole.
  void kept(std::uint64_t bytes) { kept_ += bytes; }
  // Cuts off the `landed` bytes of a write that failed: 0, or the error of the look
  // or the cut. Where the output cannot be cut safely nothing is tried, and 0 given.
  [[nodiscard]] ErrorValue takeBack(platform::FileSystem& files, Handle handle,
                                    std::uint64_t landed) const;

 private:
  bool cuttable_ = false;
  bool appends_ = false;  // each write lands at the file's end, wherever that is
  std::uint64_t start_ = 0;
  std::uint64_t kept_ = 0;
};

}  // namespace glimra::support
