// File services over POSIX: name mapping, open, create, read, write, close, length.
#include "platform/files/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/NameFolding.h"
#include "platform/process/Signals.h"

namespace glimra::platform {
namespace {

// The entry of dir that matches component once both are folded, or "" for none
// (also when dir is not there). Spelled as typed it wins, then one whose part
// before the "." is, then the first in byte order. A directory that cannot be
// read gives its error, so that no other file is taken for the one named.
MappedName matchInDirectory(const std::string& dir, std::string_view component,
                            const TypedNames& typed) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {{}, errno};
  }
  const std::string key = foldedName(component);
  std::string best;
  int bestRank = 3;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) break;
    const std::string_view entry(e->d_name);
    if (entry == "." || entry == ".." || foldedName(entry) != key) continue;
    const int r = typed.rank(entry, component);
    if (r < bestRank || (r == bestRank && entry < best)) {
      best = entry;
      bestRank = r;
    }
  }
  const int error = errno;
  ::closedir(d);
  if (error != 0) return {{}, error};
  return {best, 0};
}

// A look at a path that failed for a reason the open that follows reports as
// well, so the name is left as it is.
bool leftToTheOpen(int error) {
  return error == EACCES || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG ||
         error == EOVERFLOW;
}

std::string joined(const std::string& dir, std::string_view component) {
  if (dir.empty()) return std::string(component);
  if (dir.back() == '/') return dir + std::string(component);
  return dir + "/" + std::string(component);
}

int retryingOpen(const std::string& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

FileStatus::Type typeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileStatus::Type::regular;
  if (S_ISDIR(mode)) return FileStatus::Type::directory;
  if (S_ISLNK(mode)) return FileStatus::Type::link;
  if (S_ISFIFO(mode)) return FileStatus::Type::fifo;
  if (S_ISCHR(mode)) return FileStatus::Type::characterDevice;
  return FileStatus::Type::other;
}

StatusResult statusFrom(int result, const struct stat& st) {
  if (result != 0) return {{}, errno};
  return {{typeOf(st.st_mode), st.st_dev, st.st_ino, st.st_rdev, st.st_nlink, st.st_uid,
           static_cast<std::uint64_t>(st.st_size)},
          0};
}

// What a read of nothing from a pipe or device means: 0 for its end, kNothingYet,
// or the error of the look at it. A FIFO reads as ended while no writer has opened
// it yet; one that has had a writer reports the hang-up once the last writer is
// gone, and only that, with nothing left in it, is its end. A writer may come and
// write between the read and the look: what it wrote is read next.
int afterEmptyRead(const FileSystem& files, int descriptor) {
  const StatusResult looked = files.statusOf(descriptor);
  if (looked.error != 0) return looked.error;
  if (looked.status.type != FileStatus::Type::fifo) return 0;
  pollfd p{descriptor, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return kNothingYet;  // the wait for data that follows looks again
  return (p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0 ? 0 : kNothingYet;
}

int closedWith(int fd, int error) {
  ::close(fd);
  return error;
}

// What read does past a first read that did not move the whole count. For a
// regular file a short read is its end; only a pipe or device reads on.
// hangUpAt tells when the writers are gone (see FileSystem::read).
[[gnu::noinline]] Transfer readRest(const FileSystem& files, int descriptor, unsigned char* bytes,
                                    std::size_t count, ssize_t n, bool regular, int hangUpAt) {
  if (regular) {
    while (n < 0 && errno == EINTR) n = ::read(descriptor, bytes, count);
    if (n < 0) return {0, errno};
    return {static_cast<std::size_t>(n), 0};
  }
  std::size_t moved = 0;
  for (;;) {
    if (n > 0) {
      moved += static_cast<std::size_t>(n);
    } else if (n == 0) {
      const int after = afterEmptyRead(files, hangUpAt);
      if (after == 0) break;
      return {moved, after};
    } else if (errno == EAGAIN) {
      return {moved, kNothingYet};
    } else if (errno != EINTR) {
      return {0, errno};
    }
    if (moved == count) break;
    n = ::read(descriptor, bytes + moved, count - moved);
  }
  return {moved, 0};
}

// What write does past a first write that did not move the whole count.
[[gnu::noinline]] Transfer writeRest(int descriptor, const unsigned char* bytes, std::size_t count,
                                     ssize_t n) {
  std::size_t moved = 0;
  for (;;) {
    if (n > 0) {
      moved += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // A disk that fills part way reports the bytes it took as a short write.
      if (moved > 0 && errno == kShortWriteError) break;
      return {moved, errno};
    }
    if (moved == count) break;
    n = ::write(descriptor, bytes + moved, count - moved);
  }
  return {moved, 0};
}

}  // namespace

FileSystem::FileSystem(const std::vector<std::string_view>& arguments, int keyDescriptor,
                       int standardInput)
    : typed_(arguments),
      policy_(standardInput, statusOf(standardInput),
              keyDescriptor >= 0 && keyDescriptor == standardInput, keyTerminalAt(keyDescriptor)),
      standardOutputClosed_(statusOf(1).error == EBADF) {}

KeyTerminal FileSystem::keyTerminalAt(int descriptor) const {
  if (descriptor < 0 || !::isatty(descriptor)) return {};
  const StatusResult looked = statusOf(descriptor);
  if (looked.error != 0) return {.error = looked.error};
  if (looked.status.type != FileStatus::Type::characterDevice) return {};
  return {.known = true,
          .device = looked.status.deviceNumber,
          .controls = ::tcgetsid(descriptor) != -1};
}

StatusResult FileSystem::statusOf(int descriptor) const {
  struct stat st;
  return statusFrom(::fstat(descriptor, &st), st);
}

StatusResult FileSystem::statusOfPath(const std::string& path, bool followLastLink) const {
  struct stat st;
  return statusFrom(followLastLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), st);
}

