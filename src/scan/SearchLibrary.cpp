// The search library, opened at the first compile.
#include "scan/SearchLibrary.h"

#include "platform/process/SharedLibrary.h"

namespace glimra::scan {
namespace {

SearchLibrary calls;
bool opened = false;
std::string failure;  // why the first open failed; empty while none did

template <typename Call>
bool lookUp(void* handle, const char* name, Call& call) {
  call = reinterpret_cast<Call>(platform::librarySymbol(handle, name));
  if (call == nullptr) failure = std::string(GLIMRA_SEARCH_LIBRARY) + " has no " + name;
  return call != nullptr;
}

}  // namespace

const SearchLibrary* openSearchLibrary(std::string& why) {
  if (!opened && failure.empty()) {
    const platform::OpenedLibrary library = platform::openLibrary(GLIMRA_SEARCH_LIBRARY);
    if (library.handle == nullptr) {
      failure = library.error;
    } else {
      void* h = library.handle;
      opened = true;
#define GLIMRA_SEARCH_LOOK_UP(member, function) \
  opened = opened && lookUp(h, #function, calls.member);
      GLIMRA_SEARCH_CALLS(GLIMRA_SEARCH_LOOK_UP)
#undef GLIMRA_SEARCH_LOOK_UP
    }
  }
  if (opened) return &calls;
  why = "the search library cannot be used: " + failure;
  return nullptr;
}

const SearchLibrary& searchLibrary() { return calls; }

}  // namespace glimra::scan
