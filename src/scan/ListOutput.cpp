// The list mode's lines on standard output.
#include "scan/ListOutput.h"

namespace glimra::scan {

bool ListOutput::put(std::string_view lines) {
  if (error_ != 0) return false;
  const platform::Transfer put = files_.write(descriptor_, lines.data(), lines.size());
  error_ = platform::writeError(put, lines.size());
  if (error_ == 0) return true;
  // The lines went in whole before this write: a file is cut back to them.
  if (put.moved > 0) {
    const platform::StatusResult looked = files_.statusOf(descriptor_);
    if (looked.error == 0 && looked.status.type == platform::FileStatus::Type::regular &&
        looked.status.size >= put.moved) {
      // The write's error is the one reported; a cut back that fails leaves no worse.
      (void)files_.truncate(descriptor_, looked.status.size - put.moved);
    }
  }
  return false;
}

bool ListOutput::readerThere() {
  if (error_ == 0) error_ = files_.writeEnded(descriptor_);
  return error_ == 0;
}

}  // namespace glimra::scan
