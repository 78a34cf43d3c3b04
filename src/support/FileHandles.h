// The file handle routines: the only code that reads the scanned file or writes
// the output file. Handles, counts and error values are 16-bit; every outcome is
// a result, never a stop.
#pragma once

#include <cstdint>
#include <string_view>

namespace glimra::support {

using Handle = std::int16_t;
using ErrorValue = std::int16_t;  // 0 success, -1 short transfer, else the system's error code

struct HandleResult {
  Handle handle = 0;
  ErrorValue error = 0;
};

struct TransferResult {
  std::uint16_t bytesMoved = 0;
  ErrorValue error = 0;
};

// Opens a NUL-ended name with the mode byte formed from access and sharing.
// Failure: handle 0 and the system's error code.
HandleResult openFile(std::string_view name, int access, int sharing);

// Creates the file, or empties an existing one, for reading and writing. The
// attribute 0 asks for an ordinary file, which Linux files always are.
HandleResult createFile(std::string_view name, int attribute);

// Failure: 0 bytes and the system's error code; -1 when fewer bytes than count moved.
TransferResult readFile(Handle handle, std::uint8_t* buffer, std::uint16_t count);
TransferResult writeFile(Handle handle, const std::uint8_t* buffer, std::uint16_t count);

void closeFile(Handle handle);

// Cuts the file back to length bytes, the file pointer left at its end; 0 or the
// system's error code.
ErrorValue truncateFile(Handle handle, std::uint64_t length);

// The open mode byte: sharing AND 7 in bits 4 to 6, access AND 3 in bits 0 and 1.
constexpr std::uint8_t openModeByte(int access, int sharing) {
  return static_cast<std::uint8_t>(((sharing & 7) << 4) | (access & 3));
}

}  // namespace glimra::support
