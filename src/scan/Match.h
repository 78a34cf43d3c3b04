// A place where a pattern stands in the file.
#pragma once

#include <cstdint>
#include <tuple>

namespace glimra::scan {

// The file offset of its first byte, its length, which pattern it is (its index
// among those given) and the form of a text pattern that matched (PatternForm).
struct Match {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t pattern = 0;
  std::uint8_t form = 0;
  bool operator==(const Match&) const = default;
  // Matches are ordered by offset, then pattern, length and form, everywhere.
  bool operator<(const Match& other) const {
    return std::tie(offset, pattern, length, form) <
           std::tie(other.offset, other.pattern, other.length, other.form);
  }
};

}  // namespace glimra::scan
