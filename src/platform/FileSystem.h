// The one seam between the program and the Linux file system: names in the
// program's form mapped onto it, and each file call with its failure as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace glimra::platform {

// Maps a name in the program's form ("\" between directories, any case, no
// blanks, maybe ended by a NUL) onto the file system: "\" becomes "/", and each
// component that does not exist exactly takes a name of its directory that
// matches it once both have a to z upper-cased and blanks removed ("MYFILE.TXT"
// finds "My File.txt"). Of several, the one spelled as typed wins (see
// setTypedNames), then the one whose part before its first "." is spelled as
// typed, then the first in byte order. Components left unmatched stay as given.
std::string mapName(std::string_view name);

// The command-line arguments as typed, before upper-casing, from which mapName
// learns how the user spelled each name. Set once at start-up.
void setTypedNames(const std::vector<std::string_view>& arguments);

// Whether a path (in the system's form, symbolic links followed) names an existing
// object.
bool pathExists(std::string_view path);

// A descriptor, or -1 and the system's error code.
struct OpenResult {
  int descriptor = -1;
  int error = 0;
};

// Opens a mapped name; access 0 read, 1 write, 2 both. A directory fails with EISDIR,
// and the terminal the keys come from (see noteKeyTerminal) with EBUSY. Reading
// never waits in the open itself, so that a FIFO with no writer opens at once.
OpenResult openMapped(std::string_view name, int access);

// Notes the terminal the keys come from: the descriptor's, when it is a terminal.
// Called once at start-up with standard input.
void noteKeyTerminal(int descriptor);

// Opens the output for reading and writing: a new file, made where nothing has
// the name (mode 0666 less the umask), or the existing file that matches it
// case-insensitively, emptied and with its mode kept. An existing one is taken
// only when it is a regular file that the name itself denotes with no other
// link, and not a file open for reading. Everything else is refused and left as
// it was, never opened: a symbolic link, live or dangling (ELOOP), a directory
// (EISDIR), a FIFO, socket or device (EPERM), a file of several links (EMLINK),
// a file being read (EBUSY).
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

// Lets an ending signal (interrupt, terminate, hang-up, quit) that comes during a
// write take effect only once the write is whole, and makes a write past the file
// size limit fail instead of ending the process. Dispositions already set (a
// terminal's handlers, an ignored signal) are kept.
void keepWritesWhole();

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

// Writes a line on standard error, every byte that is not printable ASCII shown
// as its glyph so that no control byte reaches the terminal.
void reportToStandardError(std::string_view line);

}  // namespace glimra::platform
