// The list mode's lines on standard output, written as soon as they are due,
// so that a reader sees each match once it is known; never half a line on a
// file that a failed write cut short.
#pragma once

#include <string_view>

#include "platform/files/FileSystem.h"
#include "scan/MatchSink.h"
#include "support/CutBack.h"

namespace glimra::scan {

class ListOutput final : public LineOutlet {
 public:
  explicit ListOutput(platform::FileSystem& files, int descriptor = 1)
      : files_(files), descriptor_(descriptor) {}

  // Looks at standard output before the first line: what it held is never cut.
  void begin() { cutBack_.begin(files_, handle()); }
  bool put(std::string_view lines) override;

  // Whether the reader is still there, looked at without writing: a reader
  // that left (a pipe closed, a terminal hung up) fails the output as a write
  // would.
  bool readerThere();

  // The system's error code of the write or look that failed, or 0.
  int error() const { return error_; }
  int descriptor() const { return descriptor_; }

 private:
  platform::FileSystem& files_;
  support::Handle handle() const { return static_cast<support::Handle>(descriptor_); }

  int descriptor_;
  int error_ = 0;
  support::CutBack cutBack_;  // the whole lines written, for a failed write
};

}  // namespace glimra::scan
