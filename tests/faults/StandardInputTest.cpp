// Standard input as the file to scan: "-" and the other names of it, its bytes
// never taken for keys, and the refusals that keep it and the output apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "FaultHarness.h"

namespace glimra::testing {
namespace {

namespace fs = std::filesystem;

// Data with an Esc byte and a blank in every chunk: as keys they would stop the
// scan at once or pause it.
std::string dataWithKeysInIt(int chunks) {
  std::string data;
  for (int i = 0; i < chunks; ++i) data += "\x1b " + numberedChunk(i).substr(2);
  return data + "THE LAST WORDS";
}

// The records a scan of the data writes, from a scan of it as a named file.
std::string recordsOfFileScan(const std::string& data) {
  TempDir dir;
  dir.write("data.bin", data);
  const ProcessRun run = runBinary({"data.bin", "/w"});
  EXPECT_TRUE(run.exitedWith(0)) << run.err;
  return dir.read("DATA.GL");
}

TEST(StandardInput, PipedDataIsScannedToItsEndAndNoneOfItIsAKey) {
  const std::string data = dataWithKeysInIt(40);
  const std::string expected = recordsOfFileScan(data);
  ASSERT_EQ(expected.size(), 41u * 82);
  const struct {
    const char* what;
    std::string typed;
    std::string output;  // the output file's name, in the working directory
    std::string shown;
    std::vector<Input> inputs = {Input::pipe, Input::file};
  } cases[] = {
      {"named -", "-", "STDIN.GL", "STDIN"},
      {"named by a link to /dev/stdin", "in", "IN.GL", "IN"},
      {"named by a link to /proc/self/fd/0", "fd", "FD.GL", "FD"},
      {"a FIFO that is standard input too", kFifoName, "IN.GL", "IN.FIFO", {Input::fifo}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Input input : c.inputs) {
      TempDir dir;
      fs::create_symlink("/dev/stdin", "in");
      fs::create_symlink("/proc/self/fd/0", "fd");
      ProcessOptions piped;
      piped.input = input;
      piped.inputBytes = data;
      const ProcessRun run = runBinary({c.typed, "/w"}, piped);
      EXPECT_TRUE(run.exitedWith(0)) << "status " << run.status << ": " << run.err;
      EXPECT_TRUE(dir.read(c.output) == expected) << dir.read(c.output).size() << " bytes";
      const std::vector<std::string> lines = linesOf(run.out);
      ASSERT_EQ(lines.size(), 24u) << run.out;
      EXPECT_EQ(lines[22], " Wrote file: " + c.output);
      EXPECT_EQ(lines[23], printedRow(bar(" Reached end of: " + c.shown + kNul)));
    }
  }
}

// Without a name, a standard input that is a pipe, a FIFO or a file is scanned as
// "-" is, and none of its bytes is a key; one at its end (/dev/null) or closed
// keeps the help screen.
TEST(StandardInput, WithoutANameAPipeOrFileOnStandardInputIsScannedAsDashIs) {
  const std::string data = dataWithKeysInIt(40);
  const std::string expected = recordsOfFileScan(data);
  for (const std::vector<std::string>& typed : std::vector<std::vector<std::string>>{
           {"/w"}, {"/W", "REPORT.DOC"}, {"--pace=100000", "/w"}}) {
    for (const Input input : {Input::pipe, Input::file, Input::fifo}) {
      SCOPED_TRACE(typed.front() + " " + std::to_string(static_cast<int>(input)));
      TempDir dir;
      ProcessOptions piped;
      piped.input = input;
      piped.inputBytes = data;
      const ProcessRun run = runBinary(typed, piped);
      EXPECT_TRUE(run.exitedWith(0)) << "status " << run.status << ": " << run.err;
      EXPECT_TRUE(dir.read("STDIN.GL") == expected) << dir.read("STDIN.GL").size() << " bytes";
      EXPECT_FALSE(dir.exists("REPORT.GL"));
      const std::vector<std::string> lines = linesOf(run.out);
      ASSERT_EQ(lines.size(), 24u) << run.out;
      EXPECT_EQ(lines[22], " Wrote file: STDIN.GL");
      EXPECT_EQ(lines[23], printedRow(bar(" Reached end of: STDIN" + kNul)));
    }
  }
  for (const Input input : {Input::atEnd, Input::closed}) {
    TempDir dir;
    ProcessOptions options;
    options.input = input;
    const ProcessRun run = runBinary({"/w"}, options);
    EXPECT_TRUE(run.exitedWith(0)) << run.status;
    EXPECT_NE(run.out.find(kHelpBar), std::string::npos) << run.out;
    EXPECT_FALSE(dir.exists("STDIN.GL"));
  }
}

// The same in-process, standard input given to the file system as a descriptor.
class StandardInputOf {
 public:
  explicit StandardInputOf(const std::string& data) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    // Small enough to stay in the pipe whole.
    if (::write(ends[1], data.data(), data.size()) == static_cast<ssize_t>(data.size())) {
      descriptor_ = ends[0];
    }
    ::close(ends[1]);
  }
  ~StandardInputOf() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  StandardInputOf(const StandardInputOf&) = delete;
  StandardInputOf& operator=(const StandardInputOf&) = delete;
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

TEST(StandardInput, DashIsShownAsStdinWithTheSizeOfAPipeAndAFileNamedDashIsReachedAsADotPath) {
  const std::string data = numberedChunks(2) + "END";
  TempDir dir;
  dir.write("-", "the file named dash");
  StandardInputOf piped(data);
  ASSERT_GE(piped.descriptor(), 0);
  platform::FileSystem files(std::vector<std::string_view>{"-", "/w"}, -1, piped.descriptor());
  const RunResult run = runGlimra(files, {"-", "/w"}, {.recordPolls = true});
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.console->screensAtPolls().size(), 2u);
  const std::string progress = " STDIN" + kNul + "\xaf 160 of 0 bytes.";
  EXPECT_EQ(rowCodes(run.console->screensAtPolls().back(), 24).substr(0, progress.size()),
            progress);
  EXPECT_EQ(rowCodes(run.lastWait(), 24), bar(" Reached end of: STDIN" + kNul));
  EXPECT_EQ(dir.read("STDIN.GL"), numberedRecords(2) + record("END"));
  EXPECT_EQ(dir.read("-"), "the file named dash");

