// The output text file: the text lines that hold text, as 82-byte records.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "control/FileName.h"
#include "control/Text.h"
#include "scan/LineRoutine.h"
#include "support/CutBack.h"
#include "support/FileHandles.h"

namespace glimra::scan {

// The name up to the first "." of its last component that is not that
// component's first character, then ".GL": beside the input, in its directory.
control::Text deriveOutputName(const control::Text& fileName);

// How the screen shows an output named with -o: in the program's form ("/"
// turned to "\", folded as a typed name is), its last 46 characters after "... "
// when it has more than 50, so that every message about it fits its row;
// standard output ("-") as STDOUT.
control::Text shownOutputName(std::string_view typedPath);

// The file is written one record at a time, straight from the text line, and
// always holds whole records.
class OutputFile {
 public:
  // A record: the chunk's text line, then CR and LF.
  static constexpr std::size_t kLineSize = kChunkSize;
  static constexpr std::size_t kRecordSize = kLineSize + 2;

  explicit OutputFile(platform::FileSystem& files) : files_(files) {
    record_[kLineSize] = '\r';
    record_[kLineSize + 1] = '\n';
  }

  // The name from the input's plain form.
  void name(const control::Text& fileName) { name_.plain = deriveOutputName(fileName); }
  // The name is handed to the system from here on, as the input's is.
  void handOver() { name_.handOver(); }
  const control::FileName& name() const { return name_; }
  // The output the user named (-o), as typed: a path used as it is, or "-" for
  // standard output.
  void nameGiven(std::string_view typedPath) {
    name_.plain = shownOutputName(typedPath);
    path_ = std::string(typedPath);
  }

  // Creates the file, or empties the existing one; 0 or the error value.
  support::ErrorValue create();
  // A create succeeded, whether or not the file was closed since.
  bool created() const { return created_; }

  // One record for a text line that holds anything but blanks. False when the
  // write failed, the part of the record that reached the file then taken back
  // where that can be done safely.
  bool write(const TextLine& line) {
    if (line.nonBlanks == 0) return true;
    static_assert(sizeof(line.characters) == kLineSize);
    std::memcpy(record_.data(), line.characters.data(), kLineSize);
    const support::TransferResult written = support::writeFile(
        files_, handle_, record_.data(), static_cast<std::uint16_t>(kRecordSize));
    if (written.error != 0) [[unlikely]]
      return failed(written);
    cutBack_.kept(kRecordSize);
    return true;
  }

  // The error value of the last create or write: 0, -1 for a short write, or
  // the system's error code.
  support::ErrorValue error() const { return error_; }

  // The system's error code of a cut back after a failed write that failed too,
  // so that the file may end in part of a record; else 0. An output that cannot
  // be cut back (a pipe, a terminal, a file whose offset is not known) is never
  // tried, and gives 0.
  support::ErrorValue cutBackError() const { return cutBackError_; }

  // Closes the file once it was created: 0, or the system's error code of a close
  // that failed, when what was written may not all have reached the file.
  support::ErrorValue close();

 private:
  // A write that failed: its error kept, and the part of its record that landed
  // taken back.
  bool failed(const support::TransferResult& written);

  platform::FileSystem& files_;
  support::Handle handle_ = 0;
  bool open_ = false;
  bool created_ = false;
  support::ErrorValue error_ = 0;
  support::ErrorValue cutBackError_ = 0;
  support::CutBack cutBack_;  // this run's whole records, for a failed write
  std::array<std::uint8_t, kRecordSize> record_{};
  control::FileName name_;
  std::string path_;  // the path given, else empty
};

}  // namespace glimra::scan
