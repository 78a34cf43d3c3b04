// File handle routines over the platform's file seam.
#include "support/FileHandles.h"

#include <cerrno>

namespace glimra::support {
namespace {

// The result is positive for every input, so callers that test for error > 0 see a failure: 0, -1
// and 40000 all become EIO.
ErrorValue errorValue(int systemError) {
  // Every system error code fits; one that did not would still read as a failure.
  return static_cast<ErrorValue>(systemError > 0 && systemError <= 32767 ? systemError : EIO);
}

HandleResult handleFrom(platform::FileSystem& files, const platform::Opened& opened) {
  if (opened.descriptor < 0) return {0, errorValue(opened.error)};
  if (opened.descriptor > 32767) {
    // Never used: its close loses nothing, and the refusal is the failure.
    (void)files.close(opened.descriptor);
    return {0, errorValue(EMFILE)};
  }
  return {static_cast<Handle>(opened.descriptor), 0};
}

}  // namespace

TransferResult unfinishedTransfer(const platform::Transfer& t) {
  if (t.error == platform::kNothingYet) return {static_cast<std::uint16_t>(t.moved), kNothingYet};
  return {static_cast<std::uint16_t>(t.moved), errorValue(t.error)};
}

HandleResult openFile(platform::FileSystem& files, std::string_view name, int access, int sharing) {
  constexpr std::uint8_t kAccessBits = 3;  // bits 0 and 1; the sharing bits have no counterpart
  return handleFrom(files, files.openMapped(name, openModeByte(access, sharing) & kAccessBits));
}

HandleResult openStandardInput(platform::FileSystem& files) {
  return handleFrom(files, files.openStandardInput());
}

HandleResult createFile(platform::FileSystem& files, std::string_view name,
                        [[maybe_unused]] int attribute) {
  return handleFrom(files, files.createMapped(name));
}

HandleResult createNamedFile(platform::FileSystem& files, std::string_view path) {
  return handleFrom(files, files.createNamed(path));
}

HandleResult openStandardOutput(platform::FileSystem& files) {
  return handleFrom(files, files.openStandardOutput());
}

ErrorValue closeFile(platform::FileSystem& files, Handle handle) {
  const int error = files.close(handle);
  // Success is told apart first, since errorValue would turn 0 into EIO.
  return error == 0 ? ErrorValue{0} : errorValue(error);
}

// ESPIPE must come through unchanged: Scanner::skipTo then reads and drops the bytes instead.
ErrorValue skipFile(platform::FileSystem& files, Handle handle, std::uint64_t count) {
  const int error = files.skip(handle, count);
  return error == 0 ? ErrorValue{0} : errorValue(error);
}

ErrorValue seekFile(platform::FileSystem& files, Handle handle, std::uint64_t offset) {
  if (const int error = files.rewind(handle); error != 0) return errorValue(error);
  return skipFile(files, handle, offset);
}

ErrorValue truncateFile(platform::FileSystem& files, Handle handle, std::uint64_t length) {
  const int error = files.truncate(handle, length);
  return error == 0 ? ErrorValue{0} : errorValue(error);
}

platform::WritePlace placeOfFile(platform::FileSystem& files, Handle handle) {
  platform::WritePlace place = files.placeOf(handle);
  if (place.error != 0) place.error = errorValue(place.error);
  return place;
}

}  // namespace glimra::support
