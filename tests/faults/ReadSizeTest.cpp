// A read size larger than a chunk: the input read a block a call and cut into the
// same chunks, with every screen, record, match, key and ending of one read a chunk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
// of input, whole, with a skip and a length (a pipe's skip reads and drops) and
// with the search library, and each read size: the same screen, list, count and records as one read
// a chunk, byte for byte.
TEST(ReadSize, EveryLengthAndInputGivesTheFinalScreenListCountAndRecordsOfOneReadAChunk) {
  const std::size_t sizes[] = {80, 81, 4096, 1u << 20};
  const char* const names[] = {"file", "pipe", "FIFO"};
  // Whole; a range; the search library (its patterns fed the chunks a block holds
  // before they are shown), with patterns of one length and with an expression.
  const std::vector<std::string> variants[] = {
      {}, {"-s", "4097", "-n", "1048661"}, {"--wide"}, {"-e", "[a-z]+[.][a-z]{2,}"}};
  for (const Source source : {Source::file, Source::pipe, Source::fifo}) {
    SCOPED_TRACE(names[static_cast<int>(source)]);
    std::vector<std::size_t> lengths = {0, 79, 80, 81, 12'345};
    for (const std::size_t size : sizes) lengths.insert(lengths.end(), {2 * size, size + 1});
    for (const std::size_t length : lengths) {
      const std::string bytes = mixedBytes(length);
      for (const std::vector<std::string>& variant : variants) {
        SCOPED_TRACE(std::to_string(length) + " bytes " + ::testing::PrintToString(variant));
        const Seen expected = seenOf(bytes, source, variant);
        ASSERT_TRUE(expected.exited0) << expected.err;
        ASSERT_NE(expected.out.find(" Reached end of: "), std::string::npos) << expected.out;
        EXPECT_TRUE(expected.err.starts_with("glimra: ")) << expected.err;
        for (const std::size_t size : sizes) {
          SCOPED_TRACE("read " + std::to_string(size) + " a call");
          std::vector<std::string> sized = variant;
          sized.push_back("--read-size=" + std::to_string(size));
          const Seen seen = seenOf(bytes, source, sized);
          EXPECT_TRUE(seen.exited0) << seen.err;
          EXPECT_TRUE(seen.out == expected.out) << "the final screen or the list differs";
          EXPECT_EQ(seen.err, expected.err);
          EXPECT_TRUE(seen.records == expected.records) << "the records differ";
        }
      }
    }
  }
}

// Keys typed ahead on standard input stop the scan on the chunk they came behind,
// whatever the read has already taken: with 1000 keys before the Esc, chunk 1001's
// record is the last, as with one read a chunk. From a file and from a pipe.
TEST(ReadSize, AnEscTypedAheadStopsTheScanOnTheChunkOfOneReadAChunk) {
  TempDir dir;
  const std::string bytes = mixedBytes(80 * 3000 + 17);
  dir.write("t.bin", bytes);
  for (const Input input : {Input::file, Input::pipe}) {
    SCOPED_TRACE(input == Input::file ? "keys in a file" : "keys in a pipe");
    std::string records;
    for (const char* size : {"", "81", "1M"}) {
      SCOPED_TRACE(size);
      std::filesystem::remove("T.GL");
      ProcessOptions options;
      options.input = input;
      options.inputBytes = std::string(1000, 'x') + "\x1b";
      std::vector<std::string> arguments = {"t.bin", "/W"};
      if (*size != '\0') arguments.push_back(std::string("--read-size=") + size);
      const ProcessRun run = runBinary(arguments, options);
      ASSERT_TRUE(run.exitedWith(0)) << run.status;
      EXPECT_NE(run.out.find(" T.BIN terminated by user."), std::string::npos);
      if (*size == '\0') {
        records = dir.read("T.GL");
        ASSERT_EQ(records.size(), 1001u * 82);
      } else {
        EXPECT_TRUE(dir.read("T.GL") == records) << dir.read("T.GL").size() / 82 << " records";
      }
    }
  }
}

// The pace still counts chunks, not reads: 50 chunks at 100 a second take half a
// second, within a factor of two, though one read took them all.
TEST(ReadSize, APacedScanTakesItsTimeChunkByChunk) {
  TempDir dir;
  dir.write("t.bin", mixedBytes(80 * 50));
  const auto start = std::chrono::steady_clock::now();
  const ProcessRun run = runBinary({"t.bin", "--pace=100", "--read-size=1M"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(run.exitedWith(0)) << run.status << run.err;
  EXPECT_NE(run.out.find(" Reached end of: T.BIN"), std::string::npos) << run.out;
  EXPECT_GE(seconds, 0.25);
  EXPECT_LE(seconds, 1.0);
}

// Whether two screens show the same: every cell's code and colours, the cursor.
bool sameScreen(const platform::TextScreen& a, const platform::TextScreen& b) {
  if (a.screenRows() != b.screenRows() || a.cursorRow() != b.cursorRow() ||
      a.cursorColumn() != b.cursorColumn())
    return false;
  for (int row = 1; row <= a.screenRows(); ++row) {
    for (int column = 1; column <= platform::TextScreen::kColumns; ++column) {
      if (!(a.cell(row, column) == b.cell(row, column))) return false;
    }
  }
  return true;
}

void expectSameScreens(const std::vector<platform::TextScreen>& seen,
                       const std::vector<platform::TextScreen>& expected, const char* what) {
  ASSERT_EQ(seen.size(), expected.size()) << what;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(sameScreen(seen[i], expected[i])) << what << " " << i << ":\n"
                                                  << screenText(seen[i]) << "\nnot\n"
                                                  << screenText(expected[i]);
  }
}

// Keys typed ahead, the stops at the matches and the pause act on the same
// chunks whatever the read size and whichever search runs: the screen at every chunk's poll, at
// every wait (the pause, each stop, the ending), the records and the status are those of one read a
// chunk.
TEST(ReadSize, EveryChunkStopPauseAndKeyShowsAsWithOneReadAChunk) {
  const std::string bytes = mixedBytes(9'000, 5);
  const struct {
    const char* what;
    std::string keys;
    std::vector<std::string> extra;
  } cases[] = {
      {"a pause, keys and Esc",
       " a" + std::string(30, 'x') + "+-*" + std::string(40, 'y') + "\x1b",
       {"--find=KEY"}},
      {"every stop taken to the end", std::string(200, 'n'), {"--find=KEY", "-f", "a.b"}},
      {"a skip and a length",
       std::string(20, 'n') + "\x1b",
       {"-s", "85", "-n", "7001", "-f", "KEY"}},
      {"no key", "", {"-f", "KEY"}},
      {"a go-to back, then forward past the block",
       std::string(30, 'x') + "g400\r" + std::string(10, 'n') + "g0x1F00\rxx\x1b",
       {"-f", "KEY"}},
  };
  // The literal search; the search library (fed the chunks a block holds before
  // they are shown) with fixed-width patterns only, and with an expression too.
  const std::vector<std::string> searches[] = {{}, {"--wide"}, {"--wide", "-e", "Y[a.]+b"}};
  for (const auto& c : cases) {
    for (const std::vector<std::string>& search : searches) {
      SCOPED_TRACE(std::string(c.what) + (search.empty() ? "" : ", " + search.back()));
      TempDir dir;
      dir.write("f.bin", bytes);
      std::vector<std::string> arguments = {"f.bin", "/w"};
      arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
      arguments.insert(arguments.end(), search.begin(), search.end());
      const RunResult expected = runGlimra(arguments, {.keys = c.keys, .recordPolls = true});
      const std::string records = dir.read("F.GL");
      ASSERT_FALSE(records.empty());
      ASSERT_GT(expected.console->screensAtPolls().size(), 10u);
      for (const char* size : {"80", "81", "4K", "1M"}) {
        SCOPED_TRACE(size);
        std::vector<std::string> sized = arguments;
        sized.push_back(std::string("--read-size=") + size);
        const RunResult run = runGlimra(sized, {.keys = c.keys, .recordPolls = true});
        EXPECT_EQ(run.status, expected.status);
        expectSameScreens(run.console->screensAtPolls(), expected.console->screensAtPolls(),
                          "the poll");
        expectSameScreens(run.console->screensAtWaits(), expected.console->screensAtWaits(),
                          "the wait");
        EXPECT_TRUE(dir.read("F.GL") == records) << "the records differ";
      }
    }
  }
}

// A medium with a bad spot: a read that begins before it stops there, as the
// system's does, and one that begins at it fails with EIO. Only the scanned file
// has it.
class BadSpotFiles : public platform::FileSystem {
 public:
  explicit BadSpotFiles(std::uint64_t spot) : FileSystem({}, -1, -1), spot_(spot) {}
  platform::Opened openMapped(std::string_view name, int access) override {
    const platform::Opened opened = FileSystem::openMapped(name, access);
    input_ = opened.descriptor;
    return opened;
  }
  platform::Transfer read(int descriptor, void* buffer, std::size_t count) override {
    const off_t at = descriptor == input_ ? ::lseek(descriptor, 0, SEEK_CUR) : -1;
    if (at >= 0) {
      const auto from = static_cast<std::uint64_t>(at);
      if (from >= spot_) return {0, EIO};
      count = std::min<std::uint64_t>(count, spot_ - from);
    }
    return FileSystem::read(descriptor, buffer, count);
  }

 private:
  std::uint64_t spot_;
  int input_ = -1;
};

// A read error after the first block is reported at the chunk where it stands,
// with every chunk before it shown and written: the screen and the records of one
// read a chunk at a bad spot where a chunk begins. Inside a chunk, where one read
// a chunk only sees a short read and so the end, a block's next read meets the
// error itself and reports it at that chunk.
TEST(ReadSize, AReadErrorAfterTheFirstBlockEndsAtTheChunkWhereItStands) {
  constexpr std::uint64_t kSpot = 80 * 13'200;  // past a block of 1M, inside one of 4K
  const std::string bytes = mixedBytes(kSpot + 300'000, 11);
  TempDir dir;
  dir.write("f.bin", bytes);
  BadSpotFiles atChunk(kSpot);
  const RunResult expected = runGlimra(atChunk, {"f.bin", "/w"});
  expectFailureEnding(expected, " Error reading the file:  F.BIN" + kNul, "F.BIN" + kNul);
  const std::string records = dir.read("F.GL");
  ASSERT_FALSE(records.empty());
  for (const std::uint64_t spot : {kSpot, kSpot + 40}) {
    for (const char* size : {"80", "81", "4K", "1M"}) {
      SCOPED_TRACE(std::to_string(spot) + " read " + size + " a call");
      BadSpotFiles files(spot);
      const RunResult run = runGlimra(files, {"f.bin", "/w", std::string("-b") + size});
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(sameScreen(run.lastWait(), expected.lastWait())) << screenText(run.lastWait());
      EXPECT_TRUE(dir.read("F.GL") == records) << "the records differ";
    }
  }
}

}  // namespace
}  // namespace glimra::testing
