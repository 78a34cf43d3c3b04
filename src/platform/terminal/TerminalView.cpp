// The user's terminal as a view of the video memory: set up, given frames as its
// pacer allows, and given back. Keys are not read here: the console reads and
// decodes them itself. ncurses draws (the painter) into memory, and the output
// sends what it drew as fast as the terminal takes it.
#include "platform/terminal/TerminalView.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/Clock.h"
#include "platform/process/Signals.h"
#include "platform/process/StandardError.h"
#include "platform/terminal/FramePacer.h"
#include "platform/terminal/ScreenPainter.h"
#include "platform/terminal/TakenTerminal.h"
#include "platform/terminal/TerminalGlyphs.h"
#include "platform/terminal/TerminalInfo.h"
#include "platform/terminal/TerminalOutput.h"
#include "platform/terminal/Utf8Probe.h"

// Last: curses' macros would clash with the names above.
#include <curses.h>

namespace glimra::platform {
namespace {

constexpr int kOut = 1;  // the terminal is the one on standard output

// The request after each frame: the cursor's place, which every VT100-compatible
// terminal answers ("CSI row ; column R"), st included, which answers no status
// request (CSI 5 n).
constexpr std::string_view kFrameRequest = "\033[6n";
// The mouse reported while the program has the terminal (button presses, in the
// SGR form where the terminal has it), and not after: a wheel notch then comes as
// a report, which is no key, and never as the arrow keys, or ^Y and ^E, that
// terminals send for it on the alternate screen when nobody reads the mouse.
// Alternate scrolling (mode 1007) is left as the user set it: it acts only while
// no program reads the mouse. Selecting text then takes Shift in most terminals.
constexpr std::string_view kMouseOn = "\033[?1000h\033[?1006h";
constexpr std::string_view kMouseOff = "\033[?1006l\033[?1000l";
// How long the terminal may take to answer whether it decodes UTF-8.
constexpr std::int64_t kProbeWait = 300 * FramePacer::kMillisecond;
// How long the bytes that give the terminal back may take to leave.
constexpr std::int64_t kLeaveWait = 1000 * FramePacer::kMillisecond;

// The terminal a descriptor reaches: the device under /dev/tty too, whose own
// device number names no terminal.
std::optional<dev_t> terminalDevice(int fd) {
  if (fd < 0 || ::isatty(fd) != 1) return std::nullopt;
  unsigned int device = 0;
  if (::ioctl(fd, TIOCGDEV, &device) == 0) return makedev(major(device), minor(device));
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return status.st_rdev;
}

// Whether the terminal on standard output shows each byte as a character (an
// 8-bit terminal): asked with the terminal out of canonical mode and echo for a
// moment, its answers read where they come, on standard output or input. A
// terminal that does not answer in time is taken for one that decodes UTF-8;
// reportsOwed: the answers it had not sent by then.
bool eightBitTerminal(TerminalOutput& output, TakenTerminal& taken, const termios& original,
                      int& reportsOwed) {
  reportsOwed = 0;
  int in = -1;
  const int flags = ::fcntl(kOut, F_GETFL);
  struct stat shown {};
  struct stat keys {};
  if (flags >= 0 && (flags & O_ACCMODE) != O_WRONLY) {
    in = kOut;
  } else if (::isatty(0) == 1 && ::fstat(0, &keys) == 0 && ::fstat(kOut, &shown) == 0 &&
             keys.st_rdev == shown.st_rdev) {
    in = 0;
  }
  if (in < 0) return false;
  termios asking = original;
  asking.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  asking.c_cc[VMIN] = 1;
  asking.c_cc[VTIME] = 0;
  if (!taken.take(asking)) return false;
  const TerminalDecoding decoding =
      probeDecoding(output, in, monotonicNanos() + kProbeWait, reportsOwed);
  taken.take(original);
  return decoding == TerminalDecoding::eightBit;
}

// What gives the terminal back from a signal handler, as endwin would, for a
// screen of that many lines (0 before it is known).
std::string leaveBytes(const TerminalCapabilities& caps, int lines) {
  // Cancels an escape sequence that a frame cut short may have left open.
  std::string out(1, kCancel);
  out += kMouseOff;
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

class TerminalView final : public ScreenView {
 public:
  TerminalView(SCREEN* screen, std::FILE* ncursesOut, std::unique_ptr<TerminalOutput> output,
               TerminalCapabilities caps, TakenTerminal taken, bool eightBit, int probeOwed)
      : screen_(screen),
        ncursesOut_(ncursesOut),
        output_(std::move(output)),
        caps_(std::move(caps)),
        taken_(std::move(taken)),
        probeOwed_(probeOwed),
        painter_(eightBit) {
    const char* term = std::getenv("TERM");
    linuxConsole_ = term != nullptr &&
                    (std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0);
    adoptTerminalSize();
    output_->append(kMouseOn);
  }

  ~TerminalView() override { leave(); }

  bool colour() const { return painter_.colour(); }

  void present(const TextScreen& screen, Presenting moment) override {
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
    const bool all = repaint_;
    repaint_ = false;
    if (painter_.draw(screen, all)) sendFrame(moment == Presenting::awaitingKey);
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
    // Answers come in order: the probe's late ones first, which answer no frame.
    const int forProbe = std::min(answers, probeOwed_);
    probeOwed_ -= forProbe;
    answers -= forProbe;
    if (answers > 0) {
      pacer_.answered(answers);
      noteAwaited();
    }
    sendPending();
    return !output_->gone() && pacer_.due(monotonicNanos(), output_->behind());
  }

  void answersComeFrom(int fd) override {
    const std::optional<dev_t> keys = terminalDevice(fd);
    answerFd_ = keys && keys == terminalDevice(output_->terminal()) ? fd : -1;
    pacer_.answersReadable(answerFd_ >= 0);
  }

  bool awaitsAnswers() const override {
    return !finished_ && (pacer_.awaitsAnswers() || (answerFd_ >= 0 && probeOwed_ > 0));
  }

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
    output_->append(kMouseOff);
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
    probeOwed_ = 0;
    noteAwaited();
    taken_.takeAgain();
    output_->append(caps_.enterScreen);
    output_->append(kMouseOn);
    painter_.afterStop();
    adoptTerminalSize();
  }

  // Writes what waits; the terminal's answer to a request that has left is awaited.
  void sendPending() {
    output_->flush();
    pacer_.flushed(output_->behind());
  }

  // Sends the frame ncurses has drawn, with the request after it when the pacer
  // asks for one; a frame that changes nothing sends nothing.
  void sendFrame(bool awaitingKey) {
    refresh();
    const std::size_t before = output_->pendingBytes();
    output_->takeCaptured();
    if (pacer_.sent(monotonicNanos(), output_->pendingBytes() - before, awaitingKey)) {
      output_->append(kFrameRequest);
      noteAwaited();
    }
    sendPending();
  }

  // A signal that gives the terminal back reads the answers awaited first.
  void noteAwaited() { setAwaitedAnswers(answerFd_, pacer_.awaited() + probeOwed_); }

  void adoptTerminalSize() {
    winsize size{};
    if (::ioctl(kOut, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    taken_.leaveWith(leaveBytes(caps_, LINES));
  }

  SCREEN* screen_;
  std::FILE* ncursesOut_;  // the descriptor ncurses writes to, onto the capture
  std::unique_ptr<TerminalOutput> output_;
  TerminalCapabilities caps_;
  TakenTerminal taken_;
  int answerFd_ = -1;  // where the terminal's answers are read, -1 if nowhere
  FramePacer pacer_;
  int probeOwed_;  // the decoding probe's answers still to come
  ScreenPainter painter_;
  bool repaint_ = false;  // the next frame draws everything
  bool linuxConsole_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ScreenView> openTerminalView(PlatformData& data, int& error) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  const std::string previousLocale = current != nullptr ? current : "C";
  // Glyphs go out as UTF-8 unless the locale is not UTF-8 and the terminal is not
  // either (asked below): then in the locale's own character set.
  std::setlocale(LC_ALL, "");
  const bool utf8Locale = utf8Codeset();
  error = 0;
  const auto fail = [&](int cause) -> std::unique_ptr<ScreenView> {
    std::setlocale(LC_ALL, previousLocale.c_str());
    error = cause;
    return nullptr;
  };

  std::fflush(stdout);
  errno = 0;
  std::optional<TerminalCapabilities> caps = probeTerminal(kOut);
  if (!caps) return fail(lookUpFailure());
  termios original{};
  if (::tcgetattr(kOut, &original) != 0) return fail(errno);
  // The frames go out through a description of the terminal's own that never
  // blocks; the one the shell shares stays as it is.
  const int terminal = openTerminalWithoutBlocking(kOut);
  if (terminal < 0) return fail(errno);
  const int capture = openCapture();
  const int captureError = errno;
  auto output = std::make_unique<TerminalOutput>(capture, terminal);
  if (capture < 0) return fail(captureError);
  // ncurses sets the terminal's modes through a descriptor of the terminal, which
  // then writes into the capture.
  const int ncursesFd = ::fcntl(kOut, F_DUPFD_CLOEXEC, 3);
  if (ncursesFd < 0) return fail(errno);
  std::FILE* ncursesOut = ::fdopen(ncursesFd, "w");
  if (ncursesOut == nullptr) {
    const int cause = errno;
    ::close(ncursesFd);
    return fail(cause);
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
    const int cause = errno;
    std::fclose(ncursesOut);
    return fail(cause);
  }
  int probeOwed = 0;
  const bool eightBit = !utf8Locale && eightBitTerminal(*output, taken, original, probeOwed);
  if (!utf8Locale && !eightBit) std::setlocale(LC_CTYPE, "C.UTF-8");
  SCREEN* screen =
      newterm(caps->standIn.empty() ? nullptr : caps->standIn.c_str(), ncursesOut, stdin);
  if (screen == nullptr) {
    const int cause = lookUpFailure();
    std::fclose(ncursesOut);
    return fail(cause);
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

  auto view =
      std::make_unique<TerminalView>(screen, ncursesOut, std::move(output), std::move(*caps),
                                     std::move(taken), eightBit, probeOwed);
  if (!view->colour()) {
    data = platformDataFor(Adapter::monochrome);
  } else if (LINES >= terminalRowsFor(TextScreen::kMaxRows)) {
    data = platformDataFor(Adapter::enhanced);
  } else {
    data = platformDataFor(Adapter::colour);
  }
  return view;
}

}  // namespace glimra::platform
