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
  bytesKept_ = 0;
  if (open_) {
    // Standard output may already hold a header, or be a log appended to.
    const platform::WritePlace place = support::placeOfFile(files_, handle_);
    cuttable_ = place.error == 0 && place.regular;
    appends_ = place.appends;
    start_ = place.appends ? place.size : place.offset;
  }
  return error_;
}

bool OutputFile::failed(const support::TransferResult& written) {
  error_ = written.error;
  // A disk that fills, or a size limit reached, inside a record may have taken
  // part of it: give that back. A pipe or terminal keeps no partial record.
  if (cuttable_ && written.bytesMoved > 0) cutBackError_ = cutBack(written.bytesMoved);
  return false;
}

support::ErrorValue OutputFile::cutBack(std::uint16_t landed) {
  const platform::WritePlace now = support::placeOfFile(files_, handle_);
  if (now.error != 0) return static_cast<support::ErrorValue>(now.error);
  const std::uint64_t end = now.offset;
  // The landed bytes are this run's only while they still end the file, after its
  // whole records and not below where it began: a file another writer has added
  // to since (one shared with the shell, say) is left as it is.
  if (end < landed || now.size != end) return 0;
  const std::uint64_t recordsEnd = end - landed;
  if (recordsEnd < start_ || (!appends_ && recordsEnd != start_ + bytesKept_)) return 0;
  return support::truncateFile(files_, handle_, recordsEnd);
}

support::ErrorValue OutputFile::close() {
  if (!open_) return 0;
  open_ = false;
  return support::closeFile(files_, handle_);
}

}  // namespace glimra::scan
