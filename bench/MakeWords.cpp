// Writes N made-up words, one a line, for a pattern file: glimra_words N > FILE.
#include <cstdio>
#include <cstdlib>

#include "Words.h"

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000;
  for (const std::string& word : glimra::bench::madeUpWords(count))
    std::printf("%s\n", word.c_str());
  return 0;
}
