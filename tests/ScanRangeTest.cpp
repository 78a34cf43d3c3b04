// Where the scan starts and ends: the byte counts as typed, --skip and --length on
// a file, the progress line's offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"
#include "control/ByteCount.h"
#include "control/CommandLine.h"

namespace glimra::testing {
namespace {

using control::byteCountOf;

TEST(ByteCount, DecimalHexAndTheSuffixes) {
  const struct {
    std::string_view typed;
    std::uint64_t count;
  } good[] = {
      {"0", 0},
      {"80", 80},
      {"007", 7},
      {"0x1F000", 0x1F000},
      {"0X1f", 0x1F},
      {"0x0", 0},
      {"0x1B", 0x1B},  // B is a hex digit there
      {"1K", 1024},
      {"1k", 1024},
      {"3M", 3u << 20},
      {"2G", 2ull << 30},
      {"1KB", 1000},
      {"1kb", 1000},
      {"5MB", 5'000'000},
      {"2GB", 2'000'000'000},
      {"0x10K", 16 * 1024},
      {"9223372036854775807", control::kMostBytes},
      {"0x7fffffffffffffff", control::kMostBytes},
      {"8589934591G", 8589934591ull << 30},
  };
  for (const auto& c : good) EXPECT_EQ(byteCountOf(c.typed), c.count) << c.typed;
  const std::string_view bad[] = {
      "",
      "x",
      "-1",
      "+1",
      " 1",
      "1 ",
      "0x",
      "0xg",
      "1.5K",
      "1KiB",
      "1KBB",
      "1T",
      "1B",
      "K",
      "12a",
      "0x1H",
      "1e3",
      "9223372036854775808",
      "8E",
      "8G0",
      "0b11",
      "1_000",
      "８",
      "0x8000000000000000",
      "8589934592G",
  };
  for (const std::string_view typed : bad) EXPECT_EQ(byteCountOf(typed), std::nullopt) << typed;
}

TEST(ByteCount, SkipAndLengthOptionsTheLastOfEachCountsAndABadValueIsNamedAsTyped) {
  const std::string wanted =
      "a count of bytes such as 4096, 0x1F000, 64K or 2MB (see glimra --help)";
  const struct {
    std::vector<std::string_view> typed;
    std::uint64_t skip;
    std::uint64_t length;
    std::string problem;
  } cases[] = {
      {{"f"}, 0, control::kWholeFile, ""},
      {{"--skip=0x1F000", "f"}, 0x1F000, control::kWholeFile, ""},
      {{"--skip", "10", "--length", "2K", "f"}, 10, 2048, ""},
      {{"-s", "1", "-n", "0", "f"}, 1, 0, ""},
      {{"-s5", "-n7KB", "f"}, 5, 7000, ""},
      {{"-s1", "--skip=2", "-n9", "--length=3"}, 2, 3, ""},
      {{"f", "--skip=12x"},
       0,
       control::kWholeFile,
       "glimra: invalid value '12x' for --skip: " + wanted},
      {{"f", "--length="},
       0,
       control::kWholeFile,
       "glimra: invalid value '' for --length: " + wanted},
      {{"f", "-n", "-1"}, 0, control::kWholeFile, "glimra: invalid value '-1' for -n: " + wanted},
      {{"f", "-s"}, 0, control::kWholeFile, "glimra: option '-s' needs a value: " + wanted},
      {{"f", "--length"},
       0,
       control::kWholeFile,
       "glimra: option '--length' needs a value: " + wanted},
  };
  for (const auto& c : cases) {
    const control::Arguments read = control::readArguments(c.typed);
    EXPECT_EQ(read.problem.line, c.problem) << c.typed.front();
    if (!c.problem.empty()) continue;
    EXPECT_EQ(read.options.skip, c.skip) << c.typed.front();
    EXPECT_EQ(read.options.length, c.length) << c.typed.front();
  }
  const control::ValueProblem bad = control::readArguments({"-s", "\xc3\xa9t\xc3\xa9"}).problem;
  EXPECT_EQ(bad.line.substr(bad.valueAt, bad.valueSize), "\xc3\xa9t\xc3\xa9");
  // After "--" they are names.
  EXPECT_EQ(control::readArguments({"--", "--skip=5"}).options.skip, 0u);
}

// A scan of part of a file is the scan of a file that holds just that part: the
// same rows, records and chunks, but the progress line counts the file's offsets.
TEST(ScanRange, APartOfAFileScansAsAFileOfThatPartWithTheFileOffsets) {
  const std::string data = numberedChunks(10);  // 800 bytes
  const struct {
    std::uint64_t skip;
    std::uint64_t length;
  } cases[] = {
      {0, 0},
      {0, 1},
      {0, 79},
      {0, 80},
      {0, 81},
      {0, 800},
      {0, 801},
      {80, 160},
      {85, control::kWholeFile},
      {85, 161},
      {799, 5},
      {800, control::kWholeFile},
      {801, 80},
      {1ull << 40, control::kWholeFile},
      // Past the largest file the file system holds, and where a read would end
      // past the largest offset.
      {1ull << 50, control::kWholeFile},
      {control::kMostBytes - 40, 80},
      {control::kMostBytes, control::kWholeFile},
  };
  for (const auto& c : cases) {
    const std::string trace = std::to_string(c.skip) + " " + std::to_string(c.length);
    SCOPED_TRACE(trace);
    const std::size_t at = std::min<std::size_t>(c.skip, data.size());
    const std::string part = data.substr(at, std::min<std::uint64_t>(c.length, data.size()));
    TempDir dir;
    dir.write("f.bin", data);
    dir.write("p.bin", part);
    std::vector<std::string> typed = {"f.bin", "--skip=" + std::to_string(c.skip), "/w"};
    if (c.length != control::kWholeFile) typed.push_back("--length=" + std::to_string(c.length));
    const RunResult partial = runGlimra(typed, {.recordPolls = true});
    const RunResult whole = runGlimra({"p.bin", "/w"}, {.recordPolls = true});
    EXPECT_EQ(partial.status, 0);
    EXPECT_EQ(dir.read("F.GL"), dir.read("P.GL"));
    EXPECT_EQ(dir.read("F.GL").empty(), part.empty());
    for (int row = 2; row <= 22; ++row) {
      EXPECT_EQ(rowCodes(partial.lastWait(), row), rowCodes(whole.lastWait(), row)) << row;
    }
    EXPECT_EQ(rowCodes(partial.lastWait(), 24), bar(" Reached end of: F.BIN" + kNul));
    const auto& polls = partial.console->screensAtPolls();
    ASSERT_EQ(polls.size(), part.size() / 80);
    for (std::size_t i = 0; i < polls.size(); ++i) {
      const std::string line =
          " F.BIN" + kNul + "\xaf " + std::to_string(c.skip + 80 * (i + 1)) + " of 800 bytes.";
      EXPECT_EQ(rowCodes(polls[i], 24).substr(0, line.size()), line) << "poll " << i;
    }
  }
}

// The file calls of a scan, counted.
class CountingFiles : public platform::FileSystem {
 public:
  using platform::FileSystem::FileSystem;
  int skip(int descriptor, std::uint64_t count) override {
    skips.push_back(count);
    return platform::FileSystem::skip(descriptor, count);
  }
  platform::Transfer read(int descriptor, void* buffer, std::size_t count) override {
    ++reads;
    return platform::FileSystem::read(descriptor, buffer, count);
  }
  std::vector<std::uint64_t> skips;
  int reads = 0;
};

// A file that can seek is skipped with one seek, whatever the skip: nothing before
// the offset is read.
TEST(ScanRange, AFileIsSkippedWithOneSeek) {
  TempDir dir;
  dir.write("f.bin", numberedChunks(10));
  for (const auto& [skip, reads] :
       {std::pair<std::uint64_t, int>{85, 9}, {800, 1}, {1ull << 40, 1}}) {
    CountingFiles files(std::vector<std::string_view>{"f.bin"}, -1, -1);
    const RunResult run = runGlimra(files, {"f.bin", "--skip=" + std::to_string(skip)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(files.skips, std::vector<std::uint64_t>{skip});
    EXPECT_EQ(files.reads, reads) << skip;  // the chunks from the offset on, and the end
  }
  CountingFiles files(std::vector<std::string_view>{"f.bin"}, -1, -1);
  runGlimra(files, {"f.bin", "-n", "100"});
  EXPECT_TRUE(files.skips.empty());
  EXPECT_EQ(files.reads, 2);  // a full chunk, then the 20 bytes left of the length
}

// The first and last chunks of a skip that is no multiple of 80 and a length
// that ends inside a chunk, as the screen shows them.
TEST(ScanRange, TheFirstAndLastChunksOfAPart) {
  TempDir dir;
  dir.write("f.bin", numberedChunks(10));
  const RunResult run = runGlimra({"f.bin", "-s", "0x55", "-n", "83"});
  const platform::TextScreen& s = run.lastWait();
  // Offset 85 is the sixth byte of chunk 1.
  EXPECT_EQ(rowCodes(s, 3), numberedChunk(1).substr(5) + numberedChunk(2).substr(0, 5));
  EXPECT_EQ(rowCodes(s, 5), numberedChunk(2).substr(5, 3) + std::string(77, ' '));
  EXPECT_EQ(rowText(s, 6), numberedChunk(2).substr(5, 3));
  EXPECT_EQ(rowText(s, 7), "");
}

}  // namespace
}  // namespace glimra::testing
