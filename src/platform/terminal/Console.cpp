// The platform console: keyboard buffer, tone, display refresh and the view
// that does not need a terminal.
#include "platform/terminal/Console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process/Descriptors.h"
#include "platform/process/OutOfMemory.h"
#include "platform/process/Signals.h"
#include "platform/process/StandardError.h"
#include "platform/process/TerminalAnswers.h"
#include "platform/terminal/TerminalView.h"

namespace glimra::platform {
namespace {

constexpr std::int64_t kMillisecond = 1'000'000;

// Standard output is not a terminal: nothing is drawn during the run, and the
// final screen is printed as plain text rows when it ends.
class PlainView final : public ScreenView {
 public:
  // outputClosed: standard output was closed when the program started.
  // announceWaits: the keys come from a terminal that shows nothing, so each wait
  // for a key is said on standard error, with the status row's text.
  // outputTerminal: standard output is a terminal, which gets the final screen
  // alone. printsNothing: standard output holds something else (the output's
  // records), and neither the final screen nor what follows it goes there.
  PlainView(bool outputClosed, bool announceWaits, bool outputTerminal, bool printsNothing)
      : outputClosed_(outputClosed),
        announceWaits_(announceWaits),
        outputTerminal_(outputTerminal),
        printsNothing_(printsNothing) {}
  void present(const TextScreen& screen, Presenting moment) override {
    if (announceWaits_ && moment == Presenting::awaitingKey) announceWait(screen);
  }
  void tone(int, int) override {}
  int finish(const TextScreen& finalScreen) override {
    if (finished_) return 0;
    finished_ = true;
    if (printsNothing_) return 0;
    if (outputClosed_) return EBADF;
    // Row by row from the stack: the print needs no memory, so that it works
    // when memory has run out.
    char row[TextScreen::kColumns * 3 + 1];
    int blankRows = 0;  // empty rows wait until a row with text follows them
    for (int r = 1; r <= finalScreen.screenRows(); ++r) {
      const std::size_t length = plainRow(finalScreen, r, row);
      if (length == 0) {
        ++blankRows;
        continue;
      }
      for (; blankRows > 0; --blankRows) {
        if (const int error = writeAll(1, "\n", 1); error != 0) return error;
      }
      row[length] = '\n';
      if (const int error = writeAll(1, row, length + 1); error != 0) return error;
    }
    return 0;
  }
  bool printsAfter() const override {
    return !outputClosed_ && !outputTerminal_ && !printsNothing_;
  }
  int printAfter(std::string_view lines) override {
    if (!printsAfter()) return 0;
    return writeAll(1, lines.data(), lines.size());
  }

 private:
  // "glimra: " and the status row as one line, its runs of blanks made one; built on
  // the stack, as an ending may come when memory has run out.
  static void announceWait(const TextScreen& screen) {
    char row[TextScreen::kColumns * 3 + 1];
    const std::size_t length = plainRow(screen, screen.screenRows() - 1, row);
    char line[sizeof row + 16] = "glimra:";
    std::size_t at = 7;
    for (std::size_t i = 0; i < length; ++i) {
      if (row[i] == ' ' && (i + 1 == length || row[i + 1] == ' ')) continue;
      line[at++] = row[i];
    }
    line[at++] = '\n';
    writeAll(2, line, at);
  }

