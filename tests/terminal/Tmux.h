// Drives tmux, a real terminal emulator, for the terminal view's tests: a pane
// running a script, what the pane shows cell by cell, and its terminal's modes.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/Files.h"

namespace glimra::terminal_testing {

// One cell as tmux shows it. Colours are terminal colour numbers, -1 the default.
struct PaneCell {
  char32_t glyph = U' ';
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};
using PaneRows = std::vector<std::vector<PaneCell>>;

// The colours and attributes of a cell; none bold or reverse unless said.
struct Look {
  int fg;
  int bg;
  bool bold = false;
  bool reverse = false;
  bool operator==(const Look&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Look& look);
Look lookOf(const PaneCell& cell);

// The rows of `capture-pane -e -N -p`: one cell per code point, the SGR state
// carried from cell to cell as tmux writes it.
PaneRows parseEscapedCapture(const std::string& capture);

// The columns (from 0) in [from, to) of the row whose cells do not have the look,
// with the look they have; "" when all have it.
std::string columnsNotLike(const std::vector<PaneCell>& row, const Look& look, std::size_t from = 0,
                           std::size_t to = SIZE_MAX);

// A row's glyphs as UTF-8, for messages and searches.
std::string rowText(const std::vector<PaneCell>& row);

// The rows of a pane's text without their trailing blanks, trailing empty rows dropped.
std::vector<std::string> screenLines(const std::string& text);

bool tmuxInstalled();

// word in single quotes, for a shell command line.
std::string shellQuoted(const std::string& word);

using glimra::testing::ScratchDir;

// A tmux server of its own with one pane of the given size running `sh script`
// in dir; the server is killed at the end.
class TmuxPane {
 public:
  TmuxPane(int columns, int rows, const std::filesystem::path& dir, const std::string& script);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Runs tmux on this server; its standard output.
  std::string tmux(const std::vector<std::string>& arguments) const;
  std::string text() const;  // the pane's rows, trailing blanks trimmed
  PaneRows cells() const;
  std::string format(const std::string& format) const;  // display-message -p
  void sendKeys(const std::string& keys) const;         // tmux key names, e.g. "C-z"
  void resize(int columns, int rows) const;
  // The modes of the pane's terminal, read from outside.
  termios terminalModes() const;

 private:
  std::string socket_;
};

// The pid that a pane's script wrote into the file pid in dir, waiting for it;
// -1 when it never came.
int notedPid(const ScratchDir& dir);

// Polls condition every 20 ms until it holds or the time is up. The limit is only
// there to fail at last: a loaded machine may take seconds for what is usually at once.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace glimra::terminal_testing
