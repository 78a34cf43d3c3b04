// A shared library opened at run time, for a dependency that only some runs need:
// a run that never needs it never maps it, and pays nothing for it.
#pragma once

#include <string>

namespace glimra::platform {

// A library opened for the rest of the process: its handle, or null and the
// system's reason.
struct OpenedLibrary {
  void* handle = nullptr;
  std::string error;
};

// Opens the library named (a soname such as "libz.so.1"), binding its symbols at once.
OpenedLibrary openLibrary(const char* soname);

// The address of a function or object of an opened library; null when it has none.
void* librarySymbol(void* handle, const char* name);

}  // namespace glimra::platform
