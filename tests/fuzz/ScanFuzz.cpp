// Fuzzes whole runs with /W: the output file holds exactly the records of the lines shown,
// whether each chunk is read by itself or cut from a larger read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "Program.h"
#include "platform/files/FileSystem.h"
#include "support/Files.h"
#include "support/Records.h"
#include "support/ReferenceFilter.h"
#include "support/Require.h"
#include "support/RunProgram.h"
#include "support/ScreenRows.h"
#include "support/TestConsole.h"

namespace {

using glimra::testing::bar;
using glimra::testing::kNul;
using glimra::testing::require;
using glimra::testing::rowCodes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const glimra::testing::TempDir work;  // the process's own, removed at exit
  FuzzedDataProvider in(data, size);
  std::string keys = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 4));
  // The keys that hold the scan to look back (b, N, p) or ask where to go (g) take
  // the keys after them for themselves; the tests in a terminal play those. Here
  // they are a key the scan ignores, so that each full chunk still takes one key.
  for (char& key : keys) {
    if (key == 'b' || key == 'N' || key == 'p' || key == 'g') key = 'x';
  }
  // A read size near the chunk's, so that the blocks' edges fall everywhere.
  const auto readSize = in.ConsumeIntegralInRange<std::uint32_t>(79, 400);
  const std::string content = in.ConsumeRemainingBytesAsString();
  glimra::testing::writeWhole("f.bin", content);

  glimra::testing::TestConsole console({.keys = keys});
  glimra::platform::FileSystem files;
  const std::string sized = "--read-size=" + std::to_string(readSize);
  require(glimra::testing::runArguments(readSize < 80
                                            ? std::vector<std::string_view>{"F.BIN /W"}
                                            : std::vector<std::string_view>{"F.BIN /W", sized},
                                        console, files) == 0);

  // Each full chunk takes one key: Esc, q or Q stops after it, a blank pauses and
  // the pause takes the next key. The last, short chunk takes none.
  std::string records;
  glimra::testing::ReferenceFilter filter;
  std::size_t nextKey = 0;
  bool aborted = false;
  std::size_t at = 0;
  for (;; at += 80) {
    const bool full = content.size() - at >= 80;
    const std::string line = filter.textLine(content.substr(at, full ? 80 : std::string::npos));
    if (line.find_first_not_of(' ') != std::string::npos) records += glimra::testing::record(line);
    if (!full) break;
    if (nextKey < keys.size()) {
      const char key = keys[nextKey++];
      if (key == 27 || key == 'q' || key == 'Q') {
        aborted = true;
        break;
      }
      if (key == ' ' && nextKey < keys.size()) ++nextKey;
    }
  }
  require(glimra::testing::readWhole("F.GL") == records);

  const glimra::platform::TextScreen& s = console.finalScreen();
  require(rowCodes(s, 24) ==
          bar(aborted ? " F.BIN" + kNul + "terminated by user." : " Reached end of: F.BIN" + kNul));
  const std::string note =
      aborted ? " Wrote partial file:  F.GL" + kNul : " Wrote file: F.GL" + kNul;
  require(rowCodes(s, 23).substr(0, note.size()) == note);
  return 0;
}