  bool outputClosed_;
  bool announceWaits_;
  bool outputTerminal_;
  bool printsNothing_;
  bool finished_ = false;
};

bool descriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The controlling terminal opened for its keys, when fd is that terminal; else -1,
// with the system's error in error when it is but cannot be opened. It stays open
// for the process's life.
int controllingTerminalAt(int fd, int& error) {
  // fd is the session's controlling terminal (which /dev/tty stands for) only
  // when the terminal names this session as its own.
  if (!::isatty(fd) || ::tcgetsid(fd) != ::getsid(0)) return -1;
  const int opened = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) error = errno;
  return opened;
}

// Says once why nothing is drawn on the terminal on standard output: the
// system's error that kept it from being driven, or else the terminal's own kind.
void reportUndrawableTerminal(int error) {
  if (error != 0) {
    reportToStandardError(std::string("glimra: the screen cannot be drawn: ") +
                          std::strerror(error) +
                          "; the final screen is printed when the program ends");
    return;
  }
  const char* term = std::getenv("TERM");
  const std::string which =
      term == nullptr || *term == '\0' ? "TERM not set" : "TERM=" + std::string(term);
  reportToStandardError("glimra: this terminal (" + which +
                        ") cannot show the screen; the final screen is printed when the program "
                        "ends");
}

// A closed standard descriptor would be handed to the next file opened, and the
// final screen or the lines printed into it: each one is held with /dev/null instead.
void holdClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!descriptorOpen(fd)) {
      const int held = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (held >= 0 && held != fd) ::close(held);
    }
  }
}

}  // namespace

std::unique_ptr<Console> Console::forProcess(bool inputIsData, bool outputIsRecords) {
  const bool inOpen = descriptorOpen(0);
  const bool outOpen = descriptorOpen(1);
  holdClosedStandardDescriptors();
  const bool outTerminal = ::isatty(1);
  // The final screen printed into a file, or a report, past the file size limit:
  // the write fails and the program says so, as for the output file.
  if (!outTerminal || !::isatty(2)) keepOutputWritesWhole();
  // The data on standard input leaves the keys to the terminal the user sits at.
  int keysError = 0;
  const int keyFd = inputIsData ? controllingTerminalAt(1, keysError) : 0;
  const bool inTerminal = inputIsData ? keyFd >= 0 : inOpen && ::isatty(0);
  PlatformData data = platformDataFor(Adapter::colour);
  std::unique_ptr<ScreenView> view;
  int viewError = 0;
  if (outTerminal) {
    view = openTerminalView(data, viewError);
    // A terminal that could be drawn on but for the memory it takes is no
    // terminal that cannot show the screen.
    if (viewError == ENOMEM) endOutOfMemory();
  }
  const bool drawn = view != nullptr;
  std::unique_ptr<KeySource> keys;
  bool keysAtBlindTerminal = false;
  if (inTerminal && drawn) {
    keys = terminalKeys(keyFd);
  } else if (inTerminal && outTerminal) {
    // The user sits at a terminal that shows no screen: the keys still work.
    keys = rawTerminalKeys(keyFd, keysError);
    keysAtBlindTerminal = keys != nullptr;
  }
  // A user at the terminal with no keys could neither pause nor stop the scan, and
  // what they typed would reach the shell: such a run is not begun.
  if (outTerminal && keysError != 0) {
    reportToStandardError(std::string("glimra: the keys cannot be read from the terminal: ") +
                          std::strerror(keysError));
    return nullptr;
  } else if (!inTerminal && inOpen && !inputIsData) {
    keys = byteKeys(0);
  }
  if (!drawn) {
    view = std::make_unique<PlainView>(!outOpen, keysAtBlindTerminal, outTerminal, outputIsRecords);
  }
  // Keys typed at a terminal count only while the user sits at it.
  if (!keys) keys = noKeys();
  if (outTerminal && !drawn) reportUndrawableTerminal(viewError);
  return std::make_unique<Console>(std::move(view), std::move(keys), data);
}

std::unique_ptr<Console> Console::forNoScreen() {
  if (!descriptorOpen(1)) {
    reportToStandardError(std::string("glimra: standard output: ") + std::strerror(EBADF));
    return nullptr;
  }
  holdClosedStandardDescriptors();
  // Lines written past the file size limit fail and are said, as the records do.
  keepOutputWritesWhole();
  return std::make_unique<Console>(std::make_unique<PlainView>(false, false, false, true), noKeys(),
                                   platformDataFor(Adapter::colour));
}

