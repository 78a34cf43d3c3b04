// The choice of the search engine.
#include "scan/MatchEngines.h"

#include <stdexcept>
#include <string>

#include "scan/HyperscanEngine.h"
#include "scan/LiteralMatcher.h"
#include "scan/PatternDatabase.h"

namespace glimra::scan {

std::unique_ptr<MatchEngine> makeMatchEngine(const control::CommandOptions& options,
                                             std::uint64_t firstOffset) {
  if (options.patterns.empty()) return nullptr;
  if (!needsPatternDatabase(options)) {
    return std::make_unique<LiteralMatcher>(options.patterns, options.ignoreCase, firstOffset);
  }
  std::string problem;
  std::shared_ptr<const PatternDatabase> database = patternDatabase(options, problem);
  if (!database) throw std::runtime_error(problem);
  return std::make_unique<HyperscanEngine>(std::move(database), firstOffset, kSearchBatchChunks);
}

}  // namespace glimra::scan
