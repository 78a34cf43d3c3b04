// Fuzzes the patterns as typed and both search engines across chunks: patterns
// of one length against trying every place (the literal matcher in each of its
// vectors); expressions and byte patterns whose length varies for matches that
// do not overlap and that do not change with the chunks fed to the library at a
// time.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/CommandLine.h"
#include "control/FindPatterns.h"
#include "scan/HyperscanEngine.h"
#include "scan/LiteralMatcher.h"
#include "scan/PatternDatabase.h"
#include "support/Require.h"

namespace {

using glimra::control::FindPattern;
using glimra::scan::Match;
using glimra::testing::require;

// Whether the form's bytes stand at start, compared as plainly as they are said.
bool standsAt(const std::string& data, std::size_t start, const FindPattern& p,
              const std::string& bytes, bool ignoreCase) {
  if (start + bytes.size() > data.size()) return false;
  const auto folded = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const auto letter = [&](unsigned char c) { return folded(c) >= 'a' && folded(c) <= 'z'; };
  const bool text = p.kind == glimra::control::PatternKind::text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto d = static_cast<unsigned char>(data[start + i]);
    const auto b = static_cast<unsigned char>(bytes[i]);
    const std::uint8_t mask = text ? 0xFF : p.masks[i];
    if ((d & mask) == b) continue;
    if (ignoreCase && text && letter(b) && folded(d) == folded(b)) continue;
    return false;
  }
  return true;
}

std::vector<Match> run(glimra::scan::MatchEngine& engine, const std::string& data,
                       std::uint64_t firstOffset) {
  std::vector<Match> found;
  const auto* chunks = reinterpret_cast<const std::uint8_t*>(data.data());
  std::uint64_t fedBefore = firstOffset;
  const auto take = [&](bool any, std::uint64_t fed) {
    require(any == !engine.found().empty());
    require(std::is_sorted(engine.found().begin(), engine.found().end()));
    for (const Match& m : engine.found()) {
      require(m.offset >= firstOffset && m.offset + m.length <= fed && m.length > 0);
      require(m.offset + engine.horizon() >= fedBefore);
      found.push_back(m);
    }
    fedBefore = fed;
  };
  constexpr std::size_t kChunk = glimra::scan::kChunkSize;
  std::size_t at = 0;
  for (; at + kChunk <= data.size(); at += kChunk)
    take(engine.feed(chunks + at), firstOffset + at + kChunk);
  take(engine.feedLast(chunks + at, data.size() - at), firstOffset + data.size());
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  glimra::control::CommandOptions options;
  options.ignoreCase = in.ConsumeBool();
  options.wide = in.ConsumeBool();
  const std::uint64_t firstOffset = in.ConsumeIntegralInRange<std::uint64_t>(0, 1 << 20);
  const int count = in.ConsumeIntegralInRange(1, 12);
  bool onlyFixed = true;
  for (int k = 0; k < count; ++k) {
    const int kind = in.ConsumeIntegralInRange(0, 2);
    const std::string typed = in.ConsumeRandomLengthString(600);
    const std::optional<FindPattern> p = kind == 0   ? glimra::control::textPattern(typed)
                                         : kind == 1 ? glimra::control::bytePattern(typed)
                                                     : glimra::control::expressionPattern(typed);
    if (!p) continue;
    require(p->typed == typed && p->masks.size() == p->bytes.size());
    require(p->kind == glimra::control::PatternKind::expression ||
            (p->longest > 0 && p->longest <= glimra::control::kLongestMatch));
    require(glimra::control::shownPattern(*p, 40).size() <= 40);
    if (!p->everyPlace()) onlyFixed = false;
    options.patterns.push_back(*p);
  }
  if (options.patterns.empty()) return 0;
  const std::string data = in.ConsumeRemainingBytesAsString();

  std::string problem;
  const auto database = glimra::scan::PatternDatabase::compile(options, problem);
  if (!database) {
    require(!problem.empty());
    return 0;
  }
  glimra::scan::HyperscanEngine one(database, firstOffset, 1);
  const std::vector<Match> found = run(one, data, firstOffset);
  glimra::scan::HyperscanEngine eight(database, firstOffset, 8);
  require(run(eight, data, firstOffset) == found);
  if (!onlyFixed) {
    // An expression's matches never overlap one another.
    for (std::size_t j = 0; j < options.patterns.size(); ++j) {
      if (options.patterns[j].everyPlace()) continue;
      std::uint64_t end = 0;
      for (const Match& m : found) {
        if (m.pattern != j) continue;
        require(m.offset >= end);
        end = m.offset + m.length;
      }
    }
    return 0;
  }
  std::vector<Match> every;
  for (std::size_t start = 0; start < data.size(); ++start) {
    for (std::size_t j = 0; j < options.patterns.size(); ++j) {
      const FindPattern& p = options.patterns[j];
      const bool text = p.kind == glimra::control::PatternKind::text;
      for (std::uint8_t form = 0; form < (text && options.wide ? 3 : 1); ++form) {
        const std::string b =
            glimra::control::formBytes(p, static_cast<glimra::control::PatternForm>(form));
        if (!p.bytes.empty() && standsAt(data, start, p, b, options.ignoreCase)) {
          every.push_back({firstOffset + start, static_cast<std::uint32_t>(b.size()),
                           static_cast<std::uint32_t>(j), form});
        }
      }
    }
  }
  std::sort(every.begin(), every.end());
  // Byte patterns of one length made of alternatives have no bytes to compare.
  const bool compared = std::all_of(options.patterns.begin(), options.patterns.end(),
                                    [](const FindPattern& p) { return !p.bytes.empty(); });
  if (compared) require(found == every);
  // The literal matcher in each of its vectors, for as many patterns as it can
  // take (beyond the keys it looks for at once too), not only those it is chosen for.
  const bool literal =
      !options.wide &&
      std::all_of(options.patterns.begin(), options.patterns.end(), [](const FindPattern& p) {
        return p.kind != glimra::control::PatternKind::expression &&
               p.bytes.size() <= glimra::control::kLongestPattern;
      });
  if (compared && literal) {
    using Vectors = glimra::scan::LiteralMatcher::Vectors;
    for (const Vectors vectors : {Vectors::portable, glimra::scan::LiteralMatcher::fastest()}) {
      glimra::scan::LiteralMatcher matcher(options.patterns, options.ignoreCase, firstOffset,
                                           vectors);
      require(run(matcher, data, firstOffset) == every);
    }
  }
  return 0;
}
