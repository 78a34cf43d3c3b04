// The list mode's lines on standard output.
#include "scan/ListOutput.h"

namespace glimra::scan {

bool ListOutput::put(std::string_view lines) {
  if (error_ != 0) return false;
  const platform::Transfer put = files_.write(descriptor_, lines.data(), lines.size());
  error_ = platform::writeError(put, lines.size());
  if (error_ == 0) {
    cutBack_.kept(lines.size());
    return true;
  }
  // The lines went in whole before this write: a file is cut back to them. The
  // write's error is the one reported; a cut back that fails leaves no worse.
  (void)cutBack_.takeBack(files_, handle(), put.moved);
  return false;
}

bool ListOutput::readerThere() {
  if (error_ == 0) error_ = files_.writeEnded(descriptor_);
  return error_ == 0;
}

}  // namespace glimra::scan
