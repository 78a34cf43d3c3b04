// The one seam between the program and the Linux file system: names in the
// program's form mapped onto it, and each file call with its failure as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FileResults.h"
#include "platform/files/OpenPolicy.h"
#include "platform/files/TypedNames.h"

namespace glimra::platform {

// The file system as the program sees it, one for the process: each call to the
// system, with the names as typed to map names by and the run's open policy to
// refuse what may not be opened. Tests put faults in by overriding its operations.
class FileSystem {
 public:
  // typedArguments: the command-line arguments as typed, before upper-casing,
  // from which mapName learns how the user spelled each name. keyDescriptor: where
  // the keys come from; when it is a terminal, that terminal is never opened as a
  // file (-1: no keys are read from a descriptor). standardInput: the descriptor
  // that is the program's standard input, as it is now (closed, say).
  explicit FileSystem(const std::vector<std::string_view>& typedArguments = {},
                      int keyDescriptor = -1, int standardInput = 0);
  virtual ~FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // Maps a name in the program's form ("\" between directories, any case, no
  // blanks, maybe ended by a NUL) onto the file system: "\" becomes "/", and each
  // component that does not exist exactly takes a name of its directory that
  // matches it once both are folded as foldedName folds them ("MYFILE.TXT" finds
  // "My File.txt", 130 "T" 130 finds "été"). The entry spelled byte for byte as
  // typed comes first, even over one spelled as given; then one spelled as given;
  // of several others, the one whose part before its first "." is spelled as
  // typed, then the first in byte order. Components left unmatched stay as given,
  // but for the characters typed in UTF-8, which go back to UTF-8. A look that
  // fails for another reason than the name's absence (a directory that cannot be
  // read, too many open files, no memory) gives its error: no name is guessed then.
  virtual MappedName mapName(std::string_view name) const;

  // Opens a mapped name; access 0 read, 1 write, 2 both. A directory fails with
  // EISDIR, and the terminal the keys come from with EBUSY. Reading never waits in
  // the open itself, so that a FIFO with no writer opens at once. An open whose
  // file cannot be looked at fails with the look's error.
  virtual Opened openMapped(std::string_view name, int access);

  // Opens the output for reading and writing: a new file, made where nothing has
  // the name (mode 0666 less the umask), or the existing file that matches it as
  // mapName does, emptied and with its mode kept. An existing one is taken only
  // when it is a regular file that the name itself denotes with no other link,
  // owned by the effective user, and not a file open for reading. Everything else
  // is refused and left as it was, never opened: a symbolic link, live or
  // dangling (ELOOP), a directory (EISDIR), a FIFO, socket or device (EPERM), a
  // file of several links (EMLINK), another user's file (EACCES), a file being
  // read or the program's standard output or error (EBUSY); so is any whose look
  // fails (its error). From a successful
  // create on, the output's writes are kept whole: a signal that ends the process
  // waits for the write under way, and a write past the file size limit fails
  // (EFBIG) instead of ending it.
  virtual Opened createMapped(std::string_view name);

  // Opens a file at a path in the system's form, used as it is (no name is
  // matched), to be read once through, such as a file of patterns (a FIFO waits
  // for its writer): a directory fails with EISDIR.
  virtual Opened openNamed(std::string_view path);

  // Opens the output at a path in the system's form, used as it is (no name is
  // matched), with every check and refusal of createMapped.
  virtual Opened createNamed(std::string_view path);

  // A copy of standard output for the output's records, written on from where it
  // stands, its writes kept whole as createMapped keeps them: refused when it is a
  // terminal (ENOTTY), a file being read (EBUSY) or closed (EBADF), also when it
  // was closed as the program started and has been held open since.
  virtual Opened openStandardOutput();

  // Whether standard output is a terminal.
  bool standardOutputIsTerminal() const;

  // Whether a name in the program's form is the program's standard input under
  // another name (\DEV\STDIN, a link to it, the FIFO it reads): the same file. A
  // yes is kept: when the keys are read from standard input, only a name found so
  // (or "-") may open its file for reading, so that a name changed between this look
  // and the open never gives the keys' bytes to the scan.
  bool namesStandardInput(std::string_view name);

  // Opens the program's standard input for reading, as openMapped opens a name:
  // a pipe or FIFO anew, so that its reads never wait; anything else as a copy of
  // the descriptor, read on from where it stands. A closed standard input fails
  // with EBADF.
  virtual Opened openStandardInput();

