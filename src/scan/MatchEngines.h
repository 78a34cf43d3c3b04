// The choice of the search engine for a run's patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "control/CommandLine.h"
#include "scan/MatchEngine.h"

namespace glimra::scan {

// The chunks the search library is fed at a time: each call costs about what
// searching 80 bytes for a thousand words does, so eight chunks a call cut the
// search's cost by two to five, and a match is found up to seven chunks late.
inline constexpr std::size_t kSearchBatchChunks = 8;

// The engine for the options' patterns, its offsets counted from firstOffset:
// the literal matcher for a few short patterns of one length, else the search
// library's; null when there is no pattern. Patterns the library refuses
// (which the check before the run reports) throw std::runtime_error.
std::unique_ptr<MatchEngine> makeMatchEngine(const control::CommandOptions& options,
                                             std::uint64_t firstOffset);

}  // namespace glimra::scan
