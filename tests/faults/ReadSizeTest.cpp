// A read size larger than a chunk: the input read a block a call and cut into the
// same chunks, with every screen, record, match, key and ending of one read a chunk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "FaultHarness.h"
#include "control/CommandLine.h"

namespace glimra::testing {
namespace {

// Bytes of a small alphabet in a fixed random order: text and blanks among
// unreadable codes, so that the text lines vary, and the pattern KEY turns up
// about once in a thousand places, across the boundaries of chunks and blocks too.
std::string mixedBytes(std::size_t count, unsigned seed = 37) {
  static constexpr char kAlphabet[] = "KEYab .\x01\xff\x00";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
  std::string bytes(count, ' ');
  for (char& c : bytes) c = kAlphabet[pick(random)];
  return bytes;
}

TEST(ReadSize, TheOptionTakesACountOfBytesFromAChunkToSixteenMebibytes) {
  const struct {
    std::vector<std::string_view> typed;
    std::uint32_t size;
  } good[] = {
      {{"f"}, 0},
      {{"--read-size=80", "f"}, 80},
      {{"-b", "0x51", "f"}, 81},
      {{"-b4K", "f"}, 4096},
      {{"--read-size", "1M", "f"}, 1u << 20},
      {{"--read-size=16M", "f"}, 16u << 20},
      {{"--read-size=16MB", "f"}, 16'000'000},
  };
  for (const auto& c : good) {
    const control::Arguments read = control::readArguments(c.typed);
    EXPECT_EQ(read.problem.line, "") << c.typed.front();
    EXPECT_EQ(read.options.readSize, c.size) << c.typed.front();
  }
}

// A bad size is told in one line on standard error before anything is shown or
// opened, with status 2.
TEST(ReadSize, ABadSizeIsOneLineAndStatusTwo) {
  TempDir dir;
  dir.write("t.bin", std::string(800, 't'));
  const std::string range =
      ": a count of bytes from 80 to 16M, such as 64K or 1M (see glimra --help)\n";
  const std::string cases[][2] = {
      {"--read-size=79", "glimra: invalid value '79' for --read-size"},
      {"--read-size=0", "glimra: invalid value '0' for --read-size"},
      {"--read-size=16777217", "glimra: invalid value '16777217' for --read-size"},
      {"--read-size=1G", "glimra: invalid value '1G' for --read-size"},
      {"-b1.5K", "glimra: invalid value '1.5K' for -b"},
      {"--read-size=", "glimra: invalid value '' for --read-size"},
  };
  for (const auto& [typed, line] : cases) {
    SCOPED_TRACE(typed);
    const ProcessRun run = runBinary({"t.bin", "/W", typed});
    EXPECT_TRUE(run.exitedWith(2)) << run.status;
    EXPECT_EQ(run.err, line + range);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists("T.GL"));
  }
  const ProcessRun missing = runBinary({"t.bin", "-b"});
  EXPECT_TRUE(missing.exitedWith(2)) << missing.status;
  EXPECT_EQ(missing.err, "glimra: option '-b' needs a value" + range);
}

// What a run leaves that a script can see: the status, the final screen and the
// list on standard output, the count on standard error, the records.
struct Seen {
  bool exited0 = false;
  std::string out;
  std::string err;
  std::string records;
};

enum class Source { file, pipe, fifo };

// A run on bytes given as a named file, on standard input as a pipe written in
// small pieces (none a whole chunk, a pause now and then, so that the reads find
// it empty at times), or through a FIFO named on the command line and fed so.
Seen seenOf(const std::string& bytes, Source source, const std::vector<std::string>& extra) {
  TempDir dir;
  std::vector<std::string> arguments;
  ProcessOptions options;
  if (source == Source::file) {
    dir.write("f.bin", bytes);
    arguments = {"f.bin"};
  } else {
    options.input = source == Source::pipe ? Input::pipe : Input::fifo;
    arguments = {source == Source::pipe ? "-" : kFifoName};
    options.whileRunning = [&bytes](pid_t, int input) {
      std::size_t at = 0;
      for (int piece = 0; at < bytes.size(); ++piece) {
        const std::size_t size = std::min<std::size_t>(bytes.size() - at, 997);
        if (::write(input, bytes.data() + at, size) != static_cast<ssize_t>(size)) return;
        at += size;
        if (piece % 64 == 0) pauseMillis(1);
      }
    };
  }
  arguments.insert(arguments.end(), {"--find=KEY", "-f", "a.", "-o", "records"});
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const ProcessRun run = runBinary(arguments, options);
  return {run.exitedWith(0), run.out, run.err, dir.read("records")};
}

// Every length that matters at the edges of chunks and blocks, from every kind
// of input, and each read size: the same screen, list, count and records as one
// read a chunk, byte for byte.
TEST(ReadSize, EveryLengthAndInputGivesTheFinalScreenListCountAndRecordsOfOneReadAChunk) {
  const std::size_t sizes[] = {80, 81, 4096, 1u << 20};
  const char* const names[] = {"file", "pipe", "FIFO"};
  for (const Source source : {Source::file, Source::pipe, Source::fifo}) {
    SCOPED_TRACE(names[static_cast<int>(source)]);
    std::vector<std::size_t> lengths = {0, 79, 80, 81, 12'345};
    for (const std::size_t size : sizes) lengths.insert(lengths.end(), {2 * size, size + 1});
    for (const std::size_t length : lengths) {
      const std::string bytes = mixedBytes(length);
      const Seen expected = seenOf(bytes, source, {});
      ASSERT_TRUE(expected.exited0) << length << " bytes: " << expected.err;
      ASSERT_NE(expected.out.find(" Reached end of: "), std::string::npos) << expected.out;
      EXPECT_TRUE(expected.err.starts_with("glimra: ")) << expected.err;
      for (const std::size_t size : sizes) {
        SCOPED_TRACE(std::to_string(length) + " bytes read " + std::to_string(size) + " a call");
        const Seen seen = seenOf(bytes, source, {"--read-size=" + std::to_string(size)});
        EXPECT_TRUE(seen.exited0) << seen.err;
        EXPECT_TRUE(seen.out == expected.out) << "the final screen or the list differs";
        EXPECT_EQ(seen.err, expected.err);
        EXPECT_TRUE(seen.records == expected.records) << "the records differ";
      }
    }
  }
}

}  // namespace
}  // namespace glimra::testing
