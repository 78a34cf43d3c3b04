// The output text file.
#include "scan/OutputFile.h"

#include "control/CommandLine.h"
#include "platform/files/NameFolding.h"

namespace glimra::scan {

namespace {
// An output named with -o is shown whole up to kOutputShownWhole characters,
// and beyond that as "... " and its last kOutputShownTail, so that every
// message about it fits its row.
constexpr std::size_t kOutputShownWhole = 50;
constexpr std::size_t kOutputShownTail = 46;
}  // namespace

control::Text deriveOutputName(const control::Text& fileName) {
  // The dots of the directories and a leading dot are no extension: the output
  // stands beside its input, named after the file.
  const std::size_t nameAt = fileName.rfind('\\') + 1;  // 0 without a directory
  return fileName.substr(0, fileName.find('.', nameAt + 1)) + ".GL";
}

control::Text shownOutputName(std::string_view typedPath) {
  if (control::namesStandardOutput(typedPath)) return "STDOUT";
  std::string path(typedPath);
  for (char& c : path) c = c == '/' ? '\\' : c;
  control::Text shown = platform::foldedName(path);
  if (shown.size() > kOutputShownWhole) {
    shown = "... " + shown.substr(shown.size() - kOutputShownTail);
  }
  return shown;
}

support::ErrorValue OutputFile::create() {
  const support::HandleResult created =
      path_.empty() ? support::createFile(files_, name_.forSystem, support::kOrdinaryFile)
      : control::namesStandardOutput(path_) ? support::openStandardOutput(files_)
                                            : support::createNamedFile(files_, path_);
  handle_ = created.handle;
  error_ = created.error;
  open_ = created.error == 0;
  created_ = open_;
  if (open_) cutBack_.begin(files_, handle_);
  return error_;
}

bool OutputFile::failed(const support::TransferResult& written) {
  error_ = written.error;
  // A disk that fills, or a size limit reached, inside a record may have taken
  // part of it: give that back. A pipe or terminal keeps no partial record.
  cutBackError_ = cutBack_.takeBack(files_, handle_, written.bytesMoved);
  return false;
}

support::ErrorValue OutputFile::close() {
  if (!open_) return 0;
  open_ = false;
  return support::closeFile(files_, handle_);
}

}  // namespace glimra::scan
