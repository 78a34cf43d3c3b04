// Whole writes to a descriptor.
#include "platform/process/Descriptors.h"

#include <unistd.h>

#include <cerrno>

namespace glimra::platform {

// data and length move past what each write took, so the next one starts at the first unsent byte;
// a length of 0 succeeds without writing.
int writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace glimra::platform