int FileSystem::standardStreamError(const FileStatus& file) const {
  for (const int stream : {1, 2}) {
    const StatusResult looked = statusOf(stream);
    if (looked.error == EBADF) continue;  // closed: no file at all
    // Without the look the output could be the stream: nothing is emptied then.
    if (looked.error != 0) return looked.error;
    if (looked.status.sameFileAs(file)) return EBUSY;
  }
  return 0;
}

Opened FileSystem::openPath(const std::string& path, int access) const {
  return openWithFlags(path, access == 1 ? O_WRONLY : access == 2 ? O_RDWR : O_RDONLY | O_NONBLOCK);
}

Opened FileSystem::openWithFlags(const std::string& path, int flags) const {
  const int fd = retryingOpen(path, flags);
  if (fd < 0) return {-1, errno};
  const StatusResult looked = statusOf(fd);
  if (looked.error != 0) return {-1, closedWith(fd, looked.error)};
  if (looked.status.type == FileStatus::Type::directory) return {-1, closedWith(fd, EISDIR)};
  return {fd, 0};
}

// Opens the existing file at path for reading and writing if it may be the output:
// a regular file of the effective user's that the name itself denotes, with no
// other name, not being read.
Opened FileSystem::openExistingOutput(const std::string& path) const {
  // Looked at before any open, so that a device or FIFO is never opened at all.
  const StatusResult named = statusOfPath(path, false);
  if (named.error != 0) return {-1, named.error};
  const FileStatus& n = named.status;
  if (const int refused = policy_.outputRefusal(n, ::geteuid()); refused != 0) return {-1, refused};
  // No link is followed and no FIFO waited for, should the name change under us.
  const int fd = retryingOpen(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {-1, errno};
  const StatusResult opened = statusOf(fd);
  if (opened.error != 0) return {-1, closedWith(fd, opened.error)};
  const FileStatus& o = opened.status;
  if (o.type != FileStatus::Type::regular || !o.sameFileAs(n)) return {-1, closedWith(fd, EPERM)};
  if (const int refused = policy_.outputRefusal(o, ::geteuid()); refused != 0) {
    return {-1, closedWith(fd, refused)};
  }
  if (policy_.beingRead(o)) return {-1, closedWith(fd, EBUSY)};
  if (const int error = standardStreamError(o); error != 0) return {-1, closedWith(fd, error)};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return {-1, closedWith(fd, errno)};
  while (::ftruncate(fd, 0) != 0) {
    if (errno != EINTR) return {-1, closedWith(fd, errno)};
  }
  return {fd, 0};
}

MappedName FileSystem::mapName(std::string_view name) const {
  name = name.substr(0, name.find('\0'));
  std::string path;
  std::size_t i = 0;
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
    path.push_back('/');
    i = 1;
  }
  bool matching = true;
  while (i <= name.size()) {
    std::size_t j = name.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = name.size();
    const std::string_view component = name.substr(i, j - i);
    i = j + 1;
    if (component.empty()) continue;
    std::string next = joined(path, component);
    const bool special = component == "." || component == "..";
    // The entry spelled as the user typed it comes first, then one spelled as given.
    const std::string* typed = special ? nullptr : typed_.asIs(component);
    const int typedLook =
        matching && typed != nullptr ? statusOfPath(joined(path, *typed), false).error : ENOENT;
    if (typedLook != 0 && typedLook != ENOENT && !leftToTheOpen(typedLook)) return {{}, typedLook};
    const int look = matching && !special && typedLook != 0 ? statusOfPath(next, false).error : 0;
    if (look != 0 && look != ENOENT && !leftToTheOpen(look)) return {{}, look};
    if (typedLook == 0) {
      next = joined(path, *typed);
    } else if (look == ENOENT) {
      const MappedName match = matchInDirectory(path, component, typed_);
      if (match.error != 0) return {{}, match.error};
      if (match.path.empty()) {
        matching = false;  // nothing below a missing directory can match
      } else {
        next = joined(path, match.path);
      }
    }
    if (!matching) next = joined(path, typed_.asNamed(component));
    path = std::move(next);
  }
  return {path, 0};
}

