// Test helpers: temporary directories, whole-program runs on the headless
// console, and screens as text.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "control/CommandLine.h"
#include "control/Startup.h"
#include "platform/Console.h"
#include "platform/Cp437.h"
#include "platform/FileSystem.h"
#include "scan/ScanLoop.h"

namespace glimra::testing {

// A fresh directory that is the working directory while the object lives.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "glimra-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// One row of a screen as UTF-8 glyphs, trailing blanks trimmed.
inline std::string rowText(const platform::TextScreen& screen, int row) {
  std::string out;
  const platform::Cell* cells = screen.rowCells(row);
  int end = 80;
  while (end > 0 && (cells[end - 1].code == 32 || cells[end - 1].code == 0)) --end;
  for (int c = 0; c < end; ++c) platform::appendGlyphUtf8(out, cells[c].code);
  return out;
}

// The codes of one row, untrimmed.
inline std::string rowCodes(const platform::TextScreen& screen, int row) {
  std::string out;
  for (int c = 1; c <= 80; ++c) out.push_back(static_cast<char>(screen.cell(row, c).code));
  return out;
}

// The attributes of a row's cells, from and to a column.
inline bool rowHasAttribute(const platform::TextScreen& screen, int row, int fg, int bg,
                            int from = 1, int to = 80) {
  for (int c = from; c <= to; ++c) {
    if (screen.cell(row, c).attribute != platform::makeAttribute(fg, bg)) return false;
  }
  return true;
}

struct RunResult {
  std::unique_ptr<platform::Console> console;
  int status = -1;
  // The screen as the last wait for a key showed it, or the final screen.
  const platform::TextScreen& lastWait() const {
    return console->screensAtWaits().empty() ? console->finalScreen()
                                             : console->screensAtWaits().back();
  }
  std::string text() const { return platform::screenText(lastWait()); }
  int waits() const { return static_cast<int>(console->screensAtWaits().size()); }
  int tones() const { return console->tonesSounded(); }
};

// Runs the whole program on a command line (the arguments as typed) with keys,
// through the given file system.
inline RunResult runGlimra(platform::FileSystem& files, const std::vector<std::string>& arguments,
                           const std::string& keys = "",
                           platform::Adapter adapter = platform::Adapter::colour,
                           bool refuse43Rows = false) {
  RunResult result;
  result.console = platform::Console::headless({keys, adapter, refuse43Rows});
  result.console->recordWaits(true);
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  files.setTypedNames(views);
  scan::Scanner scanner;
  result.status = control::runProgram(control::commandTail(views), *result.console, files, scanner);
  return result;
}

// The same through a file system of its own.
inline RunResult runGlimra(const std::vector<std::string>& arguments, const std::string& keys = "",
                           platform::Adapter adapter = platform::Adapter::colour,
                           bool refuse43Rows = false) {
  platform::FileSystem files;
  return runGlimra(files, arguments, keys, adapter, refuse43Rows);
}

}  // namespace glimra::testing
