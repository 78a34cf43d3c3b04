// The line routine.
#include "scan/LineRoutine.h"

#include <cstring>

namespace glimra::scan {
namespace {

constexpr std::uint8_t kBlank = 32;

// Sixteen codes or cells at a time, in the generic vectors of GCC and clang
// rather than a processor's own instructions. On x86-64 each operation below
// is one SSE2 instruction (a shift across two vectors, three), which every
// x86-64 processor has; a chunk's filter then costs a few per cent of its read.
using Lanes = std::uint8_t __attribute__((vector_size(16)));
using SignedLanes = std::int8_t __attribute__((vector_size(16)));
constexpr int kVectors = kChunkSize / 16;
static_assert(kChunkSize % 16 == 0);

Lanes load(const std::uint8_t* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store(std::uint8_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }
Lanes lanesOf(std::uint8_t value) { return Lanes{} + value; }

// 0xFF in the lanes whose code lies in [first, last]: the unsigned test
// code - first <= last - first as one signed compare, the run moved to start
// at -128.
Lanes inRange(Lanes code, std::uint8_t first, std::uint8_t last) {
  const auto moved = reinterpret_cast<SignedLanes>(code + static_cast<std::uint8_t>(0x80 - first));
  return reinterpret_cast<Lanes>(moved < static_cast<std::int8_t>(last - first + 1 - 128));
}

// The readable codes: the full stop to the colon (the slash and the digits
// between them) and the letters, the capitals folded onto the small ones by the
// case bit. Every other code reads as a blank. 0xFF in the lanes of readable codes.
constexpr std::uint8_t kCaseBit = 'a' ^ 'A';
static_assert(('A' | kCaseBit) == 'a' && ('Z' | kCaseBit) == 'z' && ('@' | kCaseBit) < 'a' &&
              ('[' | kCaseBit) > 'z');
Lanes readableLanes(Lanes code) {
  return inRange(code, '.', ':') | inRange(code | kCaseBit, 'a', 'z');
}

// What the classification makes of each code: the code where readable is set,
// else a blank.
Lanes classified(Lanes code, Lanes readable) {
  const Lanes blank = lanesOf(kBlank);
  return ((code ^ blank) & readable) ^ blank;
}

// Lane i of the 32 lanes of a then b, from lane N on (0 < N < 16): how a
// neighbour N lanes after a cell of a lines up with it, or one 16 - N lanes
// before a cell of b. In registers, so that no cell is read back from memory
// just after it was written there. Written as two shuffles with zeros, which
// GCC, unlike one shuffle of a and b, makes into two SSE2 byte shifts.
template <int N>
Lanes lanesFrom(Lanes a, Lanes b) {
  const Lanes none{};
  return __builtin_shufflevector(a, none, N, N + 1, N + 2, N + 3, N + 4, N + 5, N + 6, N + 7, N + 8,
                                 N + 9, N + 10, N + 11, N + 12, N + 13, N + 14, N + 15) |
         __builtin_shufflevector(none, b, N, N + 1, N + 2, N + 3, N + 4, N + 5, N + 6, N + 7, N + 8,
                                 N + 9, N + 10, N + 11, N + 12, N + 13, N + 14, N + 15);
}

const std::string_view kBlankRow(
    "                                                                                ", 80);

}  // namespace

// The whole filter of a chunk in registers: range tests on 16 codes at once
// cost far less than 80 table loads. A cell is held as a mask, 0xFF when it is
// not a blank, so the isolation is a few ands and ors.
void LineRoutine::filter(const std::uint8_t* chunk, TextLine& line) {
  Lanes code[kVectors];
  // The cells: the left context in lanes 14 and 15 of [0], the chunk's 80 in
  // [1] to [5], the sentinels (never blanks) from lane 0 of [6] on.
  Lanes filled[kVectors + 2];
  // The left context put together in a register: a vector built in memory a
  // lane at a time would be read back before it is whole.
  using Halves = std::uint64_t __attribute__((vector_size(16)));
  const std::uint8_t* context = window_.leftContext.data();
  const std::uint64_t contextFilled =
      (context[0] != kBlank ? 0xFFu : 0u) | (context[1] != kBlank ? 0xFF00u : 0u);
  filled[0] = reinterpret_cast<Lanes>(Halves{0, contextFilled << 48});
  filled[kVectors + 1] = lanesOf(0xFF);
  for (int k = 0; k < kVectors; ++k) {
    code[k] = load(chunk + 16 * k);
    filled[k + 1] = readableLanes(code[k]);
  }
  // A cell whose two neighbours on each side are blanks is blanked. Every
  // neighbour is read from the classification, as blanking in place would give
  // the same line: a cell it blanks has no non-blank within two of it. With
  // pair[i] = filled[i] | filled[i + 1], a cell stays when pair[i - 2] or
  // pair[i + 1] is set.
  Lanes pair[kVectors + 2];
  for (int k = 0; k <= kVectors; ++k) pair[k] = filled[k] | lanesFrom<1>(filled[k], filled[k + 1]);
  pair[kVectors + 1] = lanesOf(0xFF);
  Lanes count{};
  Lanes text{};
  for (int k = 0; k < kVectors; ++k) {
    const Lanes kept = filled[k + 1] & (lanesFrom<14>(pair[k], pair[k + 1]) |
                                        lanesFrom<1>(pair[k + 1], pair[k + 2]));
    text = classified(code[k], kept);
    store(line.characters.data() + 16 * k, text);
    count -= kept;
  }
  // The text line's last two cells are the left context of the next chunk.
  window_.leftContext = {text[14], text[15]};
  // At most 5 in a lane: the bytes add up without a carry between them.
  const Halves halves = reinterpret_cast<Halves>(count);
  line.nonBlanks = static_cast<int>(((halves[0] + halves[1]) * 0x0101010101010101u) >> 56);
}

// The chunk's last 16 codes through the filter's own classification.
void LineRoutine::pass(const std::uint8_t* chunk) {
  const Lanes code = load(chunk + kChunkSize - 16);
  const Lanes last = classified(code, readableLanes(code));
  window_.leftContext = {last[14], last[15]};
}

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
