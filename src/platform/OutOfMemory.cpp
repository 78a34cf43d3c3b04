// Ending the process when memory runs out.
#include "platform/OutOfMemory.h"

#include <unistd.h>

#include <new>

#include "platform/Descriptors.h"
#include "platform/Signals.h"

namespace glimra::platform {

void endOnOutOfMemory() {
  std::set_new_handler([] { endOutOfMemory(); });
}

void endOutOfMemory() {
  giveTerminalBackNow();
  static constexpr char kLine[] = "glimra: out of memory\n";
  writeAll(2, kLine, sizeof kLine - 1);
  ::_exit(1);
}

}  // namespace glimra::platform