Console::Console(std::unique_ptr<ScreenView> view, std::unique_ptr<KeySource> keys,
                 PlatformData data, PollTiming timing)
    : data_(data),
      view_(std::move(view)),
      keys_(std::move(keys)),
      timing_(timing),
      nextPresent_(timing.frameInterval == PollTiming::kNever ? PollTiming::kNever : 0) {
  view_->answersComeFrom(keys_->terminalDescriptor());
}

Console::~Console() { stop(); }

bool Console::setScreenSize(int rows) {
  if (!view_->canShow(rows)) return false;
  beforeReset_ = screen_;
  screen_.setScreenSize(rows);
  return true;
}

const TextScreen& Console::finalScreen() const {
  if (beforeReset_ && screen_.isPristine()) return *beforeReset_;
  return screen_;
}

KeyText Console::pollSlow() {
  const std::int64_t now = monotonicNanos();
  if (!keysFlowing_ && now - lastLook_ < timing_.lookInterval) {
    pollCountdown_ = timing_.pollStride;
    return KeyText{};
  }
  lastLook_ = now;
  readKeys(now);
  // Keys typed ahead are taken one a poll however many there are: while reads
  // bring bytes, the poll after the queue runs dry reads again.
  pollCountdown_ = keysFlowing_ ? 1 : timing_.pollStride;
  if (now >= nextPresent_ || viewReady_) presentDue_ = true;
  return queue_.pop();
}

void Console::readKeys(std::int64_t now) {
  keysFlowing_ = keys_->read(now, queue_);
  const std::int64_t keyDeadline = keys_->keyDeadline();
  keyComing_ = keyDeadline != kNoDeadline && now < keyDeadline;
  // The terminal's answers come with the keys; a frame held back for them may go.
  if (const int answers = keys_->takeStatusAnswers(); answers > 0 && view_->catchUp(answers)) {
    viewReady_ = true;
  }
  if (keys_->hungUp() && !hangUpRaised_) [[unlikely]] {
    // A terminal that hangs up ends the run as SIGHUP does; where SIGHUP is ignored,
    // the run goes on without keys.
    hangUpRaised_ = true;
    raiseHangUp();
  }
}

void Console::show(Presenting moment) {
  const std::int64_t start = monotonicNanos();
  view_->present(screen_, moment);
  presentDue_ = false;
  viewReady_ = false;
  if (timing_.frameInterval == PollTiming::kNever) return;
  const std::int64_t cost = monotonicNanos() - start;
  nextPresent_ = start + std::max(timing_.frameInterval, timing_.presentShare * cost);
  // A frame held back is due again when the view can take it, if that comes sooner.
  const std::int64_t owed = view_->nextLook();
  if (owed < nextPresent_) nextPresent_ = std::max(owed, start + kMillisecond);
}

