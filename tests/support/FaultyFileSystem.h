// The file system with faults put in, for the tests that run the program on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/FileSystem.h"

namespace glimra::testing {

// The file system with faults put in. Before each read, beforeRead is given the
// number of reads so far (from 0) and gives 0 to let the read go ahead, or the
// error code that the read then fails with (kNothingYet: it has nothing yet, as
// a pipe's may); it may throw, as a medium that goes away does. An open of a name for which
// failOpen gives an error code fails with it, as the system's open would. The
// other hooks give 0 to let the call go ahead, or the error it fails with:
// failStatus for the status of an open file (given what it really is),
// failPathStatus for a path's, failSkip for the seek of a skip (ESPIPE: the input
// cannot seek, its bytes are read and dropped), failClose and failTruncate for the
// output file's descriptor; shortWrite gives a count of bytes that the write with that number
// (from 0) moves before a full disk stops it, or -1 to let it go ahead.
class FaultyFileSystem : public platform::FileSystem {
 public:
  using FileSystem::FileSystem;
  std::function<int(std::uint64_t readNumber)> beforeRead;
  std::function<int(std::string_view name, int access)> failOpen;
  std::function<int(const platform::FileStatus& status)> failStatus;
  std::function<int(const std::string& path)> failPathStatus;
  std::function<int()> failSkip;
  std::function<int()> failClose;
  std::function<int()> failTruncate;
  std::function<long(std::uint64_t writeNumber)> shortWrite;

  platform::Transfer read(int descriptor, void* buffer, std::size_t count) override {
    if (beforeRead) {
      if (const int error = beforeRead(reads_++); error != 0) return {0, error};
    }
    return FileSystem::read(descriptor, buffer, count);
  }
  platform::Opened openMapped(std::string_view name, int access) override {
    if (failOpen) {
      if (const int error = failOpen(name, access); error != 0) return {-1, error};
    }
    return FileSystem::openMapped(name, access);
  }
  platform::Opened createMapped(std::string_view name) override {
    const platform::Opened opened = FileSystem::createMapped(name);
    output_ = opened.descriptor;
    return opened;
  }
  platform::StatusResult statusOf(int descriptor) const override {
    const platform::StatusResult real = FileSystem::statusOf(descriptor);
    if (failStatus && real.error == 0) {
      if (const int error = failStatus(real.status); error != 0) return {{}, error};
    }
    return real;
  }
  platform::StatusResult statusOfPath(const std::string& path, bool followLastLink) const override {
    if (failPathStatus) {
      if (const int error = failPathStatus(path); error != 0) return {{}, error};
    }
    return FileSystem::statusOfPath(path, followLastLink);
  }
  platform::Transfer write(int descriptor, const void* buffer, std::size_t count) override {
    if (shortWrite && descriptor == output_) {
      if (const long moved = shortWrite(writes_++); moved >= 0) {
        // Only that much lands; a failure of the write itself is the system's.
        const platform::Transfer put =
            FileSystem::write(descriptor, buffer, static_cast<std::size_t>(moved));
        return put.error != 0 ? put : platform::Transfer{put.moved, 0};
      }
    }
    return FileSystem::write(descriptor, buffer, count);
  }
  int skip(int descriptor, std::uint64_t count) override {
    if (failSkip) {
      if (const int error = failSkip(); error != 0) return error;
    }
    return FileSystem::skip(descriptor, count);
  }
  int close(int descriptor) override {
    const int error = FileSystem::close(descriptor);
    if (failClose && descriptor == output_) return failClose();
    return error;
  }
  int truncate(int descriptor, std::uint64_t length) override {
    if (failTruncate && descriptor == output_) {
      if (const int error = failTruncate(); error != 0) return error;
    }
    return FileSystem::truncate(descriptor, length);
  }

 private:
  std::uint64_t reads_ = 0;
  std::uint64_t writes_ = 0;
  int output_ = -1;
};

}  // namespace glimra::testing
