// The search library's calls (Hyperscan or Vectorscan, both libhs), looked up
// when a run first compiles patterns for it: a run with no pattern, or with a few
// literals, never maps the library and its pages.
#pragma once

#include <hs.h>

#include <string>

namespace glimra::scan {

struct SearchLibrary {
  decltype(&hs_compile) compile = nullptr;
  decltype(&hs_compile_multi) compileMulti = nullptr;
  decltype(&hs_compile_lit_multi) compileLiteralMulti = nullptr;
  decltype(&hs_expression_info) expressionInfo = nullptr;
  decltype(&hs_free_compile_error) freeCompileError = nullptr;
  decltype(&hs_free_database) freeDatabase = nullptr;
  decltype(&hs_alloc_scratch) allocScratch = nullptr;
  decltype(&hs_clone_scratch) cloneScratch = nullptr;
  decltype(&hs_free_scratch) freeScratch = nullptr;
  decltype(&hs_open_stream) openStream = nullptr;
  decltype(&hs_scan_stream) scanStream = nullptr;
  decltype(&hs_close_stream) closeStream = nullptr;
  decltype(&hs_scan) scan = nullptr;
};

// Opens the library the first time, and gives its calls; null, with the reason in
// why, when it cannot be opened or lacks one of them.
const SearchLibrary* openSearchLibrary(std::string& why);

// The calls of the library opened: only for code that runs once a database was
// compiled through openSearchLibrary.
const SearchLibrary& searchLibrary();

}  // namespace glimra::scan
