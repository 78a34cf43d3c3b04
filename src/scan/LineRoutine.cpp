// The line routine.
#include "scan/LineRoutine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/StringEdit.h"

namespace glimra::scan {
namespace {

constexpr std::uint8_t kBlank = 32;
constexpr std::uint8_t kOuter = '!';

// The unreadable ranges, in the order the classification tests them.
constexpr std::uint8_t kUnreadable[5][2] = {{123, 255}, {0, 31}, {33, 45}, {59, 64}, {91, 96}};

// Sixteen codes or cells at a time. Vector extensions, not a processor's own
// instructions, so that the same code builds everywhere; on x86-64 nearly every
// operation below is one SSE2 instruction (or AVX2, where the processor has it).
using Lanes = std::uint8_t __attribute__((vector_size(16)));
constexpr int kVectors = kChunkSize / 16;
static_assert(kChunkSize % 16 == 0);

Lanes load(const std::uint8_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store(std::uint8_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }
Lanes lanesOf(std::uint8_t value) { return Lanes{} + value; }

using SignedLanes = std::int8_t __attribute__((vector_size(16)));

// Lane i of the 32 lanes of a then b, from lane N on (0 < N < 16): how a
// neighbour N lanes after a cell of a lines up with it, or one 16 - N lanes
// before a cell of b. In registers, so that no cell is read back from memory
// just after it was written there. kAligning: the processor has a two-register
// byte shift (SSSE3 and later).
template <int N, bool kAligning>
[[gnu::always_inline]] inline Lanes lanesFrom(Lanes a, Lanes b) {
#if defined(__SSE2__)
  if constexpr (!kAligning) {
    // Without it the generic shuffle below would be taken apart lane by lane.
    return reinterpret_cast<Lanes>(
        _mm_or_si128(_mm_srli_si128(reinterpret_cast<__m128i>(a), N),
                     _mm_slli_si128(reinterpret_cast<__m128i>(b), 16 - N)));
  }
#endif
  return __builtin_shufflevector(a, b, N, N + 1, N + 2, N + 3, N + 4, N + 5, N + 6, N + 7, N + 8,
                                 N + 9, N + 10, N + 11, N + 12, N + 13, N + 14, N + 15);
}

// The whole filter of a chunk in registers. The classification table's answer
// is computed from its runs of kept codes: a code is kept when it lies in one of
// them, else blanked; range tests on 16 codes at once cost far less than 80
// table loads. The cells are held as cell ^ blank, which is zero exactly for a
// blank, so blanking is a mask and the isolation test a compare with zero. The
// count of runs is fixed per instance so that the tests unroll.
template <int kRuns, bool kAligning>
[[gnu::always_inline]] inline int filterBody(const std::uint8_t* codes, const RunLanes& runs,
                                             std::uint8_t* context, std::uint8_t* textLine) {
  const Lanes blank = lanesOf(kBlank);
  Lanes marked[kVectors];       // cell ^ blank
  Lanes isBlank[kVectors + 2];  // 0xFF for a blank; [0] and [6] hold the outer cells
  // The left context in lanes 14 and 15, built in a register: a vector put
  // together in memory a lane at a time would be read back before it is whole.
  using Halves = std::uint64_t __attribute__((vector_size(16)));
  const std::uint64_t contextBlanks =
      (context[0] == kBlank ? 0xFFu : 0u) | (context[1] == kBlank ? 0xFF00u : 0u);
  isBlank[0] = reinterpret_cast<Lanes>(Halves{0, contextBlanks << 48});
  isBlank[kVectors + 1] = Lanes{};  // the sentinels are never blanks
  for (int k = 0; k < kVectors; ++k) {
    const Lanes code = load(codes + 16 * k);
    Lanes kept{};
    for (int r = 0; r < kRuns; ++r) {
      // code - first <= span, unsigned, as one signed compare of the code moved
      // so that the run starts at -128.
      const auto moved = reinterpret_cast<SignedLanes>(code + load(runs.run[r].bias));
      kept |=
          reinterpret_cast<Lanes>(moved < reinterpret_cast<SignedLanes>(load(runs.run[r].limit)));
    }
    marked[k] = (code ^ blank) & kept;
    isBlank[k + 1] = reinterpret_cast<Lanes>(marked[k] == 0);
  }
  // A cell whose two neighbours on each side are blanks is blanked. Every
  // neighbour is read from the classification, as blanking in place would give
  // the same line: a cell it blanks has no non-blank within two of it. With
  // pair[i] = blank[i] & blank[i + 1], that is pair[i - 2] & pair[i + 1].
  Lanes pair[kVectors + 2];
  for (int k = 0; k <= kVectors; ++k) {
    pair[k] = isBlank[k] & lanesFrom<1, kAligning>(isBlank[k], isBlank[k + 1]);
  }
  pair[kVectors + 1] = Lanes{};
  Lanes blankCount{};
  Lanes text{};
  for (int k = 0; k < kVectors; ++k) {
    const Lanes alone = lanesFrom<14, kAligning>(pair[k], pair[k + 1]) &
                        lanesFrom<1, kAligning>(pair[k + 1], pair[k + 2]);
    const Lanes kept = marked[k] & ~alone;
    text = kept ^ blank;
    store(textLine + 16 * k, text);
    blankCount -= reinterpret_cast<Lanes>(kept == 0);
  }
  // The text line's last two cells are the left context of the next chunk.
  context[0] = text[14];
  context[1] = text[15];
  // At most 5 in a lane: the bytes add up without a carry between them.
  const Halves halves = reinterpret_cast<Halves>(blankCount);
  const std::uint64_t pairs = halves[0] + halves[1];
  const auto blanks = static_cast<int>((pairs * 0x0101010101010101u) >> 56);
  return kChunkSize - blanks;
}

template <int kRuns>
int filterByRuns(const std::uint8_t* codes, const RunLanes& runs, std::uint8_t* context,
                 std::uint8_t* textLine) {
  return filterBody<kRuns, false>(codes, runs, context, textLine);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same filter where the processor has AVX2: three-operand instructions and
// the two-register byte shift take about half the instructions.
template <int kRuns>
[[gnu::target("avx2")]] int filterByRunsAvx2(const std::uint8_t* codes, const RunLanes& runs,
                                             std::uint8_t* context, std::uint8_t* textLine) {
  return filterBody<kRuns, true>(codes, runs, context, textLine);
}
#define GLIMRA_WIDE_FILTER 1
#endif

template <std::size_t... kRuns>
constexpr std::array<ChunkFilter, sizeof...(kRuns)> filtersFor(std::index_sequence<kRuns...>,
                                                               bool wide) {
#if GLIMRA_WIDE_FILTER
  if (wide) return {filterByRunsAvx2<static_cast<int>(kRuns)>...};
#endif
  (void)wide;
  return {filterByRuns<static_cast<int>(kRuns)>...};
}

const std::string_view kBlankRow(
    "                                                                                ", 80);

}  // namespace

LineRoutine::LineRoutine(FilterKind kind) {
  for (int code = 0; code < 256; ++code) {
    std::uint8_t result = static_cast<std::uint8_t>(code);
    for (const auto& range : kUnreadable) {
      std::string cell(1, static_cast<char>(code));
      const std::size_t newLength = support::removeRange(cell, range[0], range[1]);
      cell.resize(newLength);
      if (cell.empty()) {
        result = kBlank;
        break;
      }
    }
    classTable_[static_cast<std::size_t>(code)] = result;
  }
  int runs = 0;
  for (int code = 0; code < 256;) {
    // A blank needs no run: keeping it and blanking it are the same.
    if (code == kBlank || classTable_[static_cast<std::size_t>(code)] != code) {
      ++code;
      continue;
    }
    int last = code;
    while (last < 255 && last + 1 != kBlank &&
           classTable_[static_cast<std::size_t>(last) + 1] == last + 1) {
      ++last;
    }
    if (runs == kMaxRuns) throw std::logic_error("the kept codes make more than six runs");
    std::memset(runs_.run[runs].bias, (0x80 - code) & 0xFF, 16);
    std::memset(runs_.run[runs].limit, (last - code + 1 - 128) & 0xFF, 16);  // last < 255
    ++runs;
    code = last + 1;
  }
  bool wide = false;
#if GLIMRA_WIDE_FILTER
  if (kind != FilterKind::baseline) {
    __builtin_cpu_init();  // a routine made before the constructors that set it up have run
    wide = __builtin_cpu_supports("avx2");
  }
#else
  (void)kind;
#endif
  filter_ =
      filtersFor(std::make_index_sequence<kMaxRuns + 1>{}, wide)[static_cast<std::size_t>(runs)];
}

void LineRoutine::setOuterCells() { window_.leftContext = {kOuter, kOuter}; }

void showChunkLines(platform::TextScreen& screen, const platform::PlatformData& data,
                    const control::DisplayProfile& profile, const std::uint8_t* chunkBuffer,
                    const TextLine& line) {
  screen.setColours(profile.textBg, profile.textFg);
  screen.putLine(kBlankRow);
  screen.moveCursor(screen.cursorRow() - 1, 1);
  writeScreenChars(screen, data, chunkBuffer, kChunkSize, screen.cursorRow(),
                   screen.cursorColumn());
  screen.setColours(profile.textFg, profile.textBg);
  screen.moveCursor(screen.cursorRow() + 1, 1);
  screen.putLine(line.text());
}

void writeScreenChars(platform::TextScreen& screen, const platform::PlatformData& data,
                      const std::uint8_t* text, std::size_t length, int row, int column) {
  if (length == 0) return;
  // The byte offset into text memory, in 16-bit arithmetic as the PC computes it;
  // each cell is two bytes, the character at the even one.
  const auto offset =
      static_cast<std::uint16_t>(((row - 1) * data.columnsPerRow + (column - 1)) * 2);
  screen.storeCharacters(offset / 2, text, length);
}

}  // namespace glimra::scan
