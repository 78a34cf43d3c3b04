// File services over POSIX: name mapping, open, create, read, write, close, length.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/Cp437.h"
#include "platform/NameFolding.h"
#include "platform/Signals.h"

namespace glimra::platform {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string_view stemOf(std::string_view name) { return name.substr(0, name.find('.')); }

// The typed component that folds to a component of the program's form; nullptr
// for none.
const std::string* typedAsIs(std::string_view component,
                             const std::vector<std::string>& spellings) {
  const std::string key = foldedName(component);
  for (const std::string& typed : spellings) {
    if (foldedName(typed) == key) return &typed;
  }
  return nullptr;
}

// The typed component that a component of the program's form stands for: one that
// folds to it, else one whose part before its first "." does (as an output name
// derived from the typed input has); nullptr for none.
const std::string* typedSpellingOf(std::string_view component,
                                   const std::vector<std::string>& spellings) {
  if (const std::string* typed = typedAsIs(component, spellings)) return typed;
  const std::string stemKey = foldedName(stemOf(component));
  for (const std::string& typed : spellings) {
    if (foldedName(stemOf(typed)) == stemKey) return &typed;
  }
  return nullptr;
}

// The entry of dir that matches component once both are folded, or "". Spelled
// as typed it wins, then one whose part before the "." is, then the first in byte
// order.
std::string matchInDirectory(const std::string& dir, std::string_view component,
                             const std::vector<std::string>& spellings) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  const std::string key = foldedName(component);
  const std::string* typed = typedSpellingOf(component, spellings);
  const auto rank = [typed](std::string_view entry) {
    if (typed == nullptr) return 2;
    if (entry == *typed) return 0;
    return stemOf(entry) == stemOf(*typed) ? 1 : 2;
  };
  std::string best;
  int bestRank = 3;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (entry == "." || entry == ".." || foldedName(entry) != key) continue;
    const int r = rank(entry);
    if (r < bestRank || (r == bestRank && entry < best)) {
      best = entry;
      bestRank = r;
    }
  }
  ::closedir(d);
  return best;
}

// A component that names nothing yet, as the file system is to name it: the
// characters typed in UTF-8 go back to UTF-8 (an output "éTé.GL" made from "été.txt"),
// every other byte stays as it is.
std::string asNamed(std::string_view component, const std::vector<std::string>& spellings) {
  const std::string* typed = typedSpellingOf(component, spellings);
  if (typed == nullptr) return std::string(component);
  std::vector<bool> decoded;
  const std::string codes = cp437FromUtf8(*typed, &decoded);
  // Which characters of the typed name, once folded, came from UTF-8; only the part
  // before the "." lines up when just that part matched.
  std::vector<bool> fromUtf8;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] != ' ') fromUtf8.push_back(decoded[i]);
  }
  const std::size_t aligned =
      foldedName(*typed) == foldedName(component) ? fromUtf8.size() : stemOf(component).size();
  std::string out;
  for (std::size_t k = 0; k < component.size(); ++k) {
    const auto code = static_cast<std::uint8_t>(component[k]);
    if (k < aligned && k < fromUtf8.size() && fromUtf8[k] && code >= 0x80) {
      appendGlyphUtf8(out, code);
    } else {
      out.push_back(component[k]);
    }
  }
  return out;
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

template <typename Inputs>
bool isOpenInput(const Inputs& inputs, const struct stat& st) {
  for (const auto& input : inputs) {
    if (input.device == st.st_dev && input.inode == st.st_ino) return true;
  }
  return false;
}