void Console::waitOnce(int descriptor, std::int64_t deadline, Presenting moment, bool& data,
                       int watched) {
  const std::int64_t now = monotonicNanos();
  const std::int64_t wake = std::min(deadline, view_->nextLook());
  const std::int64_t left = std::max<std::int64_t>(0, wake - now);
  const timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                         static_cast<long>(left % 1'000'000'000)};
  // poll passes over the negative descriptors.
  pollfd p[5] = {{descriptor, POLLIN, 0},
                 // A full queue takes no more keys: their bytes wait unread.
                 {keys_->ended() || queue_.room() == 0 ? -1 : keys_->descriptor(), POLLIN, 0},
                 {view_->wakeDescriptor(), POLLIN, 0},
                 {view_->outputDescriptor(), POLLOUT, 0},
                 // No event asked: only an error or a hang-up is reported.
                 {watched, 0, 0}};
  const int ready = ::ppoll(p, 5, wake == kNoDeadline ? nullptr : &timeout, nullptr);
  // A failed poll: let the read itself find the fault.
  data = p[0].revents != 0 || p[4].revents != 0 || (ready < 0 && errno != EINTR && descriptor >= 0);
  if (ready > 0 && (p[2].revents & POLLIN) && view_->handleWake()) viewReady_ = true;
  // The terminal took more, or a wait for its answer ran out.
  if (view_->catchUp(0)) viewReady_ = true;
  if (viewReady_) show(moment);
}

void Console::wantWheel(bool wanted) {
  keys_->wantWheel(wanted);
  if (wanted) return;
  KeyQueue kept;
  while (!queue_.empty()) {
    const KeyText key = queue_.pop();
    const bool wheel =
        key.length == 2 && key.bytes[0] == 0 &&
        (key.bytes[1] == scanCodes::kWheelUp || key.bytes[1] == scanCodes::kWheelDown);
    if (!wheel) kept.push(key);
  }
  queue_ = kept;
}

KeyText Console::waitForKey() {
  show(Presenting::awaitingKey);
  for (;;) {
    if (queue_.empty()) readKeys(monotonicNanos());
    if (viewReady_) show(Presenting::awaitingKey);
    if (!queue_.empty()) return queue_.pop();
    if (keys_->ended()) return KeyText{};
    bool data = false;
    waitOnce(-1, keys_->deadline(), Presenting::awaitingKey, data);
  }
}

bool Console::waitForKeyOrData(int descriptor, int watched) {
  show(Presenting::awaitingData);
  for (;;) {
    if (queue_.empty()) readKeys(monotonicNanos());
    if (viewReady_) show(Presenting::awaitingData);
    if (!queue_.empty()) return false;
    bool data = false;
    waitOnce(descriptor, keys_->ended() ? kNoDeadline : keys_->deadline(), Presenting::awaitingData,
             data, watched);
    if (data) return true;
  }
}

bool Console::waitForKeyUntil(std::int64_t deadline, std::size_t known) {
  std::int64_t now = monotonicNanos();
  // The screen as the caller left it is owed a frame: when a refresh is not yet due
  // at the start, the wait wakes for it, so that no long wait leaves it unshown.
  bool owed = true;
  for (;;) {
    if (queue_.size() <= known) readKeys(now);
    if ((owed && now >= nextPresent_) || viewReady_) {
      show(Presenting::running);
      owed = false;
    }
    if (queue_.size() > known) return true;
    if (now >= deadline) return false;
    // A key's sequence that waits on the clock (a lone Esc) is finished on time.
    bool data = false;
    const std::int64_t frame = owed ? nextPresent_ : kNoDeadline;
    waitOnce(-1, std::min({deadline, keys_->deadline(), frame}), Presenting::running, data);
    now = monotonicNanos();
  }
}

KeyText Console::waitForKeyComing() {
  std::int64_t now = monotonicNanos();
  if (now >= nextPresent_) show(Presenting::running);
  for (;;) {
    if (queue_.empty()) readKeys(now);
    if (viewReady_) show(Presenting::running);
    if (!queue_.empty() || !keyComing_) return queue_.pop();
    bool data = false;
    waitOnce(-1, keys_->keyDeadline(), Presenting::running, data);
    now = monotonicNanos();
  }
}

void Console::readAwaitedAnswers() {
  const std::int64_t until = monotonicNanos() + kLastAnswersWait;
  while (view_->awaitsAnswers() && !keys_->ended()) {
    const std::int64_t now = monotonicNanos();
    if (now >= until) return;
    readKeys(now);
    if (!view_->awaitsAnswers()) return;
    pollfd p[2] = {{keys_->descriptor(), POLLIN, 0}, {view_->outputDescriptor(), POLLOUT, 0}};
    ::poll(p, 2, static_cast<int>((until - now) / kMillisecond + 1));
    view_->catchUp(0);
  }
}

int Console::stop() {
  if (stopped_) return 0;
  stopped_ = true;
  // The terminal's answers still to come are read here, never by the shell.
  readAwaitedAnswers();
  keys_->finish();
  return view_->finish(finalScreen());
}

}  // namespace glimra::platform
