// The output text file.
#include "scan/OutputFile.h"

#include <cstring>

#include "platform/FileSystem.h"

namespace glimra::scan {

control::Text deriveOutputName(const control::Text& fileName) {
  return fileName.substr(0, fileName.find('.')) + ".GL";
}

void OutputFile::prepare() {
  outputName.push_back('\0');
  record.fill(32);
}

void OutputFile::create(platform::FileSystem& fileSystem) {
  files = &fileSystem;
  const support::HandleResult created = support::createFile(*files, outputName, 0);
  outputHandle = created.handle;
  outputError = created.error;
  outputOpen = created.error == 0;
  bytesKept = 0;
  // A signal or the file size limit must not leave a record cut in two.
  if (outputOpen) platform::keepWritesWhole();
}

bool OutputFile::writeLine(const std::array<std::uint8_t, 80>& textLine, int nonBlanks) {
  std::memcpy(record.data(), textLine.data(), textLine.size());
  return writeRecord(nonBlanks);
}

bool OutputFile::writeRecord(int nonBlanks) {
  record[80] = 13;
  record[81] = 10;
  // nonBlanks is the length that removing every blank from the line leaves.
  if (nonBlanks == 0) return true;
  const support::TransferResult written = support::writeFile(
      *files, outputHandle, record.data(), static_cast<std::uint16_t>(kRecordSize));
  outputError = written.error;
  if (outputError != 0) {
    // A disk that fills inside a record may have taken part of it: give that back.
    support::truncateFile(*files, outputHandle, bytesKept);
    return false;
  }
  bytesKept += kRecordSize;
  return true;
}

void OutputFile::close() {
  if (!outputOpen) return;
  support::closeFile(*files, outputHandle);
  outputOpen = false;
}

}  // namespace glimra::scan
