// The history of the chunks read: what it keeps across its wrap, the offsets
// and lengths of the chunks, and the bytes read back by offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scan/ChunkHistory.h"

namespace glimra::scan {
namespace {

// A byte that tells its offset apart from its neighbours' and from the next round's.
std::uint8_t byteAt(std::uint64_t offset) {
  return static_cast<std::uint8_t>(offset * 7 + offset / 251);
}

// Adds chunks whole chunks from history's end on, and then a last one of lastLength
// bytes when one is given.
void addChunks(ChunkHistory& history, std::uint64_t chunks, int lastLength = -1) {
  auto fill = [&](std::size_t length) {
    ChunkBytes& slot = history.next();
    for (std::size_t k = 0; k < kChunkSize; ++k)
      slot[k] = k < length ? byteAt(history.endOffset() + k) : ' ';
  };
  for (std::uint64_t c = 0; c < chunks; ++c) {
    fill(kChunkSize);
    history.add();
  }
  if (lastLength >= 0) {
    fill(static_cast<std::size_t>(lastLength));
    history.addLast(static_cast<std::size_t>(lastLength));
  }
}

TEST(ChunkHistory, KeepsTheLatestChunksWithTheirOffsetsAcrossItsWrap) {
  const std::uint64_t start = 1000;  // a skip: offsets count from it
  ChunkHistory history;
  history.setUp(10, start);
  const std::size_t capacity = history.capacity();
  ASSERT_GE(capacity, ChunkHistory::kLeastChunks + 1);  // however few are asked for

  addChunks(history, 3);
  EXPECT_EQ(history.oldest(), 0u);
  EXPECT_EQ(history.oldestShowable(), 0u);  // the first chunk has no chunk before it
  EXPECT_EQ(history.oldestOffset(), start);
  EXPECT_EQ(history.endOffset(), start + 240);

  addChunks(history, capacity + 2, 13);  // wrapped, and a short last chunk
  const std::uint64_t count = capacity + 6;
  ASSERT_EQ(history.count(), count);
  EXPECT_EQ(history.oldest(), count - capacity);
  EXPECT_EQ(history.oldestShowable(), count - capacity + 1);
  EXPECT_FALSE(history.kept(history.oldest() - 1));
  EXPECT_TRUE(history.kept(history.oldest()));
  EXPECT_FALSE(history.kept(count));
  EXPECT_EQ(history.lengthOf(count - 2), kChunkSize);
  EXPECT_EQ(history.lengthOf(count - 1), 13u);
  EXPECT_EQ(history.endOffset(), start + (count - 1) * kChunkSize + 13);
  for (const std::uint64_t index : {history.oldest(), count / 2, count - 1}) {
    EXPECT_EQ(history.offsetOf(index), start + index * kChunkSize);
    EXPECT_EQ(history.chunk(index)[5], byteAt(history.offsetOf(index) + 5)) << index;
  }
}

TEST(ChunkHistory, CopiesKeptBytesByOffsetAndNoneThatAreGone) {
  ChunkHistory history;
  history.setUp(0, 0);
  addChunks(history, history.capacity() + 40, 30);
  const std::uint64_t oldest = history.oldestOffset();
  const std::uint64_t end = history.endOffset();
  const struct {
    std::uint64_t offset;
    std::size_t wanted;
    std::size_t copied;
  } cases[] = {
      {oldest, 80, 80},               // the oldest chunk kept, whole
      {oldest + 75, 300, 300},        // across several chunks
      {oldest - 1, 10, 0},            // its first byte is gone
      {end - 20, 100, 20},            // up to the last byte, the padding left out
      {end, 1, 0},                    // nothing read there yet
      {end - 13 - 70, 90, 83},        // into the short last chunk, to its end
      {oldest + 160 * 80 - 1, 2, 2},  // a chunk's last byte and the next one's first
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out(c.wanted, 0xEE);
    ASSERT_EQ(history.copy(c.offset, out), c.copied) << c.offset;
    for (std::size_t k = 0; k < c.copied; ++k) {
      ASSERT_EQ(out[k], byteAt(c.offset + k)) << c.offset << "+" << k;
    }
  }
}

TEST(ChunkHistory, StartsAgainAtAnOffsetWithNothingKept) {
  ChunkHistory history;
  history.setUp(0, 0);
  addChunks(history, 50);
  history.restart(123456);
  EXPECT_EQ(history.count(), 0u);
  EXPECT_EQ(history.endOffset(), 123456u);
  std::uint8_t byte = 0;
  EXPECT_EQ(history.copy(0, {&byte, 1}), 0u);
  addChunks(history, 2);
  std::vector<std::uint8_t> out(160);
  ASSERT_EQ(history.copy(123456, out), 160u);
  EXPECT_EQ(out[159], byteAt(123456 + 159));
}

}  // namespace
}  // namespace glimra::scan