// A FIFO reads as ended while no writer has opened it yet; one that has had a
// writer reports the hang-up once the last writer is gone, and only that is its end.
bool writerYetToCome(int descriptor) {
  struct stat st;
  if (::fstat(descriptor, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  pollfd p{descriptor, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

Opened openPath(const std::string& path, int access) {
  const int flags = access == 1 ? O_WRONLY : access == 2 ? O_RDWR : O_RDONLY | O_NONBLOCK;
  const int fd = retryingOpen(path, flags);
  if (fd < 0) return {-1, errno};
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {-1, EISDIR};
  }
  return {fd, 0};
}

int closedWith(int fd, int error) {
  ::close(fd);
  return error;
}

// Opens the existing file at path for reading and writing if it may be the output:
// a regular file the name itself denotes, with no other name, not being read.
template <typename Inputs>
Opened openExistingOutput(const std::string& path, const Inputs& inputs) {
  // Looked at before any open, so that a device or FIFO is never opened at all.
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0) return {-1, errno};
  if (S_ISLNK(named.st_mode)) return {-1, ELOOP};
  if (S_ISDIR(named.st_mode)) return {-1, EISDIR};
  if (!S_ISREG(named.st_mode)) return {-1, EPERM};
  if (named.st_nlink != 1) return {-1, EMLINK};
  // No link is followed and no FIFO waited for, should the name change under us.
  const int fd = retryingOpen(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {-1, errno};
  struct stat st;
  if (::fstat(fd, &st) != 0) return {-1, closedWith(fd, errno)};
  if (!S_ISREG(st.st_mode) || st.st_dev != named.st_dev || st.st_ino != named.st_ino)
    return {-1, closedWith(fd, EPERM)};
  if (st.st_nlink != 1) return {-1, closedWith(fd, EMLINK)};
  if (isOpenInput(inputs, st)) return {-1, closedWith(fd, EBUSY)};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return {-1, closedWith(fd, errno)};
  while (::ftruncate(fd, 0) != 0) {
    if (errno != EINTR) return {-1, closedWith(fd, errno)};
  }
  return {fd, 0};
}

// What read does past a first read that did not move the whole count.
[[gnu::noinline]] Transfer readRest(int descriptor, unsigned char* bytes, std::size_t count,
                                    ssize_t n) {
  std::size_t moved = 0;
  for (;;) {
    if (n > 0) {
      moved += static_cast<std::size_t>(n);
    } else if (n == 0) {
      if (!writerYetToCome(descriptor)) break;
      return {moved, kNothingYet};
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
      if (moved > 0 && errno == ENOSPC) break;
      return {moved, errno};
    }
    if (moved == count) break;
    n = ::write(descriptor, bytes + moved, count - moved);
  }
  return {moved, 0};
}

}  // namespace

FileSystem::FileSystem(const std::vector<std::string_view>& arguments, int keyDescriptor) {
  noteKeyTerminal(keyDescriptor);
  // Each "/" or "\" separated part of each argument, and of the arguments joined
  // with blanks, as a name of several arguments is; blanks at the ends of those
  // come from the joining.
  const auto addComponents = [this](std::string_view text, bool trim) {
    std::size_t i = 0;
    while (i <= text.size()) {
      std::size_t j = text.find_first_of("\\/", i);
      if (j == std::string_view::npos) j = text.size();
      std::string_view part = text.substr(i, j - i);
      i = j + 1;
      if (trim) {
        part.remove_prefix(std::min(part.find_first_not_of(' '), part.size()));
        part = part.substr(0, part.find_last_not_of(' ') + 1);
      }
      if (!part.empty()) typedSpellings_.emplace_back(part);
    }
  };
  std::string joined;
  for (const std::string_view argument : arguments) {
    addComponents(argument, false);
    if (!joined.empty()) joined.push_back(' ');
    joined.append(argument);
  }
  if (arguments.size() > 1) addComponents(joined, true);
}

void FileSystem::noteKeyTerminal(int descriptor) {
  struct stat st;
  keyTerminalKnown_ = descriptor >= 0 && ::isatty(descriptor) && ::fstat(descriptor, &st) == 0 &&
                      S_ISCHR(st.st_mode);
  if (!keyTerminalKnown_) return;
  keyTerminal_ = st.st_rdev;
  keyTerminalControls_ = ::tcgetsid(descriptor) != -1;
}

std::string FileSystem::mapName(std::string_view name) const {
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
    const std::string* typed = special ? nullptr : typedAsIs(component, typedSpellings_);
    if (matching && typed != nullptr && exists(joined(path, *typed))) {
      next = joined(path, *typed);
    } else if (matching && !special && !exists(next)) {
      const std::string match = matchInDirectory(path, component, typedSpellings_);
      if (match.empty()) {
        matching = false;  // nothing below a missing directory can match
      } else {
        next = joined(path, match);
      }
    }
    if (!matching) next = joined(path, asNamed(component, typedSpellings_));
    path = std::move(next);
  }
  return path;
}

Opened FileSystem::openMapped(std::string_view name, int access) {
  const Opened opened = openPath(mapName(name), access);
  if (opened.descriptor < 0) return opened;
  struct stat st;
  if (::fstat(opened.descriptor, &st) != 0) return opened;
  // Keys and data would race for the one terminal, and Esc could not stop the scan:
  // the terminal itself, or /dev/tty standing for it.
  if (keyTerminalKnown_ && S_ISCHR(st.st_mode) &&
      (st.st_rdev == keyTerminal_ || (keyTerminalControls_ && st.st_rdev == makedev(5, 0)))) {
    return {-1, closedWith(opened.descriptor, EBUSY)};
  }
  if (access == 0 && S_ISREG(st.st_mode))
    openInputs_.push_back({opened.descriptor, st.st_dev, st.st_ino});
  return opened;
}

Opened FileSystem::createMapped(std::string_view name) {
  const std::string path = mapName(name);
  // A new file is made only where nothing is, not even a dangling link, so that
  // nothing can be slipped in between the look and the create.
  Opened opened{retryingOpen(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666), 0};
  if (opened.descriptor < 0) {
    if (errno != EEXIST) return {-1, errno};
    opened = openExistingOutput(path, openInputs_);
    if (opened.descriptor < 0) return opened;
  }
  // A signal or the file size limit must not leave a record cut in two.
  keepOutputWritesWhole();
  return opened;
}

// Both transfers take one call for the whole count nearly always; that case
// stays short, the rest out of line.
Transfer FileSystem::read(int descriptor, void* buffer, std::size_t count) {
  if (count == 0) return {0, 0};
  const ssize_t n = ::read(descriptor, buffer, count);
  if (n == static_cast<ssize_t>(count)) [[likely]]
    return {count, 0};
  return readRest(descriptor, static_cast<unsigned char*>(buffer), count, n);
}

Transfer FileSystem::write(int descriptor, const void* buffer, std::size_t count) {
  if (count == 0) return {0, 0};
  const ssize_t n = ::write(descriptor, buffer, count);
  if (n == static_cast<ssize_t>(count)) [[likely]]
    return {count, 0};
  return writeRest(descriptor, static_cast<const unsigned char*>(buffer), count, n);
}

void FileSystem::close(int descriptor) {
  std::erase_if(openInputs_,
                [descriptor](const OpenInput& input) { return input.descriptor == descriptor; });
  ::close(descriptor);
}

int FileSystem::truncate(int descriptor, std::uint64_t length) {
  const auto end = static_cast<off_t>(length);
  while (::ftruncate(descriptor, end) != 0) {
    if (errno != EINTR) return errno;
  }
  if (::lseek(descriptor, end, SEEK_SET) < 0) return errno;
  return 0;
}

LengthResult FileSystem::probeLength(std::string_view name) {
  // Opening a FIFO would let a writer waiting for a reader go on, and its first
  // write could then come before the scan opens the FIFO again, ending the writer.
  const std::string path = mapName(name);
  struct stat named;
  if (::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) return {0, errno};
    return {0, 0};
  }
  // The key terminal's refusal belongs to the scan's open, so the probe does not make it.
  const Opened opened = openPath(path, 0);
  if (opened.descriptor < 0) return {0, opened.error};
  struct stat st;
  LengthResult result;
  if (::fstat(opened.descriptor, &st) != 0) {
    result.error = errno;
  } else if (S_ISREG(st.st_mode)) {
    result.length = static_cast<std::uint64_t>(st.st_size);
  } else {
    // A device or pipe: its length is what a seek to its end reports, else 0.
    const off_t end = ::lseek(opened.descriptor, 0, SEEK_END);
    result.length = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  }
  ::close(opened.descriptor);
  return result;
}

bool FileSystem::pathExists(std::string_view path) const {
  struct stat st;
  return ::stat(std::string(path).c_str(), &st) == 0;
}

}  // namespace glimra::platform
