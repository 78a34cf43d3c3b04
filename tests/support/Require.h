// The fuzzers' check: a broken one says where it is and aborts, which libFuzzer
// reports with the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace glimra::testing {

inline void require(bool condition, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: a check failed\n", file, line);
  std::abort();
}

}  // namespace glimra::testing
