// Handing the heap's free pages back to the system.
#pragma once

namespace glimra::platform {

// Gives back the pages of the heap that nothing holds any longer: after a large
// piece of work that freed most of what it took (a compile of many patterns), so
// that the rest of the run does not keep them resident.
void returnFreedMemory();

}  // namespace glimra::platform
