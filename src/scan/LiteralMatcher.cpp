// The literal search, and the filters that look for its keys in the processor's
// vectors (the one file that speaks to them by name).
#include "scan/LiteralMatcher.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace glimra::scan {
namespace {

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

// How common the bytes that stand for a pattern's byte under its mask are: a
// letter of either case by its small form, a nibble as the sixteen bytes it
// stands for.
int weightOf(std::uint8_t byte, std::uint8_t mask) {
  if (mask == 0xDF) return commonness(static_cast<std::uint8_t>(byte | 0x20));
  if (mask != 0xFF) return commonness(byte) + 6;
  return commonness(byte);
}

using Keys = LiteralMatcher::Keys;
using Key = LiteralMatcher::Key;

// Sixteen bytes at a time in the generic vectors of GCC and clang, as the line
// routine has them: any processor.
using Lanes = std::uint8_t __attribute__((vector_size(16)));
using Halves = std::uint64_t __attribute__((vector_size(16)));

Lanes load(const std::uint8_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Exact: every key is a pair of whole bytes, compared without their masks.
template <bool Exact>
inline bool keysIn16(Keys& keys, const std::uint8_t* chunk) {
  constexpr int kVectors = kChunkSize / 16;
  Lanes code[kVectors];
  Lanes before[kVectors];
  for (int k = 0; k < kVectors; ++k) code[k] = load(chunk + 16 * k);
  // Lane i of before[k]: the byte before lane i of code[k], the first one that
  // of the chunk before.
  // code[0] shifted up a lane with zeros, which GCC makes one byte shift (a
  // shuffle of code[0] with the carried byte's vector it makes into bytes), and
  // the carried byte put in from a register.
  const Lanes carried = reinterpret_cast<Lanes>(Halves{keys.lastByte, 0});
  const Lanes none{};
  before[0] = __builtin_shufflevector(none, code[0], 0, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                      27, 28, 29, 30) |
              carried;
  for (int k = 1; k < kVectors; ++k) before[k] = load(chunk + 16 * k - 1);
  keys.lastByte = chunk[kChunkSize - 1];
  Lanes any{};
  for (std::size_t p = 0; p < keys.count; ++p) {
    const Key& key = keys.keys[p];
    const Lanes value = load(key.value.data());
    const Lanes earlierValue = load(key.earlierValue.data());
    if constexpr (Exact) {
      for (int k = 0; k < kVectors; ++k)
        any |= reinterpret_cast<Lanes>(code[k] == value) &
               reinterpret_cast<Lanes>(before[k] == earlierValue);
    } else {
      const Lanes mask = load(key.mask.data());
      const Lanes earlierMask = load(key.earlierMask.data());
      for (int k = 0; k < kVectors; ++k)
        any |= reinterpret_cast<Lanes>((code[k] & mask) == value) &
               reinterpret_cast<Lanes>((before[k] & earlierMask) == earlierValue);
    }
  }
  const Halves halves = reinterpret_cast<Halves>(any);
  return (halves[0] | halves[1]) != 0;
}

#if defined(__x86_64__)
// Thirty-two bytes at a time: bytes 0-31, 32-63 and 48-79 of the chunk (the
// last two overlap, which only tests some bytes twice).
__attribute__((target("avx2"), always_inline)) inline __m256i load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"), always_inline)) inline __m256i wide(
    const std::array<std::uint8_t, 16>& lanes) {
  return _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.data())));
}

// Whether a key stands in bytes 0-31, 32-63 or 48-79 (lanes not 0 in first,
// second and third where one ends); if so, where, in keys.hits.
__attribute__((target("avx2"), always_inline)) inline bool hitsIn(Keys& keys, __m256i first,
                                                                  __m256i second, __m256i third) {
  const __m256i all = _mm256_or_si256(_mm256_or_si256(first, second), third);
  if (_mm256_testz_si256(all, all)) [[likely]]
    return false;
  const __m256i zero = _mm256_setzero_si256();
  const auto bits = [](int notZero) { return std::uint64_t{static_cast<std::uint32_t>(~notZero)}; };
  keys.hits = {bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(first, zero))) |
                   bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(second, zero))) << 32,
               bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(third, zero))) >> 16};
  return true;
}

