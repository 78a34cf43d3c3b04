// The literal search.
#include "scan/LiteralMatcher.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>

namespace glimra::scan {
namespace {

// Sixteen bytes at a time in the generic vectors of GCC and clang, as the line
// routine has them.
using Lanes = std::uint8_t __attribute__((vector_size(16)));
using Halves = std::uint64_t __attribute__((vector_size(16)));
constexpr int kVectors = kChunkSize / 16;

Lanes load(const std::uint8_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
Lanes lanesOf(std::uint8_t value) { return Lanes{} + value; }

// Lane i: the byte before lane i of b, lane 0 taking the last byte of a.
Lanes bytesBefore(Lanes a, Lanes b) {
  const Lanes none{};
  return __builtin_shufflevector(a, none, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                 16, 16) |
         __builtin_shufflevector(none, b, 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                 30);
}

bool isLetter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// How often a byte stands in the files people search, roughly, as a weight
// that adds up along a pair: zeros and the fill bytes most, then blanks, small
// letters, the bytes of machine code; capitals and punctuation less.
int commonness(std::uint8_t b) {
  if (b == 0) return 12;
  if (b == 0xFF) return 9;
  if (b == ' ') return 8;
  if (b < 16) return 7;
  if (b >= 'a' && b <= 'z')
    return std::string_view("etaoinsrlhdcu").find(static_cast<char>(b)) != std::string_view::npos
               ? 6
               : 5;
  if (b == 0x48 || b == 0x89 || b == 0x8B || b == 0xE8 || b == 0x24 || b == 0x80 || b == 0x40)
    return 6;
  if (b < 32 || (b >= '0' && b <= '9')) return 5;
  if (b >= 'A' && b <= 'Z') return 4;
  if (b < 128) return 4;
  return 3;
}

}  // namespace

LiteralMatcher::LiteralMatcher(const std::vector<control::FindPattern>& patterns, bool ignoreCase,
                               std::uint64_t firstOffset)
    : firstOffset_(firstOffset) {
  for (const control::FindPattern& given : patterns) {
    Sought sought;
    const bool caseless = ignoreCase && given.kind == control::PatternKind::text;
    longest_ = std::max(longest_, given.bytes.size());
    for (std::size_t i = 0; i < given.bytes.size(); ++i) {
      const auto byte = static_cast<std::uint8_t>(given.bytes[i]);
      const std::uint8_t mask = caseless && isLetter(byte) ? 0xDF : given.masks[i];
      sought.bytes.push_back(byte & mask);
      sought.masks.push_back(mask);
    }
    // The rarest pair of neighbouring bytes that must match, the later one on a
    // tie; else the rarest byte alone. A byte of which only a nibble must match
    // is no key.
    const auto fixed = [&](std::size_t i) {
      return sought.masks[i] == 0xFF || sought.masks[i] == 0xDF;
    };
    const auto keyByte = [&](std::size_t i) {
      return static_cast<std::uint8_t>(sought.bytes[i] | (sought.masks[i] == 0xDF ? 0x20 : 0));
    };
    int best = 1 << 30;
    for (std::size_t i = 0; i < sought.bytes.size(); ++i) {
      if (!fixed(i)) continue;
      const bool paired = i > 0 && fixed(i - 1);
      // A pair always beats a byte alone.
      const int weight = commonness(keyByte(i)) + (paired ? commonness(keyByte(i - 1)) : 100);
      if (weight > best) continue;
      best = weight;
      sought.at = static_cast<std::uint32_t>(i);
      sought.keyed = true;
      sought.paired = paired;
    }
    if (sought.keyed) {
      const auto pairOf = [&](std::size_t i) {
        const std::uint8_t fold = sought.masks[i] == 0xDF ? 0x20 : 0x00;
        return std::pair<std::uint8_t, std::uint8_t>(
            static_cast<std::uint8_t>(sought.bytes[i] | fold), fold);
      };
      Pair pair;
      std::tie(pair.value, pair.fold) = pairOf(sought.at);
      if (sought.paired) {
        std::tie(pair.earlierValue, pair.earlierFold) = pairOf(sought.at - 1);
      } else {
        pair.earlierValue = pair.earlierFold = 0xFF;  // any byte before it
      }
      const auto same = [&](const Pair& p) {
        return p.value == pair.value && p.fold == pair.fold &&
               p.earlierValue == pair.earlierValue && p.earlierFold == pair.earlierFold;
      };
      if (std::none_of(pairs_.begin(), pairs_.begin() + static_cast<std::ptrdiff_t>(pairCount_),
                       same)) {
        if (pairCount_ < kMostPairs) {
          pairs_[pairCount_++] = pair;
        } else {
          sought.keyed = false;  // too many pairs to look for at once: the slow way
        }
      }
    }
    if (!sought.keyed) everyPlace_ = true;
    patterns_.push_back(std::move(sought));
  }
}

bool LiteralMatcher::pairsIn(const std::uint8_t* chunk) {
  Lanes code[kVectors];
  for (int k = 0; k < kVectors; ++k) code[k] = load(chunk + 16 * k);
  Lanes before[kVectors];
  before[0] = bytesBefore(load(lastBytes_.data()), code[0]);
  for (int k = 1; k < kVectors; ++k) before[k] = bytesBefore(code[k - 1], code[k]);
  std::memcpy(lastBytes_.data(), &code[kVectors - 1], sizeof(Lanes));
  Lanes any{};
  for (std::size_t p = 0; p < pairCount_; ++p) {
    const Pair& pair = pairs_[p];
    const Lanes value = lanesOf(pair.value);
    const Lanes fold = lanesOf(pair.fold);
    const Lanes earlierValue = lanesOf(pair.earlierValue);
    const Lanes earlierFold = lanesOf(pair.earlierFold);
    for (int k = 0; k < kVectors; ++k) {
      any |= reinterpret_cast<Lanes>((code[k] | fold) == value) &
             reinterpret_cast<Lanes>((before[k] | earlierFold) == earlierValue);
    }
  }
  const Halves halves = reinterpret_cast<Halves>(any);
  return (halves[0] | halves[1]) != 0;
}

std::uint8_t LiteralMatcher::byteAt(std::uint64_t offset) const {
  const std::uint64_t at = offset - firstOffset_;
  return history_[(at / kChunkSize) % kKeptChunks][at % kChunkSize];
}

bool LiteralMatcher::standsAt(const Sought& sought, std::uint64_t start) const {
  for (std::size_t i = 0; i < sought.bytes.size(); ++i) {
    if ((byteAt(start + i) & sought.masks[i]) != sought.bytes[i]) return false;
  }
  return true;
}

bool LiteralMatcher::feedLast(const std::uint8_t* chunk, std::size_t length) {
  length = std::min<std::size_t>(length, kChunkSize);
  std::memcpy(history_[chunkIndex_ % kKeptChunks].data(), chunk, length);
  const bool any = settle(history_[chunkIndex_ % kKeptChunks].data(), length, true);
  pending_.clear();  // the file ends before they do
  return any;
}

bool LiteralMatcher::settle(const std::uint8_t* chunk, std::size_t length, bool look) {
  const std::uint64_t base = firstOffset_ + chunkIndex_ * kChunkSize;
  found_.clear();
  if (look) {
    for (std::size_t pos = 0; pos < length; ++pos) {
      const std::uint64_t offset = base + pos;
      for (std::size_t j = 0; j < patterns_.size(); ++j) {
        const Sought& sought = patterns_[j];
        std::uint64_t start = offset;
        if (sought.keyed) {
          if (offset < firstOffset_ + sought.at) continue;
          start = offset - sought.at;
          if ((chunk[pos] & sought.masks[sought.at]) != sought.bytes[sought.at]) continue;
          if (sought.paired &&
              (byteAt(offset - 1) & sought.masks[sought.at - 1]) != sought.bytes[sought.at - 1])
            continue;
        }
        pending_.push_back({start, static_cast<std::uint32_t>(sought.bytes.size()),
                            static_cast<std::uint32_t>(j)});
      }
    }
  }
  // The places whose match would end in this chunk are settled; the others wait.
  const std::uint64_t end = base + length;
  std::erase_if(pending_, [&](const Match& place) {
    if (place.offset + place.length > end) return false;
    if (standsAt(patterns_[place.pattern], place.offset)) found_.push_back(place);
    return true;
  });
  std::sort(found_.begin(), found_.end());
  ++chunkIndex_;
  return !found_.empty();
}

}  // namespace glimra::scan
