// Whole writes to a descriptor, safe to call from a signal handler.
#pragma once

#include <cstddef>

namespace glimra::platform {

// Writes all length bytes of data to fd, over as many writes as it takes (a write
// cut short by a signal goes on); 0, or the errno of the write that failed (EIO for
// one that took nothing). Calls write() alone, so a signal handler may use it.
int writeAll(int fd, const char* data, std::size_t length);

}  // namespace glimra::platform
