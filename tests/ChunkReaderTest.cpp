// The scan's reader: a chunk a read or a block a read give the same bytes, the same
// end and the same skips, the bytes the block holds already counted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/ChunkReader.h"
#include "support/Files.h"

namespace glimra::scan {
namespace {

using support::kShortTransfer;

// A byte that tells its offset apart from its neighbours'.
char byteAt(std::size_t offset) { return static_cast<char>(offset * 7 + offset / 251); }

std::string bytesFrom(std::size_t offset, std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += byteAt(offset + i);
  return bytes;
}

// Reads want bytes: the bytes, and the result's error.
std::pair<std::string, support::ErrorValue> take(ChunkReader& reader, std::uint16_t want) {
  std::vector<std::uint8_t> into(want);
  const support::TransferResult r = reader.read(into.data(), want);
  return {std::string(into.begin(), into.begin() + r.bytesMoved), r.error};
}

TEST(ChunkReader, ReadsSkipsAndEndsAlikeWhateverItsBlock) {
  constexpr std::size_t kLength = 10'000;
  testing::TempDir dir;
  dir.write("f.bin", bytesFrom(0, kLength));
  for (const std::size_t block : {std::size_t{0}, std::size_t{80}, std::size_t{81},
                                  std::size_t{1000}, std::size_t{1} << 20}) {
    SCOPED_TRACE("block " + std::to_string(block));
    platform::FileSystem files;
    const platform::Opened opened = files.openMapped("f.bin", 0);
    ASSERT_GE(opened.descriptor, 0);
    ChunkReader reader(files);
    reader.setUp(static_cast<support::Handle>(opened.descriptor), block);
    EXPECT_EQ(take(reader, 80), std::make_pair(bytesFrom(0, 80), support::ErrorValue{0}));
    // A skip within what a block holds, then one past it.
    EXPECT_EQ(reader.skip(100), 0);
    EXPECT_EQ(take(reader, 80), std::make_pair(bytesFrom(180, 80), support::ErrorValue{0}));
    EXPECT_EQ(reader.skip(5000), 0);
    EXPECT_EQ(take(reader, 7), std::make_pair(bytesFrom(5260, 7), support::ErrorValue{0}));
    // With a block, no more than the end set is given: the rest of a chunk is its
    // end. (The scan itself asks for no more; a read a chunk then reads what it asks.)
    reader.endAfter(100);
    EXPECT_EQ(take(reader, 80), std::make_pair(bytesFrom(5267, 80), support::ErrorValue{0}));
    EXPECT_EQ(take(reader, 20), std::make_pair(bytesFrom(5347, 20), support::ErrorValue{0}));
    if (block > 0) {
      EXPECT_EQ(take(reader, 1), std::make_pair(std::string(), kShortTransfer));
    }
    // Past the end of the file, what is left of it, then nothing.
    reader.endAfter(UINT64_MAX);
    EXPECT_EQ(reader.skip(kLength - 5367 - 30), 0);
    EXPECT_EQ(take(reader, 80), std::make_pair(bytesFrom(kLength - 30, 30), kShortTransfer));
    EXPECT_EQ(take(reader, 80), std::make_pair(std::string(), kShortTransfer));
    EXPECT_EQ(files.close(opened.descriptor), 0);
  }
}

// On an input that cannot seek, a skip past what a block holds fails with ESPIPE
// and moves nothing: the bytes it holds are still given first.
TEST(ChunkReader, ASkipOnAPipeFailsAndLeavesItWhereItWas) {
  for (const std::size_t block : {std::size_t{0}, std::size_t{4096}}) {
    SCOPED_TRACE("block " + std::to_string(block));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string bytes = bytesFrom(0, 300);
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), 300);
    ::close(ends[1]);
    platform::FileSystem files;
    ChunkReader reader(files);
    reader.setUp(static_cast<support::Handle>(ends[0]), block);
    EXPECT_EQ(take(reader, 80).first, bytesFrom(0, 80));
    EXPECT_EQ(reader.skip(1000), ESPIPE);
    EXPECT_EQ(take(reader, 80).first, bytesFrom(80, 80));
    // Within what a block holds, the skip is made.
    EXPECT_EQ(reader.skip(10), block > 0 ? 0 : ESPIPE);
    const std::size_t at = block > 0 ? 170 : 160;
    EXPECT_EQ(take(reader, 200), std::make_pair(bytesFrom(at, 300 - at), kShortTransfer));
    ::close(ends[0]);
  }
}

// A block never asks for more than the end set: what lies past it stays in the
// pipe for whoever reads it next.
TEST(ChunkReader, ABlockReadsNoFurtherThanTheEndSet) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string bytes = bytesFrom(0, 300);
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), 300);
  ::close(ends[1]);
  platform::FileSystem files;
  ChunkReader reader(files);
  reader.setUp(static_cast<support::Handle>(ends[0]), 4096);
  reader.endAfter(100);
  EXPECT_EQ(take(reader, 80).first, bytesFrom(0, 80));
  EXPECT_EQ(take(reader, 80), std::make_pair(bytesFrom(80, 20), kShortTransfer));
  std::string rest(300, '\0');
  const ssize_t n = ::read(ends[0], rest.data(), rest.size());
  ASSERT_EQ(n, 200);
  EXPECT_EQ(rest.substr(0, 200), bytesFrom(100, 200));
  ::close(ends[0]);
}

}  // namespace
}  // namespace glimra::scan
