// Handing the heap's free pages back, through the C library's allocator.
#include "platform/process/FreedMemory.h"

#include <malloc.h>

namespace glimra::platform {

void returnFreedMemory() { (void)malloc_trim(0); }

}  // namespace glimra::platform
