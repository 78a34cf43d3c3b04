// The one seam between the program and the Linux file system: names in the
// program's form mapped onto it, and each file call with its failure as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace glimra::platform {

// Maps a name in the program's form ("\" between directories, any case, maybe
// ended by a NUL) onto the file system: "\" becomes "/", and each component
// that does not exist exactly takes the first (in byte order) name of its
// directory that matches it case-insensitively. Components left unmatched stay
// as given.
std::string mapName(std::string_view name);

// Whether a path as the shell gives it names an existing file system object.
bool pathExists(std::string_view path);

// A descriptor, or -1 and the system's error code.
struct OpenResult {
  int descriptor = -1;
  int error = 0;
};

// Opens a mapped name; access 0 read, 1 write, 2 both. A directory fails with EISDIR.
// Reading never waits in the open itself, so that a FIFO with no writer opens at once.
OpenResult openMapped(std::string_view name, int access);

// Creates a mapped name for reading and writing, or empties the existing file
// that matches it case-insensitively; a file open for reading is never emptied
// (it fails with EBUSY).
OpenResult createMapped(std::string_view name);

// Bytes moved, and 0 or the system's error code. Reads until count bytes, the
// end of the file, or an error; writes until all bytes or an error. A pipe or
// device with no data yet (a FIFO whose writer has not come yet too) is waited for
// through the read wait.
struct TransferResult {
  std::size_t moved = 0;
  int error = 0;
};
TransferResult readDescriptor(int descriptor, void* buffer, std::size_t count);
TransferResult writeDescriptor(int descriptor, const void* buffer, std::size_t count);
void closeDescriptor(int descriptor);

// Cuts a file back to length bytes and leaves the file pointer at its new end;
// 0 or the system's error code.
int truncateDescriptor(int descriptor, std::uint64_t length);

// How a read waits for a pipe or device that has nothing yet: called with the
// descriptor, it returns once the descriptor may be readable, or throws to give
// the read up. With none set, the read waits on the descriptor alone.
using ReadWait = std::function<void(int descriptor)>;
class ReadWaitScope {
 public:
  explicit ReadWaitScope(ReadWait wait);
  ~ReadWaitScope();
  ReadWaitScope(const ReadWaitScope&) = delete;
  ReadWaitScope& operator=(const ReadWaitScope&) = delete;
};

// Test only, never set by the program: called before each read readDescriptor
// makes, with the descriptor and the number of reads since it was set; gives 0
// to let the read go ahead, or the error code that the read then fails with.
using ReadFault = int (*)(int descriptor, std::uint64_t readNumber);
void setReadFault(ReadFault fault);

// The length of a file by name: opened for reading, measured, closed again.
struct LengthResult {
  std::uint64_t length = 0;
  int error = 0;
};
LengthResult probeLength(std::string_view name);

}  // namespace glimra::platform
