// Ending the process when memory runs out.
#include "platform/process/OutOfMemory.h"

#include <unistd.h>

#include <new>

#include "platform/process/Descriptors.h"
#include "platform/process/Signals.h"

namespace glimra::platform {

void endOnOutOfMemory() {
  std::set_new_handler([] { endOutOfMemory(); });
}

void endOutOfMemory() {
  // Comes before the message, so that the line is not written to the program's screen and lost
  // with it.
  giveTerminalBackNow();
  static constexpr char kLine[] = "glimra: out of memory\n";
  // The - 1 leaves out the terminating null.
  writeAll(2, kLine, sizeof kLine - 1);
  ::_exit(1);
}

}  // namespace glimra::platform