  // Whether standard input, as it was at the start, is data a scan can read
  // without a name: a pipe, a FIFO or a regular file (not a terminal, another
  // device, a socket, or closed).
  bool standardInputHoldsData() const;

  // Whether standard input is a terminal.
  bool standardInputIsTerminal() const;

  // The length left to read on standard input: a regular file's from where it
  // stands, else 0 (a pipe's length is not known).
  virtual LengthResult probeStandardInput() const;

  // A regular file opened for reading gives one read a call, and a short one is
  // its end. Anything else (a pipe, FIFO, terminal or other device, where a short
  // read is not the end) is read until count bytes, the end, an error, or nothing
  // to read yet (kNothingYet). Writes go on until all bytes or an error. One
  // system call for the whole count nearly always.
  virtual Transfer read(int descriptor, void* buffer, std::size_t count);
  virtual Transfer write(int descriptor, const void* buffer, std::size_t count);
  // Whether what is written on descriptor still has a reader, looked at without
  // waiting: 0, or the error a write would meet now, with what the write would
  // raise: EPIPE and SIGPIPE for a pipe or socket whose reader closed it, EIO for
  // a terminal that hung up.
  [[nodiscard]] virtual int writeEnded(int descriptor);
  // 0, or the system's error code (a late write error, as NFS reports them): the
  // descriptor is closed either way.
  [[nodiscard]] virtual int close(int descriptor);

  // Moves the file pointer count bytes on from where it stands: 0, or the
  // system's error code; ESPIPE for a pipe, FIFO or terminal, which cannot seek.
  // A file read for the scan is left at its end by a skip to or past it.
  [[nodiscard]] virtual int skip(int descriptor, std::uint64_t count);

  // An unnamed file of the program's own, for reading and writing, that goes with
  // its descriptor: made in temporaryDirectory(), unnamed from the start where the
  // file system can (O_TMPFILE), else made under a fresh name that is removed at
  // once. Its writes past the file size limit fail (EFBIG).
  virtual Opened createTemporary();
  // $TMPDIR when it is an absolute path, else /tmp.
  std::string temporaryDirectory() const;

  // Moves the file pointer back to the start: 0 or the system's error code.
  [[nodiscard]] virtual int rewind(int descriptor);

  // Cuts a file back to length bytes and leaves the file pointer at its new end;
  // 0 or the system's error code.
  [[nodiscard]] virtual int truncate(int descriptor, std::uint64_t length);

  // Where the writes to an open file land now (see WritePlace); a regular file
  // whose offset cannot be told gives the error of the seek.
  virtual WritePlace placeOf(int descriptor) const;

  // The length of a file by name: opened for reading, measured, closed again. A
  // FIFO is not opened; its length is 0.
  virtual LengthResult probeLength(std::string_view name);

  // Whether a path (in the system's form, symbolic links followed) names an
  // existing object.
  virtual bool pathExists(std::string_view path) const;

  // The status of an open file, and of a path in the system's form with its last
  // symbolic link followed or not: every check on the files looks through these.
  virtual StatusResult statusOf(int descriptor) const;
  virtual StatusResult statusOfPath(const std::string& path, bool followLastLink) const;

 private:
  // The terminal the keys come from: the descriptor's, when it is a terminal.
  KeyTerminal keyTerminalAt(int descriptor) const;
  // Opens the path for the access of an open by name (0 reading, without waiting
  // for a FIFO's writer; 1 writing; 2 both), or with the flags given: a directory
  // fails with EISDIR.
  Opened openPath(const std::string& path, int access) const;
  Opened openWithFlags(const std::string& path, int flags) const;
  // A file just opened for the scan looked at, and refused or noted by the policy.
  Opened checkedInput(int descriptor, int access);
  LengthResult lengthOf(int descriptor) const;
  Opened openExistingOutput(const std::string& path) const;
  // Keeps a named output off standard output and standard error, where the records
  // and what the program prints there would overwrite each other: EBUSY when the
  // file is one of them, the error of a look at them that failed, else 0. Records
  // asked for on standard output itself never come through here.
  [[nodiscard]] int standardStreamError(const FileStatus& file) const;

  TypedNames typed_;
  OpenPolicy policy_;
  // Standard output was closed when the file system was made, before anything
  // could fill its descriptor.
  bool standardOutputClosed_ = false;
};

}  // namespace glimra::platform
