// Fuzzes the patterns as typed and the search across chunks against trying every place.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/FindPatterns.h"
#include "scan/Matcher.h"
#include "support/Require.h"

namespace {

using glimra::control::FindPattern;
using glimra::scan::Match;
using glimra::testing::require;

// Orders by offset, then by pattern index, which is the order the nested loops below build their
// list in, so only the matcher's results need sorting.
bool before(const Match& a, const Match& b) {
  return a.offset != b.offset ? a.offset < b.offset : a.pattern < b.pattern;
}

// Whether the pattern stands at start, compared as plainly as it is said.
bool standsAt(const std::string& data, std::size_t start, const FindPattern& p, bool ignoreCase) {
  // Keeps the index below inside the data; a pattern that would run past the end does not match.
  if (start + p.bytes.size() > data.size()) return false;
  const auto folded = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const auto letter = [&](unsigned char c) { return folded(c) >= 'a' && folded(c) <= 'z'; };
  for (std::size_t i = 0; i < p.bytes.size(); ++i) {
    if (p.anyByte[i]) continue;
    const auto d = static_cast<unsigned char>(data[start + i]);
    const auto b = static_cast<unsigned char>(p.bytes[i]);
    if (d == b) continue;
    // Only A-Z and a-z fold, so 'A' (65) becomes 97 and equals 'a'. A pattern typed as bytes stays
    // exact even when case is ignored.
    if (ignoreCase && !p.hex && letter(b) && folded(d) == folded(b)) continue;
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  const bool ignoreCase = in.ConsumeBool();
  const std::uint64_t firstOffset = in.ConsumeIntegralInRange<std::uint64_t>(0, 1 << 20);
  std::vector<FindPattern> patterns;
  const int count = in.ConsumeIntegralInRange(1, 12);
  for (int k = 0; k < count; ++k) {
    const bool hex = in.ConsumeBool();
    const std::string typed = in.ConsumeRandomLengthString(600);
    const std::optional<FindPattern> p =
        hex ? glimra::control::bytePattern(typed) : glimra::control::textPattern(typed);
    // Text that is no valid pattern is skipped, so fewer than count may remain. A match's pattern
    // number is an index into this shortened list.
    if (!p) continue;
    require(!p->bytes.empty() && p->bytes.size() <= glimra::control::kLongestPattern);
    require(p->anyByte.size() == p->bytes.size() && p->typed == typed && p->hex == hex);
    require(glimra::control::shownPattern(*p, 40).size() <= 40);
    patterns.push_back(*p);
  }
  if (patterns.empty()) return 0;
  const std::string data = in.ConsumeRemainingBytesAsString();

  glimra::scan::Matcher matcher(patterns, ignoreCase, firstOffset);
  std::vector<Match> found;
  const auto* chunks = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t at = 0;
  // Checks and collects the matches of the chunk just fed; end is the count of data bytes fed so
  // far, that chunk included.
  const auto take = [&](bool any, std::size_t end) {
    require(any == !matcher.found().empty());
    for (const Match& m : matcher.found()) {
      // Each found in the chunk where it ends.
      const std::uint64_t last = m.offset - firstOffset + m.length - 1;
      // Offsets start at firstOffset, so it is taken off first. A match at data index 10 of length
      // 3 ends at index 12, so end must be at least 13, and no more than a chunk beyond 12.
      require(last < end && last + glimra::scan::kChunkSize >= end);
      found.push_back(m);
    }
  };
  for (; at + glimra::scan::kChunkSize <= data.size(); at += glimra::scan::kChunkSize) {
    take(matcher.feed(chunks + at), at + glimra::scan::kChunkSize);
  }
  // Called even when no bytes are left over, as when the data is empty or an exact number of
  // chunks.
  take(matcher.feedLast(chunks + at, data.size() - at), data.size());

  // Overlapping matches count, so "aa" in "aaa" is expected at 0 and 1, and two equal patterns
  // each give their own match.
  std::vector<Match> every;
  for (std::size_t start = 0; start < data.size(); ++start) {
    for (std::size_t j = 0; j < patterns.size(); ++j) {
      if (!standsAt(data, start, patterns[j], ignoreCase)) continue;
      every.push_back({firstOffset + start, static_cast<std::uint32_t>(patterns[j].bytes.size()),
                       static_cast<std::uint32_t>(j)});
    }
  }
  std::sort(found.begin(), found.end(), before);
  // Equality of the whole lists catches a match given twice as well as one missed or invented.
  require(found == every);
  return 0;
}
