// What may be opened in this run, and what the run must know of its files to tell:
// the files being read, the program's standard input, the terminal the keys come
// from. It decides on statuses as the system reports them and makes no call itself.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/files/FileResults.h"

namespace glimra::platform {

// The terminal the keys come from, as the file system found it.
struct KeyTerminal {
  bool known = false;  // the keys come from a terminal, of that device number
  int error = 0;       // the terminal could not be looked at
  std::uint64_t device = 0;
  bool controls = false;  // it is the process's controlling terminal
};

class OpenPolicy {
 public:
  // standardInput: the program's standard input, its descriptor and the look at
  // it; keysFromStandardInput: the keys are read from it.
  OpenPolicy(int standardInput, StatusResult standardInputStatus, bool keysFromStandardInput,
             KeyTerminal keyTerminal)
      : standardInput_(standardInput),
        standardInputStatus_(standardInputStatus),
        keysFromStandardInput_(keysFromStandardInput),
        keyTerminal_(keyTerminal) {}

  // The error that refuses a file just opened (access 0 read, 1 write, 2 both),
  // else 0: the terminal the keys come from, or /dev/tty standing for it (keys
  // and data would race for it, and Esc could not stop the scan); standard input's
  // file under a name not found to be its name while the keys come from it.
  int inputRefusal(const FileStatus& file, int access) const;
  // A file opened and not refused: one read is noted, so that no create empties it.
  void opened(int descriptor, const FileStatus& file, int access);
  void closed(int descriptor);

  // The error that refuses an existing file as the output, looked at by its name
  // or once opened, else 0: anything but a regular file of user's that the name
  // itself denotes with no other link.
  int outputRefusal(const FileStatus& file, std::uint32_t user) const;
  // Whether a file is open for reading, so that it may not be the output.
  bool beingRead(const FileStatus& file) const;

  // Whether the descriptor is a regular file opened for reading.
  bool regularInput(int descriptor) const;
  // Whose hang-up tells that the writers of what descriptor reads are gone:
  // standard input's FIFO opened anew may have been opened after its writer had
  // gone, and then never reports the hang-up; standard input itself, which waited
  // for that writer, does.
  int hangUpOf(int descriptor) const {
    return descriptor == standardInputAgain_ ? standardInput_ : descriptor;
  }

  int standardInput() const { return standardInput_; }
  const StatusResult& standardInputStatus() const { return standardInputStatus_; }
  // Standard input is the file to scan: found under a name, or asked for as "-".
  void standardInputIsData() { standardInputIsData_ = true; }

 private:
  struct OpenInput {
    int descriptor;
    std::uint64_t device;
    std::uint64_t inode;
  };
  std::vector<OpenInput> openInputs_;  // regular files open for reading
  int standardInput_;
  StatusResult standardInputStatus_;
  bool keysFromStandardInput_;
  KeyTerminal keyTerminal_;
  int standardInputAgain_ = -1;       // standard input's FIFO or pipe opened for the scan
  bool standardInputIsData_ = false;  // found to be the file to scan
};

}  // namespace glimra::platform
