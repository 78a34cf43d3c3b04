// Fuzzes whole runs with /W: the output file holds exactly the records of the lines shown.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/Startup.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "scan/ScanLoop.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::uint8_t classOf(std::uint8_t c) {
  const bool readable = (c >= 46 && c <= 58) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
  return readable ? c : ' ';
}

// The filter for 80-byte chunks, as plainly as it can be put (see LineRoutineFuzz).
std::string textLine(const std::string& chunk, char& before79, char& before80) {
  std::string cls(80, ' ');
  for (std::size_t i = 0; i < chunk.size(); ++i)
    cls[i] = static_cast<char>(classOf(static_cast<std::uint8_t>(chunk[i])));
  const auto at = [&](int p) {
    return p == -1  ? before79
           : p == 0 ? before80
           : p > 80 ? '!'
                    : cls[static_cast<std::size_t>(p - 1)];
  };
  std::string text = cls;
  for (int p = 1; p <= 80; ++p) {
    if (at(p - 2) == ' ' && at(p - 1) == ' ' && at(p + 1) == ' ' && at(p + 2) == ' ')
      text[static_cast<std::size_t>(p - 1)] = ' ';
  }
  before79 = text[78];
  before80 = text[79];
  return text;
}

std::string rowCodes(const glimra::platform::TextScreen& screen, int row) {
  std::string out;
  for (int c = 1; c <= 80; ++c) out.push_back(static_cast<char>(screen.cell(row, c).code));
  return out;
}

std::string bar(const std::string& left) {
  const std::string right = "[Press any key] ";
  return left + std::string(80 - left.size() - right.size(), ' ') + right;
}

// A private working directory for the process, removed at exit.
struct WorkDirectory {
  std::filesystem::path path;
  WorkDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "glimra-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr);
    path = pattern;
    std::filesystem::current_path(path);
  }
  ~WorkDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static WorkDirectory work;
  FuzzedDataProvider in(data, size);
  const std::string keys = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 4));
  const std::string content = in.ConsumeRemainingBytesAsString();
  std::ofstream("f.bin", std::ios::binary | std::ios::trunc) << content;

  auto console = glimra::platform::Console::headless({keys});
  glimra::platform::FileSystem files;
  glimra::scan::Scanner scanner;
  require(glimra::control::runProgram("F.BIN /W", *console, files, scanner) == 0);

  // Each full chunk takes one key: Esc stops after it, a blank pauses and the
  // pause takes the next key. The last, short chunk takes none.
  std::string records;
  char before79 = '!';
  char before80 = '!';
  std::size_t nextKey = 0;
  bool aborted = false;
  std::size_t at = 0;
  for (;; at += 80) {
    const bool full = content.size() - at >= 80;
    const std::string line =
        textLine(content.substr(at, full ? 80 : std::string::npos), before79, before80);
    if (line.find_first_not_of(' ') != std::string::npos) records += line + "\r\n";
    if (!full) break;
    if (nextKey < keys.size()) {
      const char key = keys[nextKey++];
      if (key == 27) {
        aborted = true;
        break;
      }
      if (key == ' ' && nextKey < keys.size()) ++nextKey;
    }
  }
  std::ifstream written("F.GL", std::ios::binary);
  require(std::string(std::istreambuf_iterator<char>(written), {}) == records);

  const glimra::platform::TextScreen& s = console->finalScreen();
  const std::string nul(1, '\0');
  require(rowCodes(s, 24) ==
          bar(aborted ? " F.BIN" + nul + "terminated by user." : " Reached end of: F.BIN" + nul));
  const std::string note = aborted ? " Wrote partial file:  F.GL" + nul : " Wrote file: F.GL" + nul;
  require(rowCodes(s, 23).substr(0, note.size()) == note);
  return 0;
}
