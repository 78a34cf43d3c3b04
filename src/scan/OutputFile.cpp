// The output text file.
#include "scan/OutputFile.h"

namespace glimra::scan {

control::Text deriveOutputName(const control::Text& fileName) {
  // The dots of the directories and a leading dot are no extension: the output
  // stands beside its input, named after the file.
  const std::size_t nameAt = fileName.rfind('\\') + 1;  // 0 without a directory
  return fileName.substr(0, fileName.find('.', nameAt + 1)) + ".GL";
}

support::ErrorValue OutputFile::create() {
  const support::HandleResult created =
      support::createFile(files_, name_.forSystem, support::kOrdinaryFile);
  handle_ = created.handle;
  error_ = created.error;
  open_ = created.error == 0;
  bytesKept_ = 0;
  return error_;
}

bool OutputFile::failed(support::ErrorValue error) {
  error_ = error;
  // A disk that fills inside a record may have taken part of it: give that back.
  cutBackError_ = support::truncateFile(files_, handle_, bytesKept_);
  return false;
}

support::ErrorValue OutputFile::close() {
  if (!open_) return 0;
  open_ = false;
  return support::closeFile(files_, handle_);
}

}  // namespace glimra::scan