// The chunk's bytes in three overlapping vectors (0-31, 32-63, 48-79), and the
// bytes before each of them: for code[0] shifted up a byte across the two
// halves, the first one that of the chunk before, which is kept for the next.
__attribute__((target("avx2"), always_inline)) inline void loads32(Keys& keys,
                                                                   const std::uint8_t* chunk,
                                                                   __m256i (&code)[3],
                                                                   __m256i (&before)[3]) {
  code[0] = load32(chunk);
  code[1] = load32(chunk + 32);
  code[2] = load32(chunk + 48);
  const __m256i lowUp = _mm256_permute2x128_si256(code[0], code[0], 0x08);
  before[0] = _mm256_or_si256(_mm256_alignr_epi8(code[0], lowUp, 15),
                              _mm256_zextsi128_si256(_mm_cvtsi32_si128(keys.lastByte)));
  before[1] = load32(chunk + 31);
  before[2] = load32(chunk + 47);
  keys.lastByte = chunk[kChunkSize - 1];
}

// Count: the number of keys, 1 or 2, known when compiled so that the compares
// are laid out without a loop.
template <bool Exact, std::size_t Count>
__attribute__((target("avx2"), always_inline)) inline bool keysIn32(Keys& keys,
                                                                    const std::uint8_t* chunk) {
  __m256i code[3], before[3];
  loads32(keys, chunk, code, before);
  __m256i any[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  for (std::size_t p = 0; p < Count; ++p) {
    const Key& key = keys.keys[p];
    const __m256i value = wide(key.value);
    const __m256i earlierValue = wide(key.earlierValue);
    if constexpr (Exact) {
      for (int k = 0; k < 3; ++k)
        any[k] =
            _mm256_or_si256(any[k], _mm256_and_si256(_mm256_cmpeq_epi8(code[k], value),
                                                     _mm256_cmpeq_epi8(before[k], earlierValue)));
    } else {
      const __m256i mask = wide(key.mask);
      const __m256i earlierMask = wide(key.earlierMask);
      for (int k = 0; k < 3; ++k)
        any[k] = _mm256_or_si256(
            any[k], _mm256_and_si256(
                        _mm256_cmpeq_epi8(_mm256_and_si256(code[k], mask), value),
                        _mm256_cmpeq_epi8(_mm256_and_si256(before[k], earlierMask), earlierValue)));
    }
  }
  return hitsIn(keys, any[0], any[1], any[2]);
}

// The key bits of the 32 bytes in the nibble tables low and high.
__attribute__((target("avx2"), always_inline)) inline __m256i lookUp(__m256i bytes, __m256i low,
                                                                     __m256i high) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  return _mm256_and_si256(
      _mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
      _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
}

// Any number of keys up to eight in one pass: each key is a bit in tables
// indexed by a byte's nibbles (a byte stands for a key where both of its
// nibbles' entries have the key's bit), looked up 32 bytes at a time.
__attribute__((target("avx2"), always_inline)) inline bool nibblesIn32(Keys& keys,
                                                                       const std::uint8_t* chunk) {
  __m256i code[3], before[3];
  loads32(keys, chunk, code, before);
  const __m256i laterLow = wide(keys.laterLow), laterHigh = wide(keys.laterHigh);
  const __m256i earlierLow = wide(keys.earlierLow), earlierHigh = wide(keys.earlierHigh);
  __m256i any[3];
  for (int k = 0; k < 3; ++k) {
    any[k] = _mm256_and_si256(lookUp(code[k], laterLow, laterHigh),
                              lookUp(before[k], earlierLow, earlierHigh));
  }
  return hitsIn(keys, any[0], any[1], any[2]);
}
#endif

}  // namespace

