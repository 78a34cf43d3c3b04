// What the file calls give back: descriptors, byte counts, lengths, names and
// statuses, each with the system's error code as a value.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace glimra::platform {

// An open: a descriptor, or -1 and the system's error code.
struct [[nodiscard]] Opened {
  int descriptor = -1;
  int error = 0;
};

// The error of a read from a pipe or device that has nothing yet (none written,
// or a FIFO whose writer has not come yet); the bytes already moved are counted.
// The caller waits for data and reads the rest.
inline constexpr int kNothingYet = -2;

// A read or write: the bytes moved, and 0, the system's error code or kNothingYet.
struct [[nodiscard]] Transfer {
  std::size_t moved = 0;
  int error = 0;
};

// A short write is a full disk: a disk that fills part way is reported as a
// write that moved fewer bytes than asked, with no error code, and whoever
// reports a short write gives it this one.
inline constexpr int kShortWriteError = ENOSPC;

// The error code of a write of count bytes: the system's, kShortWriteError for
// a short one, or 0 for a whole one.
inline int writeError(const Transfer& put, std::size_t count) {
  if (put.error != 0) return put.error;
  return put.moved < count ? kShortWriteError : 0;
}

// The length of a file by name, or the system's error code.
struct [[nodiscard]] LengthResult {
  std::uint64_t length = 0;
  int error = 0;
};

// A name mapped onto the file system, or the system's error code when a look at
// it or at its directory failed.
struct [[nodiscard]] MappedName {
  std::string path;
  int error = 0;
};

// What the checks on a file need to know of it, as the system reports it.
struct FileStatus {
  enum class Type : std::uint8_t { regular, directory, link, fifo, characterDevice, other };
  Type type = Type::other;
  std::uint64_t device = 0;  // the file system it is on
  std::uint64_t inode = 0;
  std::uint64_t deviceNumber = 0;  // a device's own number
  std::uint64_t links = 0;
  std::uint32_t owner = 0;
  std::uint64_t size = 0;
  bool sameFileAs(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
};

// A status, or the system's error code.
struct [[nodiscard]] StatusResult {
  FileStatus status;
  int error = 0;
};

// Where the writes to an open file land: whether it is a regular file, whether
// it was opened for appending (each write then lands at its end), and its offset
// and size now; or the system's error code of a look that failed.
struct [[nodiscard]] WritePlace {
  bool regular = false;
  bool appends = false;
  std::uint64_t offset = 0;  // regular files only
  std::uint64_t size = 0;
  int error = 0;
};

}  // namespace glimra::platform
