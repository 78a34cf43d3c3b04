// Made-up words, the same every run: for pattern files of any size in the
// benchmarks (no word list is installed everywhere).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace glimra::bench {

// count different words of 5 to 16 letters from syllables, in the order a fixed
// seed gives.
inline std::vector<std::string> madeUpWords(std::size_t count) {
  static const char* const kSyllables[] = {"ka",  "ro", "mi",  "sel", "tan", "ver", "lo",  "dun",
                                           "ira", "po", "ast", "qu",  "en",  "bri", "zo",  "th",
                                           "wal", "ni", "ge",  "fu",  "ox",  "ly",  "cha", "mer"};
  std::vector<std::string> words;
  std::unordered_set<std::string> seen;
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  while (words.size() < count) {
    std::string word;
    const std::size_t length = 5 + next() % 12;
    while (word.size() < length) word += kSyllables[next() % 24];
    word.resize(length);
    if (seen.insert(word).second) words.push_back(word);
  }
  return words;
}

}  // namespace glimra::bench
