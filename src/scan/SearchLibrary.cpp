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
      opened = lookUp(h, "hs_compile", calls.compile) &&
               lookUp(h, "hs_compile_multi", calls.compileMulti) &&
               lookUp(h, "hs_compile_lit_multi", calls.compileLiteralMulti) &&
               lookUp(h, "hs_expression_info", calls.expressionInfo) &&
               lookUp(h, "hs_free_compile_error", calls.freeCompileError) &&
               lookUp(h, "hs_free_database", calls.freeDatabase) &&
               lookUp(h, "hs_alloc_scratch", calls.allocScratch) &&
               lookUp(h, "hs_clone_scratch", calls.cloneScratch) &&
               lookUp(h, "hs_free_scratch", calls.freeScratch) &&
               lookUp(h, "hs_open_stream", calls.openStream) &&
               lookUp(h, "hs_scan_stream", calls.scanStream) &&
               lookUp(h, "hs_close_stream", calls.closeStream) && lookUp(h, "hs_scan", calls.scan);
    }
  }
  if (opened) return &calls;
  why = "the search library cannot be used: " + failure;
  return nullptr;
}

const SearchLibrary& searchLibrary() { return calls; }

}  // namespace glimra::scan
