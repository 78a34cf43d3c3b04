// The tmux driver: commands through the shell, captures parsed into cells.
#include "Tmux.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace glimra::terminal_testing {
namespace {

// Runs tmux through the shell and turns what it prints into rows of cells that can be compared.
// TmuxPane::tmux() quotes each argument, builds one command line and reads its output here; the
// pane's other methods go through it. cells() hands a capture to parseEscapedCapture(), which
// keeps one pen that applySgr() changes and stamps it on each glyph. Exit statuses are dropped and
// tmux's error output is discarded, so a failed tmux command shows up as empty text; an exception
// comes only when the pipe cannot be opened.
std::string commandOutput(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
  std::string out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Decodes one UTF-8 sequence at text[at], moving at past it.
char32_t decodeUtf8(const std::string& text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  int more = 0;
  char32_t value = lead;
  if (lead >= 0xF0) {
    more = 3;
    value = lead & 0x07;
  } else if (lead >= 0xE0) {
    more = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xC0) {
    more = 1;
    value = lead & 0x1F;
  }
  for (; more > 0 && at < text.size(); --more) {
    value = (value << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  return value;
}

// An empty list is ESC[m, which resets like code 0. Codes are applied in order, so in 0;1 the bold
// survives the reset.
void applySgr(const std::vector<int>& codes, PaneCell& pen) {
  if (codes.empty()) pen = PaneCell{};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int c = codes[i];
    if (c == 0) {
      pen = PaneCell{};
    } else if (c == 1) {
      pen.bold = true;
    } else if (c == 22) {
      pen.bold = false;
    } else if (c == 7) {
      pen.reverse = true;
    } else if (c == 27) {
      pen.reverse = false;
    } else if (c >= 30 && c <= 37) {
      pen.fg = c - 30;
    } else if (c >= 90 && c <= 97) {
      // The bright colours follow the eight plain ones: 94 becomes 12.
      pen.fg = c - 90 + 8;
    } else if (c == 39) {
      pen.fg = -1;
    } else if (c >= 40 && c <= 47) {
      pen.bg = c - 40;
    } else if (c >= 100 && c <= 107) {
      pen.bg = c - 100 + 8;
    } else if (c == 49) {
      pen.bg = -1;
    } else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      (c == 38 ? pen.fg : pen.bg) = codes[i + 2];
      // Steps over the 5 and the colour number; otherwise 38;5;1 would also turn on bold.
      i += 2;
    }
  }
}

}  // namespace

PaneRows parseEscapedCapture(const std::string& capture) {
  PaneRows rows(1);
  // Lives outside the row handling because a newline does not reset the look: a colour set on one
  // row holds on the next until a code changes it.
  PaneCell pen;
  std::size_t at = 0;
  while (at < capture.size()) {
    const char c = capture[at];
    if (c == '\n') {
      rows.emplace_back();
      ++at;
    } else if (c == '\033' && at + 1 < capture.size() && capture[at + 1] == '[') {
      at += 2;
      std::vector<int> codes;
      int value = 0;
      bool any = false;
      while (at < capture.size() &&
             (std::isdigit(static_cast<unsigned char>(capture[at])) || capture[at] == ';')) {
        if (capture[at] == ';') {
          codes.push_back(value);
          value = 0;
          any = false;
        } else {
          value = value * 10 + (capture[at] - '0');
          any = true;
        }
        ++at;
      }
      // The last number has no semicolon after it, so it is added here: 1;31 stores 1 in the loop
      // and 31 now. A bare ESC[m leaves the list empty.
      if (any || !codes.empty()) codes.push_back(value);
      // The final byte is consumed whatever it is, so sequences other than SGR vanish without
      // becoming cells.
      const char final = at < capture.size() ? capture[at++] : 'm';
      if (final == 'm') applySgr(codes, pen);
    } else {
      PaneCell cell = pen;
      cell.glyph = decodeUtf8(capture, at);
      rows.back().push_back(cell);
    }
  }
  // The newline ending the last row has opened one more, empty row. Only that one goes; an empty
  // capture gives no rows at all.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The reverse of decodeUtf8(): 0x2500 becomes E2 94 80.
std::string rowText(const std::vector<PaneCell>& row) {
  std::string out;
  for (const PaneCell& cell : row) {
    const char32_t g = cell.glyph;
    if (g < 0x80) {
      out.push_back(static_cast<char>(g));
    } else if (g < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (g >> 6)));
      out.push_back(static_cast<char>(0x80 | (g & 0x3F)));
    } else if (g < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (g >> 12)));
      out.push_back(static_cast<char>(0x80 | ((g >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (g & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (g >> 18)));
      out.push_back(static_cast<char>(0x80 | ((g >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((g >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (g & 0x3F)));
    }
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const Look& look) {
  return out << "{fg " << look.fg << ", bg " << look.bg << (look.bold ? ", bold" : "")
             << (look.reverse ? ", reverse" : "") << "}";
}

Look lookOf(const PaneCell& cell) { return Look{cell.fg, cell.bg, cell.bold, cell.reverse}; }

// The bounds count from 0 but the printed columns from 1, so a mismatch in row[0] reads "
// 1={...}". A to beyond the row's end is cut to its length.
std::string columnsNotLike(const std::vector<PaneCell>& row, const Look& look, std::size_t from,
                           std::size_t to) {
  std::ostringstream off;
  for (std::size_t i = from; i < to && i < row.size(); ++i) {
    if (!(lookOf(row[i]) == look)) off << " " << i + 1 << "=" << lookOf(row[i]);
  }
  return off.str();
}

// Blank rows at the top or between others stay, so an index here is still the pane's row number.
std::vector<std::string> screenLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Nothing is special inside single quotes except the quote itself, which has to close the string,
// add an escaped quote and reopen it: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

bool tmuxInstalled() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxPane::TmuxPane(int columns, int rows, const std::filesystem::path& dir,
                   const std::string& script) {
  static std::atomic<int> serial{0};
  // The process id keeps parallel test processes apart, the atomic serial the panes within one
  // process.
  socket_ = "glimra-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  // The script path is quoted twice: here for the shell that tmux starts in the pane, and again in
  // tmux() for the shell that runs tmux.
  tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-c",
        dir.string(), "sh " + shellQuoted(script)});
}

TmuxPane::~TmuxPane() {
  // Must be asked before kill-server, since only a running server can answer.
  const std::string socketFile = format("#{socket_path}");
  tmux({"kill-server"});
  // The server leaves its socket file behind.
  if (!socketFile.empty()) ::unlink(socketFile.c_str());
}

std::string TmuxPane::tmux(const std::vector<std::string>& arguments) const {
  // Its own configuration-free server; UTF-8 whatever the locale of the tests.
  std::string command = "env -u TMUX tmux -u -f /dev/null -L " + shellQuoted(socket_);
  for (const std::string& a : arguments) command += " " + shellQuoted(a);
  return commandOutput(command + " 2>/dev/null");
}

std::string TmuxPane::text() const { return tmux({"capture-pane", "-p"}); }

PaneRows TmuxPane::cells() const {
  // -e writes colours and attributes as escape sequences; -N keeps trailing spaces, which may
  // carry a background of their own.
  return parseEscapedCapture(tmux({"capture-pane", "-e", "-N", "-p"}));
}

std::string TmuxPane::format(const std::string& format) const {
  // tmux ends its answer with a newline, which would spoil a value used as a path, as in
  // terminalModes().
  std::string out = tmux({"display-message", "-p", format});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TmuxPane::sendKeys(const std::string& keys) const { tmux({"send-keys", keys}); }

void TmuxPane::resize(int columns, int rows) const {
  tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

termios TmuxPane::terminalModes() const {
  const std::string tty = format("#{pane_tty}");
  // O_NOCTTY keeps the pane's terminal from becoming the test process's controlling terminal, and
  // O_CLOEXEC keeps the descriptor out of the commands it starts.
  const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the pane's terminal " + tty);
  termios modes{};
  // The result is kept and checked after the close, so that throwing does not leak the descriptor.
  const int got = ::tcgetattr(fd, &modes);
  ::close(fd);
  if (got != 0) throw std::runtime_error("cannot read the modes of " + tty);
  return modes;
}

int notedPid(const ScratchDir& dir) {
  if (!waitUntil([&] { return !dir.read("pid").empty(); })) return -1;
  const int pid = std::atoi(dir.read("pid").c_str());
  // atoi gives 0 for text that is no number, which is reported as -1 too.
  return pid > 0 ? pid : -1;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the deadline, so the condition is tried at least once even with a zero limit,
    // and once more after the last sleep.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace glimra::terminal_testing