Opened FileSystem::openMapped(std::string_view name, int access) {
  const MappedName mapped = mapName(name);
  if (mapped.error != 0) return {-1, mapped.error};
  const Opened opened = openPath(mapped.path, access);
  if (opened.descriptor < 0) return opened;
  return checkedInput(opened.descriptor, access);
}

bool FileSystem::namesStandardInput(std::string_view name) {
  const StatusResult& input = policy_.standardInputStatus();
  if (input.error != 0) return false;
  const MappedName mapped = mapName(name);
  if (mapped.error != 0) return false;
  const StatusResult named = statusOfPath(mapped.path, true);
  if (named.error != 0 || !named.status.sameFileAs(input.status)) return false;
  policy_.standardInputIsData();
  return true;
}

Opened FileSystem::openStandardInput() {
  const StatusResult& input = policy_.standardInputStatus();
  if (input.error != 0) return {-1, input.error};
  policy_.standardInputIsData();  // asked for as such ("-")
  const int standardInput = policy_.standardInput();
  int fd = -1;
  if (input.status.type == FileStatus::Type::fifo) {
    // A description of its own, which never waits; the one standard input has is
    // shared with whoever gave it, and stays as it was.
    fd = retryingOpen("/proc/self/fd/" + std::to_string(standardInput), O_RDONLY | O_NONBLOCK);
  }
  if (fd < 0) fd = ::fcntl(standardInput, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return {-1, errno};
  const StatusResult looked = statusOf(fd);
  if (looked.error != 0) return {-1, closedWith(fd, looked.error)};
  // Standard input may have changed since the start; only the file it was then is read.
  if (!looked.status.sameFileAs(input.status)) return {-1, closedWith(fd, EBUSY)};
  return checkedInput(fd, 0);
}

bool FileSystem::standardInputHoldsData() const {
  const StatusResult& input = policy_.standardInputStatus();
  if (input.error != 0) return false;
  return input.status.type == FileStatus::Type::fifo ||
         input.status.type == FileStatus::Type::regular;
}

bool FileSystem::standardInputIsTerminal() const {
  return policy_.standardInput() >= 0 && ::isatty(policy_.standardInput()) == 1;
}

LengthResult FileSystem::probeStandardInput() const {
  const StatusResult& input = policy_.standardInputStatus();
  if (input.error != 0) return {0, input.error};
  const int standardInput = policy_.standardInput();
  const StatusResult looked = statusOf(standardInput);
  if (looked.error != 0) return {0, looked.error};
  if (looked.status.type != FileStatus::Type::regular) return {0, 0};
  const off_t at = ::lseek(standardInput, 0, SEEK_CUR);
  const std::uint64_t done = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  return {looked.status.size > done ? looked.status.size - done : 0, 0};
}

Opened FileSystem::checkedInput(int fd, int access) {
  // Without its status the file could be the terminal, or later the output.
  const StatusResult looked = statusOf(fd);
  if (looked.error != 0) return {-1, closedWith(fd, looked.error)};
  if (const int refused = policy_.inputRefusal(looked.status, access); refused != 0) {
    return {-1, closedWith(fd, refused)};
  }
  policy_.opened(fd, looked.status, access);
  return {fd, 0};
}

Opened FileSystem::openNamed(std::string_view path) {
  return openWithFlags(std::string(path), O_RDONLY);
}

Opened FileSystem::createMapped(std::string_view name) {
  const MappedName mapped = mapName(name);
  if (mapped.error != 0) return {-1, mapped.error};
  return createNamed(mapped.path);
}

Opened FileSystem::createNamed(std::string_view name) {
  const std::string path(name);
  // A new file is made only where nothing is, not even a dangling link, so that
  // nothing can be slipped in between the look and the create.
  Opened opened{retryingOpen(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666), 0};
  if (opened.descriptor < 0) {
    if (errno != EEXIST) return {-1, errno};
    opened = openExistingOutput(path);
    if (opened.descriptor < 0) return opened;
  }
  // A signal or the file size limit must not leave a record cut in two.
  keepOutputWritesWhole();
  return opened;
}

Opened FileSystem::openStandardOutput() {
  // What holds a closed standard output now (/dev/null, say) is no output the user gave.
  if (standardOutputClosed_) return {-1, EBADF};
  if (::isatty(1) == 1) return {-1, ENOTTY};
  const int fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return {-1, errno};
  const StatusResult looked = statusOf(fd);
  if (looked.error != 0) return {-1, closedWith(fd, looked.error)};
  // glimra data -o - >> data would read its own records without end.
  if (policy_.beingRead(looked.status)) return {-1, closedWith(fd, EBUSY)};
  keepOutputWritesWhole();
  return {fd, 0};
}

bool FileSystem::standardOutputIsTerminal() const { return ::isatty(1) == 1; }

// Both transfers take one call for the whole count nearly always; that case
// stays short, the rest out of line.
Transfer FileSystem::read(int descriptor, void* buffer, std::size_t count) {
  if (count == 0) return {0, 0};
  const ssize_t n = ::read(descriptor, buffer, count);
  if (n == static_cast<ssize_t>(count)) [[likely]]
    return {count, 0};
  return readRest(*this, descriptor, static_cast<unsigned char*>(buffer), count, n,
                  policy_.regularInput(descriptor), policy_.hangUpOf(descriptor));
}

Transfer FileSystem::write(int descriptor, const void* buffer, std::size_t count) {
  if (count == 0) return {0, 0};
  const ssize_t n = ::write(descriptor, buffer, count);
  if (n == static_cast<ssize_t>(count)) [[likely]]
    return {count, 0};
  return writeRest(descriptor, static_cast<const unsigned char*>(buffer), count, n);
}

int FileSystem::writeEnded(int descriptor) {
  pollfd looked{descriptor, POLLOUT, 0};
  if (::poll(&looked, 1, 0) <= 0 || (looked.revents & (POLLERR | POLLHUP)) == 0) return 0;
  if (::isatty(descriptor)) return EIO;
  // A write would end the process as the signal does, unless it is ignored.
  ::raise(SIGPIPE);
  return EPIPE;
}

int FileSystem::close(int descriptor) {
  policy_.closed(descriptor);
  // Linux releases the descriptor even when close is interrupted: never again.
  if (::close(descriptor) != 0 && errno != EINTR) return errno;
  return 0;
}

int FileSystem::skip(int descriptor, std::uint64_t count) {
  if (count > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EOVERFLOW;
  // A skip to or past the end of a file leaves it at its end, where the first read
  // finds nothing: the system refuses an offset beyond the largest file it can
  // hold, and a read that would end beyond the largest offset.
  if (policy_.regularInput(descriptor)) {
    const StatusResult looked = statusOf(descriptor);
    const off_t at = ::lseek(descriptor, 0, SEEK_CUR);
    if (looked.error == 0 && at >= 0 &&
        looked.status.size <= static_cast<std::uint64_t>(at) + count) {
      if (::lseek(descriptor, 0, SEEK_END) < 0) return errno;
      return 0;
    }
  }
  if (::lseek(descriptor, static_cast<off_t>(count), SEEK_CUR) < 0) return errno;
  return 0;
}

std::string FileSystem::temporaryDirectory() const {
  const char* given = std::getenv("TMPDIR");
  return given != nullptr && given[0] == '/' ? std::string(given) : std::string("/tmp");
}

Opened FileSystem::createTemporary() {
  const std::string dir = temporaryDirectory();
  int fd = retryingOpen(dir, O_TMPFILE | O_RDWR | O_EXCL, S_IRUSR | S_IWUSR);
  // A file system without unnamed files says so in one of these ways.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string path = joined(dir, "glimra-XXXXXX");
    do {
      fd = ::mkostemp(path.data(), O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 && ::unlink(path.c_str()) != 0) return {-1, closedWith(fd, errno)};
  }
  if (fd < 0) return {-1, errno};
  keepOutputWritesWhole();
  return {fd, 0};
}

int FileSystem::rewind(int descriptor) {
  if (::lseek(descriptor, 0, SEEK_SET) < 0) return errno;
  return 0;
}

int FileSystem::truncate(int descriptor, std::uint64_t length) {
  const auto end = static_cast<off_t>(length);
  while (::ftruncate(descriptor, end) != 0) {
    if (errno != EINTR) return errno;
  }
  if (::lseek(descriptor, end, SEEK_SET) < 0) return errno;
  return 0;
}

WritePlace FileSystem::placeOf(int descriptor) const {
  const StatusResult looked = statusOf(descriptor);
  if (looked.error != 0) return {.error = looked.error};
  if (looked.status.type != FileStatus::Type::regular) return {.size = looked.status.size};
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) return {.error = errno};
  const off_t at = ::lseek(descriptor, 0, SEEK_CUR);
  if (at < 0) return {.error = errno};
  return {.regular = true,
          .appends = (flags & O_APPEND) != 0,
          .offset = static_cast<std::uint64_t>(at),
          .size = looked.status.size};
}

LengthResult FileSystem::probeLength(std::string_view name) {
  const MappedName mapped = mapName(name);
  if (mapped.error != 0) return {0, mapped.error};
  const std::string& path = mapped.path;
  // Opening a FIFO would let a writer waiting for a reader go on, and its first
  // write could then come before the scan opens the FIFO again, ending the writer.
  const StatusResult named = statusOfPath(path, true);
  if (named.error != 0) return {0, named.error};
  if (named.status.type == FileStatus::Type::fifo) {
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) return {0, errno};
    return {0, 0};
  }
  // The key terminal's refusal belongs to the scan's open, so the probe does not make it.
  const Opened opened = openPath(path, 0);
  if (opened.descriptor < 0) return {0, opened.error};
  LengthResult result = lengthOf(opened.descriptor);
  ::close(opened.descriptor);
  return result;
}

LengthResult FileSystem::lengthOf(int descriptor) const {
  const StatusResult looked = statusOf(descriptor);
  if (looked.error != 0) return {0, looked.error};
  if (looked.status.type == FileStatus::Type::regular) return {looked.status.size, 0};
  // A device or pipe: its length is what a seek to its end reports, else 0.
  const off_t end = ::lseek(descriptor, 0, SEEK_END);
  return {end > 0 ? static_cast<std::uint64_t>(end) : 0, 0};
}

bool FileSystem::pathExists(std::string_view path) const {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0;
}

}  // namespace glimra::platform
