// The user's terminal as a view of the video memory, drawn with ncursesw. Keys
// are not read here: the console reads and decodes them itself. ncurses writes
// into memory; the terminal gets a frame only once it has taken the last one and,
// where its answers can be read, answered the status request sent after it.
#include "platform/terminal/TerminalView.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset/Cp437.h"
#include "platform/process/Clock.h"
#include "platform/process/Signals.h"
#include "platform/process/StandardError.h"
#include "platform/terminal/FramePacer.h"
#include "platform/terminal/TakenTerminal.h"
#include "platform/terminal/TerminalInfo.h"
#include "platform/terminal/TerminalOutput.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace glimra::platform {
namespace {

constexpr int kOut = 1;  // the terminal is the one on standard output

// The status request; every VT100-compatible terminal answers "CSI 0 n".
constexpr std::string_view kStatusRequest = "\033[5n";
// How long the bytes that give the terminal back may take to leave.
constexpr std::int64_t kLeaveWait = 1000 * FramePacer::kMillisecond;

// PC colour number -> terminal colour number.
constexpr short kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool utf8Codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The notice's lines: its phrases, as many to a line as fit in width; a phrase
// longer than a line is cut.
std::vector<std::string> wrapPhrases(const std::vector<std::string>& phrases, int width) {
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& phrase : phrases) {
    if (!line.empty() && line.size() + 1 + phrase.size() > w) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line.push_back(' ');
    line += phrase;
    while (line.size() > w) {
      lines.push_back(line.substr(0, w));
      line.erase(0, w);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The terminal rows a screen of that many rows needs: all but its last, which the
// frame never writes.
int rowsNeeded(int screenRows) { return screenRows - 1; }

// What gives the terminal back from a signal handler, as endwin would, for a
// screen of that many lines (0 before it is known).
std::string leaveBytes(const TerminalCapabilities& caps, int lines) {
  // Cancels an escape sequence that a frame cut short may have left open.
  std::string out(1, kCancel);
  if (caps.exitScreen.empty() && lines > 0) {
    // No second screen to leave: go below the picture, as endwin does.
    const char* cup = tigetstr("cup");
    if (cup != nullptr && cup != reinterpret_cast<const char*>(-1)) {
      out += withoutPadding(tiparm(cup, lines - 1, 0));
    }
  }
  out += caps.resetAttributes;
  out += caps.normalCursor;
  out += caps.exitScreen;
  return out;
}

std::string sizeText(int columns, int rows) {
  return std::to_string(columns) + " x " + std::to_string(rows);
}

class TerminalView final : public ScreenView {
 public:
  TerminalView(SCREEN* screen, std::FILE* ncursesOut, std::unique_ptr<TerminalOutput> output,
               TerminalCapabilities caps, TakenTerminal taken)
      : screen_(screen),
        ncursesOut_(ncursesOut),
        output_(std::move(output)),
        caps_(std::move(caps)),
        taken_(std::move(taken)) {
    const char* term = std::getenv("TERM");
    linuxConsole_ = term != nullptr &&
                    (std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0);
    colour_ = has_colors();
    if (colour_) {
      start_color();
      sixteen_ = COLORS >= 16;
    }
    adoptTerminalSize();
  }

  ~TerminalView() override { leave(); }

  bool colour() const { return colour_; }

  void present(const TextScreen& screen, Presenting) override {
    if (finished_) return;
    bool repaint = false;  // what the terminal shows is unknown: clear it, draw everything
    if (takeTerminalResume()) {
      retake();
      repaint = true;
    }
    if (takeTerminalResize()) {
      adoptTerminalSize();
      repaint = true;
    }
    repaint_ = repaint_ || repaint;
    sendPending();
    if (output_->gone()) return;
    // A frame held back is drawn once the terminal has caught up, as the screen is then.
    if (!pacer_.offer(monotonicNanos(), output_->behind())) return;
    repaint = repaint_;
    repaint_ = false;
    const int rows = screen.screenRows();
    if (COLS < TextScreen::kColumns || LINES < rowsNeeded(rows)) {
      showNotice(rows, repaint);
      return;
    }
    noticeFor_.reset();
    // The frame never writes the screen's last row: a terminal one row short shows the rest.
    const int shown = std::min(rows, LINES);
    if (repaint || drawnRows_ != shown) {
      erase();
      if (repaint) clearok(curscr, TRUE);
      drawnRows_ = 0;
    }
    for (int row = 1; row <= shown; ++row) drawRow(screen, row);
    drawnRows_ = shown;
    move(std::min(screen.cursorRow(), shown) - 1, screen.cursorColumn() - 1);
    showCursor(true);
    sendFrame();
  }

  void tone(int hz, int ticks) override {
    if (finished_) return;
    std::string out;
    if (linuxConsole_) {
      // The console's bell takes its pitch (Hz) and length (ms) from these settings.
      const int ms = ticks * 10000 / 182;
      out += "\033[10;" + std::to_string(hz) + "]\033[11;" + std::to_string(ms) + "]";
    }
    out += caps_.ring;
    if (linuxConsole_) out += "\033[10]\033[11]";
    output_->append(out);
    sendPending();
  }

  int wakeDescriptor() const override { return finished_ ? -1 : terminalWakeDescriptor(); }

  bool handleWake() override {
    drainTerminalWake();
    return !finished_;
  }

  int outputDescriptor() const override {
    return !finished_ && output_->behind() && !output_->gone() ? output_->terminal() : -1;
  }

  std::int64_t nextLook() const override {
    if (finished_ || output_->gone()) return kNoDeadline;
    return pacer_.nextLook(output_->behind());
  }

  bool catchUp(int answers) override {
    if (finished_) return false;
    if (answers > 0) {
      pacer_.answered(answers);
      noteAwaited();
    }
    sendPending();
    return !output_->gone() && pacer_.due(monotonicNanos(), output_->behind());
  }

  void answersComeFrom(int fd) override {
    struct stat keys {};
    struct stat shown {};
    answerFd_ = fd >= 0 && ::fstat(fd, &keys) == 0 && ::fstat(output_->terminal(), &shown) == 0 &&
                        keys.st_rdev == shown.st_rdev
                    ? fd
                    : -1;
    pacer_.answersReadable(answerFd_ >= 0);
  }

  bool awaitsAnswers() const override { return !finished_ && pacer_.awaitsAnswers(); }

  int finish(const TextScreen&) override {
    leave();
    return 0;
  }

 private:
  // The look of one attribute byte: ncurses attributes and colour pair.
  struct Look {
    attr_t attributes = A_NORMAL;
    short pair = 0;
  };

  void leave() {
    if (finished_) return;
    finished_ = true;
    // A frame the terminal has not taken is of no use now; the bytes that give the
    // terminal back get a while to leave, and are dropped if it takes nothing.
    output_->abandon();
    if (!isendwin()) endwin();
    output_->takeCaptured();
    output_->drain(monotonicNanos() + kLeaveWait);
    taken_.giveBack();
    delscreen(screen_);
    std::fclose(ncursesOut_);
    taken_.disarm();
  }

  // Back from a stop, which gave the terminal back as endwin would and dropped what
  // it had not taken: the program's screen, modes and looks are taken again as they
  // were first taken, and all is drawn anew. Not through endwin and a refresh:
  // endwin would leave a screen that was left already, and clear a row of the user's.
  void retake() {
    output_->dropCaptured();
    output_->abandon();
    pacer_.restart();
    noteAwaited();
    taken_.takeAgain();
    output_->append(caps_.enterScreen);
    // The stop reset the looks and showed the cursor: ncurses must think so too.
    vidattr(A_NORMAL);
    curs_set(1);
    cursorShown_.reset();
    adoptTerminalSize();
  }

  // Writes what waits; the terminal's answer to a request that has left is awaited.
  void sendPending() {
    output_->flush();
    pacer_.flushed(output_->behind());
  }

  // Sends the frame ncurses has drawn, with the status request after it when the
  // pacer asks for one; a frame that changes nothing sends nothing.
  void sendFrame() {
    refresh();
    const std::size_t before = output_->pendingBytes();
    output_->takeCaptured();
    if (pacer_.sent(monotonicNanos(), output_->pendingBytes() - before)) {
      output_->append(kStatusRequest);
      noteAwaited();
    }
    sendPending();
  }

  // A signal that gives the terminal back reads the answers awaited first.
  void noteAwaited() { setAwaitedAnswers(answerFd_, pacer_.awaited()); }

  void adoptTerminalSize() {
    winsize size{};
    if (::ioctl(kOut, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    taken_.leaveWith(leaveBytes(caps_, LINES));
  }

  void showCursor(bool shown) {
    if (cursorShown_ == shown) return;
    curs_set(shown ? 1 : 0);
    cursorShown_ = shown;
  }

  void showNotice(int rows, bool repaint) {
    const std::array<int, 3> size = {COLS, LINES, rows};
    if (noticeFor_ == size && !repaint) return;
    noticeFor_ = size;
    drawnRows_ = 0;
    erase();
    if (repaint) clearok(curscr, TRUE);
    const std::vector<std::string> lines =
        wrapPhrases({"GLIMRA", "needs", "a", "terminal", "of",
                     sizeText(TextScreen::kColumns, rowsNeeded(rows)) + ";", "this", "one", "is",
                     sizeText(COLS, LINES) + "."},
                    COLS);
    const int shown = std::min(static_cast<int>(lines.size()), LINES);
    const int top = (LINES - shown) / 2;
    for (int i = 0; i < shown; ++i) {
      const int length = static_cast<int>(lines[static_cast<std::size_t>(i)].size());
      mvaddnstr(top + i, (COLS - length) / 2, lines[static_cast<std::size_t>(i)].c_str(), length);
    }
    showCursor(false);
    sendFrame();
  }

  // Sends the changed span of a row; everything when nothing is drawn yet.
  void drawRow(const TextScreen& screen, int row) {
    const Cell* cells = screen.rowCells(row);
    std::array<Cell, TextScreen::kColumns>& shadow = shadow_[static_cast<std::size_t>(row - 1)];
    int first = 0;
    int last = TextScreen::kColumns - 1;
    if (drawnRows_ != 0) {
      while (first <= last && cells[first] == shadow[static_cast<std::size_t>(first)]) ++first;
      if (first > last) return;
      while (cells[last] == shadow[static_cast<std::size_t>(last)]) --last;
    }
    std::array<cchar_t, TextScreen::kColumns> out{};
    for (int column = first; column <= last; ++column) {
      const Cell& cell = cells[column];
      const Look look = lookOf(cell.attribute);
      const wchar_t glyph[2] = {static_cast<wchar_t>(cp437Glyph(cell.code)), L'\0'};
      setcchar(&out[static_cast<std::size_t>(column)], glyph, look.attributes, look.pair, nullptr);
      shadow[static_cast<std::size_t>(column)] = cell;
    }
    mvadd_wchnstr(row - 1, first, &out[static_cast<std::size_t>(first)], last - first + 1);
  }

  Look lookOf(std::uint8_t attribute) {
    std::optional<Look>& known = looks_[attribute];
    if (!known) known = makeLook(attribute);
    return *known;
  }

  Look makeLook(std::uint8_t attribute) {
    const int fg = attribute & 15;
    const int bg = (attribute >> 4) & 7;  // the top bit is blink, not colour
    const bool bright = (fg & 8) != 0;
    Look look;
    if (!colour_) {
      if (bg != 0) look.attributes |= A_REVERSE;
      if (bright) look.attributes |= A_BOLD;
      return look;
    }
    short fgColour = kTerminalColour[fg & 7];
    if (bright && sixteen_) {
      fgColour = static_cast<short>(fgColour + 8);
    } else if (bright) {
      look.attributes |= A_BOLD;
    }
    look.pair = pairFor(fgColour, kTerminalColour[bg]);
    return look;
  }

  // Colour pairs are made as combinations first appear; none is ever changed.
  short pairFor(short fg, short bg) {
    short& pair = pairs_[static_cast<std::size_t>(fg * 8 + bg)];
    if (pair == 0 && nextPair_ < COLOR_PAIRS && init_pair(nextPair_, fg, bg) == OK) {
      pair = nextPair_++;
    }
    return pair;
  }

  SCREEN* screen_;
  std::FILE* ncursesOut_;  // the descriptor ncurses writes to, onto the capture
  std::unique_ptr<TerminalOutput> output_;
  TerminalCapabilities caps_;
  TakenTerminal taken_;
  int answerFd_ = -1;  // where the terminal's answers are read, -1 if nowhere
  FramePacer pacer_;
  bool repaint_ = false;  // the next frame draws everything
  bool linuxConsole_ = false;
  bool colour_ = false;
  bool sixteen_ = false;
  bool finished_ = false;
  int drawnRows_ = 0;  // rows shown that the shadow holds; 0 when the next draw must send all
  std::array<std::array<Cell, TextScreen::kColumns>, TextScreen::kMaxRows> shadow_{};
  std::optional<std::array<int, 3>> noticeFor_;  // columns, lines, rows the notice shows
  std::optional<bool> cursorShown_;
  std::array<std::optional<Look>, 256> looks_{};
  std::array<short, 16 * 8> pairs_{};
  short nextPair_ = 1;
};

}  // namespace

std::unique_ptr<ScreenView> openTerminalView(PlatformData& data) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  const std::string previousLocale = current != nullptr ? current : "C";
  // Glyphs go out as UTF-8, whatever locale the user has.
  std::setlocale(LC_ALL, "");
  if (!utf8Codeset()) std::setlocale(LC_CTYPE, "C.UTF-8");
  const auto fail = [&]() -> std::unique_ptr<ScreenView> {
    std::setlocale(LC_ALL, previousLocale.c_str());
    return nullptr;
  };

  std::fflush(stdout);
  std::optional<TerminalCapabilities> caps = probeTerminal(kOut);
  termios original{};
  if (!caps || ::tcgetattr(kOut, &original) != 0) return fail();
  // The frames go out through a description of the terminal's own that never
  // blocks; the one the shell shares stays as it is.
  const int terminal = openTerminalWithoutBlocking(kOut);
  if (terminal < 0) return fail();
  const int capture = openCapture();
  // ncurses sets the terminal's modes through a descriptor of the terminal, which
  // then writes into the capture.
  const int ncursesFd = capture < 0 ? -1 : ::fcntl(kOut, F_DUPFD_CLOEXEC, 3);
  std::FILE* ncursesOut = ncursesFd < 0 ? nullptr : ::fdopen(ncursesFd, "w");
  auto output = std::make_unique<TerminalOutput>(capture, terminal);
  if (ncursesOut == nullptr) {
    if (ncursesFd >= 0) ::close(ncursesFd);
    return fail();
  }
  if (!caps->standIn.empty()) {
    // Said on the user's own screen, before the program's takes it.
    reportToStandardError("glimra: TERM=" + std::string(std::getenv("TERM")) +
                          " is not in the terminfo database; the terminal is driven as " +
                          caps->standIn);
  }
  TakenTerminal taken;
  // From here on a signal gives the terminal back, since newterm starts to take it.
  if (!taken.arm(terminal, original, leaveBytes(*caps, 0)) || !taken.take(original)) {
    std::fclose(ncursesOut);
    return fail();
  }
  SCREEN* screen =
      newterm(caps->standIn.empty() ? nullptr : caps->standIn.c_str(), ncursesOut, stdin);
  if (screen == nullptr) {
    std::fclose(ncursesOut);
    return fail();
  }
  cbreak();  // keeps ISIG: Ctrl-C and Ctrl-Z still send their signals
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);  // keys waiting never cut a refresh short
  idlok(stdscr, TRUE);
  // No flow control while the program has the terminal: Ctrl-S is a key, and never
  // stops the output.
  termios modes{};
  ::tcgetattr(kOut, &modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  taken.take(modes);
  // All that ncurses draws from now on is caught in memory.
  ::dup2(capture, ncursesFd);

  auto view = std::make_unique<TerminalView>(screen, ncursesOut, std::move(output),
                                             std::move(*caps), std::move(taken));
  if (!view->colour()) {
    data = platformDataFor(Adapter::monochrome);
  } else if (LINES >= rowsNeeded(TextScreen::kMaxRows)) {
    data = platformDataFor(Adapter::enhanced);
  } else {
    data = platformDataFor(Adapter::colour);
  }
  return view;
}

}  // namespace glimra::platform
