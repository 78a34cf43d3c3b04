// File handle routines over the platform's file seam.
#include "support/FileHandles.h"

#include <cerrno>

#include "platform/FileSystem.h"

namespace glimra::support {
namespace {

ErrorValue errorValue(int systemError) {
  // Every system error code fits; one that did not would still read as a failure.
  return static_cast<ErrorValue>(systemError > 0 && systemError <= 32767 ? systemError : EIO);
}

HandleResult handleFrom(const platform::OpenResult& opened) {
  if (opened.descriptor < 0) return {0, errorValue(opened.error)};
  if (opened.descriptor > 32767) {
    platform::closeDescriptor(opened.descriptor);
    return {0, errorValue(EMFILE)};
  }
  return {static_cast<Handle>(opened.descriptor), 0};
}

TransferResult transferFrom(const platform::TransferResult& t, std::uint16_t count) {
  if (t.error != 0) return {0, errorValue(t.error)};
  const auto moved = static_cast<std::uint16_t>(t.moved);
  return {moved, static_cast<ErrorValue>(moved == count ? 0 : -1)};
}

}  // namespace

HandleResult openFile(std::string_view name, int access, int sharing) {
  // Sharing modes have no counterpart on Linux; the access bits choose the open.
  const std::uint8_t mode = openModeByte(access, sharing);
  return handleFrom(platform::openMapped(name, mode & 3));
}

HandleResult createFile(std::string_view name, int /*attribute*/) {
  return handleFrom(platform::createMapped(name));
}

TransferResult readFile(Handle handle, std::uint8_t* buffer, std::uint16_t count) {
  return transferFrom(platform::readDescriptor(handle, buffer, count), count);
}

TransferResult writeFile(Handle handle, const std::uint8_t* buffer, std::uint16_t count) {
  return transferFrom(platform::writeDescriptor(handle, buffer, count), count);
}

void closeFile(Handle handle) { platform::closeDescriptor(handle); }

ErrorValue truncateFile(Handle handle, std::uint64_t length) {
  const int error = platform::truncateDescriptor(handle, length);
  return error == 0 ? ErrorValue{0} : errorValue(error);
}

}  // namespace glimra::support
