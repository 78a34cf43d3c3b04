// The search library's calls (Hyperscan or Vectorscan, both libhs), looked up
// when a run first compiles patterns for it: a run with no pattern, or with a few
// literals, never maps the library and its pages.
#pragma once

#include <hs.h>

#include <string>

namespace glimra::scan {

// Each call the program makes: its name here and the library's function, listed
// once for the members and their look-up.
// clang-format off
#define GLIMRA_SEARCH_CALLS(call)                 \
  call(compile, hs_compile)                       \
  call(compileMulti, hs_compile_multi)            \
  call(expressionInfo, hs_expression_info)        \
  call(freeCompileError, hs_free_compile_error)   \
  call(freeDatabase, hs_free_database)            \
  call(allocScratch, hs_alloc_scratch)            \
  call(cloneScratch, hs_clone_scratch)            \
  call(freeScratch, hs_free_scratch)              \
  call(openStream, hs_open_stream)                \
  call(scanStream, hs_scan_stream)                \
  call(closeStream, hs_close_stream)              \
  call(scan, hs_scan)
// clang-format on

struct SearchLibrary {
#define GLIMRA_SEARCH_MEMBER(member, function) decltype(&function) member = nullptr;
  GLIMRA_SEARCH_CALLS(GLIMRA_SEARCH_MEMBER)
#undef GLIMRA_SEARCH_MEMBER
};

// Opens the library the first time, and gives its calls; null, with the reason in
// why, when it cannot be opened or lacks one of them.
const SearchLibrary* openSearchLibrary(std::string& why);

// The calls of the library opened: only for code that runs once a database was
// compiled through openSearchLibrary.
const SearchLibrary& searchLibrary();

}  // namespace glimra::scan
