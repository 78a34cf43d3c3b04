// A shared library opened at run time.
#include "platform/process/SharedLibrary.h"

#include <dlfcn.h>

namespace glimra::platform {

OpenedLibrary openLibrary(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) return {handle, {}};
  const char* why = dlerror();
  return {nullptr, why != nullptr ? why : "cannot be opened"};
}

void* librarySymbol(void* handle, const char* name) { return dlsym(handle, name); }

}  // namespace glimra::platform