// Each filter with the rest of the feed, where it can read the matcher.
struct LiteralFilters {
  static bool everyChunk(LiteralMatcher& m, const std::uint8_t* chunk) {
    return m.settleIf(chunk, true);
  }
  template <bool Exact>
  static bool keysIn16(LiteralMatcher& m, const std::uint8_t* chunk) {
    return m.settleIf(chunk, glimra::scan::keysIn16<Exact>(m.keys_, chunk));
  }
#if defined(__x86_64__)
  template <bool Exact, std::size_t Count>
  __attribute__((target("avx2"))) static bool keysIn32(LiteralMatcher& m,
                                                       const std::uint8_t* chunk) {
    return m.settleIf(chunk, glimra::scan::keysIn32<Exact, Count>(m.keys_, chunk));
  }
  __attribute__((target("avx2"))) static bool nibblesIn32(LiteralMatcher& m,
                                                          const std::uint8_t* chunk) {
    return m.settleIf(chunk, glimra::scan::nibblesIn32(m.keys_, chunk));
  }
#endif
};

LiteralMatcher::Vectors LiteralMatcher::fastest() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return Vectors::avx2;
#endif
  return Vectors::portable;
}

LiteralMatcher::LiteralMatcher(const std::vector<control::FindPattern>& patterns, bool ignoreCase,
                               std::uint64_t firstOffset, Vectors vectors)
    : firstOffset_(firstOffset) {
  bool everyPlace = false;
  bool exact = true;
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
    // The rarest pair of neighbouring bytes that must match at least in part,
    // the later one on a tie; else the rarest byte alone.
    int best = 1 << 30;
    for (std::size_t i = 0; i < sought.bytes.size(); ++i) {
      if (sought.masks[i] == 0) continue;
      const bool paired = i > 0 && sought.masks[i - 1] != 0;
      // A pair always beats a byte alone.
      const int weight = weightOf(sought.bytes[i], sought.masks[i]) +
                         (paired ? weightOf(sought.bytes[i - 1], sought.masks[i - 1]) : 100);
      if (weight > best) continue;
      best = weight;
      sought.at = static_cast<std::uint32_t>(i);
      sought.keyed = true;
      sought.paired = paired;
    }
    if (sought.keyed) {
      Key key;
      key.value.fill(sought.bytes[sought.at]);
      key.mask.fill(sought.masks[sought.at]);
      if (sought.paired) {
        key.earlierValue.fill(sought.bytes[sought.at - 1]);
        key.earlierMask.fill(sought.masks[sought.at - 1]);
      }  // else any byte before it
      const auto same = [&](const Key& k) {
        return k.value == key.value && k.mask == key.mask && k.earlierValue == key.earlierValue &&
               k.earlierMask == key.earlierMask;
      };
      const auto known = keys_.keys.begin() + static_cast<std::ptrdiff_t>(keys_.count);
      if (std::none_of(keys_.keys.begin(), known, same)) {
        if (keys_.count < kMostKeys) {
          // Its bit in the nibble tables: set for each nibble of each byte that
          // stands for its later and earlier byte.
          const auto bit = static_cast<std::uint8_t>(1u << keys_.count);
          for (unsigned b = 0; b < 256; ++b) {
            if ((b & key.mask[0]) == key.value[0]) {
              keys_.laterLow[b & 15] |= bit;
              keys_.laterHigh[b >> 4] |= bit;
            }
            if ((b & key.earlierMask[0]) == key.earlierValue[0]) {
              keys_.earlierLow[b & 15] |= bit;
              keys_.earlierHigh[b >> 4] |= bit;
            }
          }
          keys_.keys[keys_.count++] = key;
          exact = exact && key.mask[0] == 0xFF && key.earlierMask[0] == 0xFF;
        } else {
          sought.keyed = false;  // too many keys to look for at once: the slow way
        }
      }
    }
    // The pairs of bytes that may end its key, or any pair for a pattern with none.
    if (!sought.keyed) keyEnds_.fill(~std::uint64_t{0});
    const auto accepts = [&](unsigned b, std::size_t i) {
      return (b & sought.masks[i]) == sought.bytes[i];
    };
    for (unsigned later = 0; later < 256 && sought.keyed; ++later) {
      if (!accepts(later, sought.at)) continue;
      for (unsigned earlier = 0; earlier < 256; ++earlier) {
        if (sought.paired && !accepts(earlier, sought.at - 1)) continue;
        const unsigned pair = earlier << 8 | later;
        keyEnds_[pair / 64] |= std::uint64_t{1} << (pair % 64);
      }
    }
    everyPlace = everyPlace || !sought.keyed;
    patterns_.push_back(std::move(sought));
  }
  // A pattern with no key: every chunk is looked at.
  if (everyPlace || keys_.count == 0) {
    feed_ = LiteralFilters::everyChunk;
#if defined(__x86_64__)
  } else if (vectors == Vectors::avx2) {
    // A compare a key costs less for one or two keys; the nibble tables cost
    // the same for one key as for eight.
    if (keys_.count > 2) {
      feed_ = LiteralFilters::nibblesIn32;
    } else {
      static constexpr bool (*kCompares[2][2])(LiteralMatcher&, const std::uint8_t*) = {
          {LiteralFilters::keysIn32<false, 1>, LiteralFilters::keysIn32<false, 2>},
          {LiteralFilters::keysIn32<true, 1>, LiteralFilters::keysIn32<true, 2>}};
      feed_ = kCompares[exact][keys_.count - 1];
    }
#endif
  } else {
    feed_ = exact ? LiteralFilters::keysIn16<true> : LiteralFilters::keysIn16<false>;
  }
  (void)vectors;
}

