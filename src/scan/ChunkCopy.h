// Copying one chunk's bytes on the per-chunk path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/LineRoutine.h"

namespace glimra::scan {

// The 80 bytes of a chunk in five moves of 16: a copy of 80 left to the compiler
// may become a string move, whose start-up costs more than the rest of a chunk's
// work.
inline void copyChunk(std::uint8_t* into, const std::uint8_t* from) {
  for (std::size_t i = 0; i < kChunkSize; i += 16) std::memcpy(into + i, from + i, 16);
}

}  // namespace glimra::scan
