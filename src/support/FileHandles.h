// The file handle routines: the only code that reads the scanned file or writes
// the output file. Handles, counts and error values are 16-bit; every outcome is
// a result, never a stop. Each routine goes through the file system it is given.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files/FileSystem.h"

namespace glimra::support {

using Handle = std::int16_t;
// 0 success, kShortTransfer, kNothingYet, else the system's error code.
using ErrorValue = std::int16_t;

// Fewer bytes moved than asked: the end of the file for a read, a full disk for
// a write.
inline constexpr ErrorValue kShortTransfer = -1;

// A read from a pipe or device that has nothing yet: bytesMoved counts the bytes
// already moved, and the caller waits for data and reads the rest.
using platform::kNothingYet;

// What the callers ask of openFile and createFile: reading only, in the
// compatibility sharing mode, and an ordinary file. Linux has no sharing modes
// and no attributes for an ordinary file, so only the access reaches the system.
inline constexpr int kReadOnly = 0;
inline constexpr int kCompatibilityMode = 0;
inline constexpr int kOrdinaryFile = 0;

struct [[nodiscard]] HandleResult {
  Handle handle = 0;
  ErrorValue error = 0;
};

struct [[nodiscard]] TransferResult {
  std::uint16_t bytesMoved = 0;
  ErrorValue error = 0;
};

// Opens a NUL-ended name with the mode byte formed from access and sharing, of
// which the access bits choose the open. Failure: handle 0 and the system's
// error code.
HandleResult openFile(platform::FileSystem& files, std::string_view name, int access, int sharing);

// Opens the program's standard input for reading, as openFile opens a name.
HandleResult openStandardInput(platform::FileSystem& files);

// Creates the file, or empties an existing one, for reading and writing, as an
// ordinary file: the one attribute there is (kOrdinaryFile).
HandleResult createFile(platform::FileSystem& files, std::string_view name, int attribute);

// The same for a path in the system's form, used as it is.
HandleResult createNamedFile(platform::FileSystem& files, std::string_view path);

// A copy of standard output to write the records to.
HandleResult openStandardOutput(platform::FileSystem& files);

// The result of a transfer that failed or has nothing yet (t.error not 0).
TransferResult unfinishedTransfer(const platform::Transfer& t);

// Failure: the bytes moved before it (a write's that reached the file; a read's
// are 0) and the system's error code; kShortTransfer when fewer bytes than count moved;
// kNothingYet (reads only) when the rest has yet to come. Inline: the scan makes
// one of each for every chunk.
inline TransferResult transferResult(const platform::Transfer& t, std::uint16_t count) {
  if (t.error != 0) [[unlikely]]
    return unfinishedTransfer(t);
  const auto moved = static_cast<std::uint16_t>(t.moved);
  return {moved, moved == count ? ErrorValue{0} : kShortTransfer};
}
inline TransferResult readFile(platform::FileSystem& files, Handle handle, std::uint8_t* buffer,
                               std::uint16_t count) {
  return transferResult(files.read(handle, buffer, count), count);
}
inline TransferResult writeFile(platform::FileSystem& files, Handle handle,
                                const std::uint8_t* buffer, std::uint16_t count) {
  return transferResult(files.write(handle, buffer, count), count);
}

// Closes the handle: 0, or the system's error code of a close that failed (the
// handle is closed either way).
[[nodiscard]] ErrorValue closeFile(platform::FileSystem& files, Handle handle);

// Moves the file pointer count bytes on; 0 or the system's error code (ESPIPE
// for a file that cannot seek).
[[nodiscard]] ErrorValue skipFile(platform::FileSystem& files, Handle handle, std::uint64_t count);

// Moves the file pointer to offset from the start, or to the end of a file that
// holds fewer bytes; 0 or the system's error code (ESPIPE for a file that cannot
// seek, whose pointer stays where it was).
[[nodiscard]] ErrorValue seekFile(platform::FileSystem& files, Handle handle, std::uint64_t offset);

// Cuts the file back to length bytes, the file pointer left at its end; 0 or the
// system's error code.
[[nodiscard]] ErrorValue truncateFile(platform::FileSystem& files, Handle handle,
                                      std::uint64_t length);

// Where the writes to the file land now, its error (when it has one) an error value.
platform::WritePlace placeOfFile(platform::FileSystem& files, Handle handle);

// The open mode byte: sharing AND 7 in bits 4 to 6, access AND 3 in bits 0 and 1.
constexpr std::uint8_t openModeByte(int access, int sharing) {
  return static_cast<std::uint8_t>(((sharing & 7) << 4) | (access & 3));
}

}  // namespace glimra::support