std::uint8_t LiteralMatcher::byteAt(std::uint64_t offset) const {
  const std::uint64_t at = offset - firstOffset_;
  return fed_[(at / kChunkSize) % kKeptChunks][at % kChunkSize];
}

bool LiteralMatcher::standsAt(const Sought& sought, std::uint64_t start) const {
  // Chunk by chunk from the one it starts in.
  const std::uint64_t at = start - firstOffset_;
  std::uint64_t index = at / kChunkSize;
  std::size_t pos = at % kChunkSize;
  const std::uint8_t* chunk = fed_[index % kKeptChunks];
  for (std::size_t i = 0; i < sought.bytes.size(); ++i, ++pos) {
    if (pos == kChunkSize) {
      chunk = fed_[++index % kKeptChunks];
      pos = 0;
    }
    if ((chunk[pos] & sought.masks[i]) != sought.bytes[i]) return false;
  }
  return true;
}

bool LiteralMatcher::feedLast(const std::uint8_t* chunk, std::size_t length) {
  length = std::min<std::size_t>(length, kChunkSize);
  fed_[chunkIndex_ % kKeptChunks] = chunk;
  const bool any = settle(chunk, length, true);
  pending_.clear();  // the file ends before they do
  return any;
}

void LiteralMatcher::placesAt(const std::uint8_t* chunk, std::size_t pos, std::uint64_t offset) {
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
    pending_.push_back(
        {start, static_cast<std::uint32_t>(sought.bytes.size()), static_cast<std::uint32_t>(j)});
  }
}

bool LiteralMatcher::settle(const std::uint8_t* chunk, std::size_t length, bool look) {
  const std::uint64_t base = firstOffset_ + chunkIndex_ * kChunkSize;
  found_.clear();
  if (look) {
    // Where the filter found keys may end (every place when it cannot tell),
    // each looked at by its pair of bytes; none stands before the first chunk.
    const std::array<std::uint64_t, 2> hits = keys_.hits;
    keys_.hits = Keys{}.hits;
    for (std::size_t half = 0; half < hits.size(); ++half) {
      for (std::uint64_t bits = hits[half]; bits != 0; bits &= bits - 1) {
        const std::size_t pos = 64 * half + static_cast<std::size_t>(std::countr_zero(bits));
        if (pos >= length) break;
        const unsigned before = pos > 0 ? chunk[pos - 1] : chunkIndex_ > 0 ? byteAt(base - 1) : 0;
        const unsigned pair = before << 8 | chunk[pos];
        if (!(keyEnds_[pair / 64] >> (pair % 64) & 1)) continue;
        placesAt(chunk, pos, base + pos);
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