  const RunResult dash = runGlimra({"./-", "/w"});
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(rowCodes(dash.lastWait(), 24), bar(" Reached end of: .\\-" + kNul));
  // The output stands beside the file, named after it.
  EXPECT_EQ(dir.read("-.GL").substr(0, 19), "the file named dash");
  EXPECT_FALSE(dir.exists(".GL"));
}

// A pipe or FIFO cannot seek: the skipped bytes are read and dropped, in pieces,
// and never reach the screen, the records or the keys (the data holds an Esc and
// a blank in every chunk). A length ends the scan as the pipe's end would.
TEST(StandardInput, ASkipOnAPipeDropsItsBytesAndALengthEndsItsScan) {
  const std::string data = dataWithKeysInIt(1000);
  const struct {
    std::uint64_t skip;
    std::uint64_t length;
  } cases[] = {{70005, 810}, {5, 1ull << 30}, {1ull << 30, 80}};
  for (const auto& c : cases) {
    const std::string part = c.skip < data.size() ? data.substr(c.skip, c.length) : "";
    const std::string expected = recordsOfFileScan(part);
    for (const Input input : {Input::pipe, Input::fifo}) {
      SCOPED_TRACE(std::to_string(c.skip) + (input == Input::pipe ? " pipe" : " fifo"));
      TempDir dir;
      ProcessOptions piped;
      piped.input = input;
      piped.inputBytes = data;
      const std::string name = input == Input::pipe ? "-" : kFifoName;
      const ProcessRun run = runBinary(
          {name, "--skip=" + std::to_string(c.skip), "-n", std::to_string(c.length), "/w"}, piped);
      EXPECT_TRUE(run.exitedWith(0)) << "status " << run.status << ": " << run.err;
      const std::string output = input == Input::pipe ? "STDIN.GL" : "IN.GL";
      EXPECT_TRUE(dir.read(output) == expected) << dir.read(output).size() << " bytes";
      EXPECT_TRUE(dir.exists(output));
      const std::vector<std::string> lines = linesOf(run.out);
      ASSERT_EQ(lines.size(), 24u) << run.out;
      EXPECT_EQ(lines[23],
                printedRow(bar(" Reached end of: " +
                               std::string(input == Input::pipe ? "STDIN" : "IN.FIFO") + kNul)));
    }
  }
}

// The progress line counts the offsets of the pipe too, whose size is not known.
TEST(StandardInput, TheProgressLineOfASkippedPipeCountsItsOffsets) {
  TempDir dir;
  const StandardInputOf piped(numberedChunks(3));
  ASSERT_GE(piped.descriptor(), 0);
  platform::FileSystem files(std::vector<std::string_view>{"-"}, -1, piped.descriptor());
  const RunResult run = runGlimra(files, {"-", "--skip=100"}, {.recordPolls = true});
  EXPECT_EQ(run.status, 0);
  // One poll after the bytes dropped, one after the chunk.
  ASSERT_EQ(run.console->screensAtPolls().size(), 2u);
  const std::string progress = " STDIN" + kNul + "\xaf 180 of 0 bytes.";
  EXPECT_EQ(rowCodes(run.console->screensAtPolls()[1], 24).substr(0, progress.size()), progress);
  EXPECT_EQ(rowCodes(run.lastWait(), 3), numberedChunks(3).substr(100, 80));
  EXPECT_EQ(rowCodes(run.lastWait(), 5), numberedChunks(3).substr(180) + std::string(20, ' '));
}

TEST(StandardInput, AStandardInputThatIsTheOutputOrClosedIsRefused) {
  TempDir dir;
  const std::string old = numberedRecords(1);
  dir.write("STDIN.GL", old);
  {
    // glimra - /w < STDIN.GL: emptying the output would empty the input.
    const int input = ::open("STDIN.GL", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    platform::FileSystem files({}, -1, input);
    StandardErrorCapture err;
    const RunResult run = runGlimra(files, {"-", "/W"});
    ::close(input);
    expectFailureEnding(run, " Unable to open the file:  STDIN.GL" + kNul, "STDIN" + kNul);
    EXPECT_EQ(err.text(),
              "glimra: STDIN.GL: Device or resource busy (Unable to open the file:  "
              "STDIN.GL)\n");
    EXPECT_EQ(dir.read("STDIN.GL"), old);
  }
  {
    // glimra - <&-: there is nothing to read; the size cannot be learnt.
    int closed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(closed);
    platform::FileSystem files({}, -1, closed);
    StandardErrorCapture err;
    const RunResult run = runGlimra(files, {"-"});
    expectFailureEnding(run, kTrapNote, "STDIN");
    EXPECT_EQ(err.text(), "glimra: -: Bad file descriptor (" + kTrapNote.substr(1) + ")\n");
  }
}

}  // namespace
}  // namespace glimra::testing
