// The one seam between the program and the Linux file system: names in the
// program's form mapped onto it, and each file call with its failure as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace glimra::platform {

// Maps a name in the program's form ("\" between directories, any case, maybe
// ended by a NUL) onto the file system: "\" becomes "/", and each component
// that does not exist exactly takes the first (in byte order) name of its
// directory that matches it case-insensitively. Components left unmatched stay
// as given.
std::string mapName(std::string_view name);

// A descriptor, or -1 and the system's error code.
struct OpenResult {
  int descriptor = -1;
  int error = 0;
};

// Opens a mapped name; access 0 read, 1 write, 2 both. A directory fails with EISDIR.
OpenResult openMapped(std::string_view name, int access);

// Creates a mapped name for reading and writing, or empties the existing file
// that matches it case-insensitively.
OpenResult createMapped(std::string_view name);

// Bytes moved, and 0 or the system's error code. Reads until count bytes, the
// end of the file, or an error; writes until all bytes or an error.
struct TransferResult {
  std::size_t moved = 0;
  int error = 0;
};
TransferResult readDescriptor(int descriptor, void* buffer, std::size_t count);
TransferResult writeDescriptor(int descriptor, const void* buffer, std::size_t count);
void closeDescriptor(int descriptor);

// The length of a file by name: opened for reading, measured, closed again.
struct LengthResult {
  std::uint64_t length = 0;
  int error = 0;
};
LengthResult probeLength(std::string_view name);

// Writes a line on standard error, every byte that is not printable ASCII shown
// as its glyph so that no control byte reaches the terminal.
void reportToStandardError(std::string_view line);

}  // namespace glimra::platform
