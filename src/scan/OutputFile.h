// The output text file: the text lines that hold text, as 82-byte records.
#pragma once

#include <array>
#include <cstdint>

#include "control/Session.h"
#include "support/FileHandles.h"

namespace glimra::scan {

// The name up to its first ".", then ".GL".
control::Text deriveOutputName(const control::Text& fileName);

struct OutputFile {
  static constexpr std::size_t kRecordSize = 82;

  control::Text outputName;
  platform::FileSystem* files = nullptr;  // the one the file was created through
  support::Handle outputHandle = 0;
  bool outputOpen = false;
  support::ErrorValue outputError = 0;
  std::array<std::uint8_t, kRecordSize> record{};
  std::uint64_t bytesKept = 0;  // the whole records written so far

  // The NUL step: the name ends in NUL, the record is 82 blanks.
  void prepare();
  void create(platform::FileSystem& fileSystem);
  // One record for a text line that holds anything but blanks; false when the write
  // failed, the file then cut back to the whole records before it.
  bool writeLine(const std::array<std::uint8_t, 80>& textLine, int nonBlanks);
  // The same for the text line already put in the record's first 80 bytes.
  bool writeRecord(int nonBlanks);
  void close();
};

}  // namespace glimra::scan
