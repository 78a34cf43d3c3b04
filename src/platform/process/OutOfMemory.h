// The end the process takes when memory runs out: never an abort.
#pragma once

namespace glimra::platform {

// From now on an allocation that fails ends the process through endOutOfMemory,
// so that no failure to allocate escapes as an exception that cannot be thrown
// (the memory for it is gone too) or that nothing catches.
void endOnOutOfMemory();

// Gives the terminal back if it was taken, says "glimra: out of memory" on
// standard error and ends the process with status 1. Takes no memory.
[[noreturn]] void endOutOfMemory();

}  // namespace glimra::platform
