// The platform console: keyboard buffer, tone, display refresh and the views
// that do not need a terminal.
#include "platform/Console.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Descriptors.h"
#include "platform/TerminalView.h"

namespace glimra::platform {
namespace {

constexpr std::int64_t kMillisecond = 1'000'000;
constexpr std::int64_t kFrameInterval = 16'666'667;  // about 60 refreshes a second
constexpr std::int64_t kPresentShare = 50;  // a refresh may cost 1/50 of the time between two
constexpr int kPollStride = 16;             // pollKey calls between looks at the clock

// Shows nothing; the tests read the video memory itself.
class NullView final : public ScreenView {
 public:
  void present(const TextScreen&) override {}
  void tone(int, int) override {}
  void finish(const TextScreen&) override {}
};

// Standard output is not a terminal: nothing is drawn during the run, and the
// final screen is printed as plain text rows when it ends.
class PlainView final : public ScreenView {
 public:
  void present(const TextScreen&) override {}
  void tone(int, int) override {}
  void finish(const TextScreen& finalScreen) override {
    if (finished_) return;
    finished_ = true;
    const std::string text = screenText(finalScreen);
    writeAll(1, text.data(), text.size());
  }

 private:
  bool finished_ = false;
};

bool descriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}  // namespace

std::int64_t monotonicNanos() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

PlatformData platformDataFor(Adapter adapter) {
  PlatformData d;
  switch (adapter) {
    case Adapter::monochrome:
      d.biosVideoMode = 7;
      d.crtcBasePort = 0x3B4;
      d.equipmentWord = 0x0030;
      break;
    case Adapter::enhanced: d.egaInfoByte = 0x60; break;
    case Adapter::colour: break;
  }
  return d;
}

std::unique_ptr<Console> Console::forProcess() {
  const bool inOpen = descriptorOpen(0);
  // A closed standard descriptor would be handed to the next file opened, and the
  // final screen printed into it: hold each one with /dev/null instead.
  for (int fd = 0; fd <= 2; ++fd) {
    if (!descriptorOpen(fd)) {
      const int held = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (held >= 0 && held != fd) ::close(held);
    }
  }
  const bool inTerminal = inOpen && ::isatty(0);
  PlatformData data = platformDataFor(Adapter::colour);
  std::unique_ptr<ScreenView> view;
  if (::isatty(1)) view = openTerminalView(data);
  const bool drawn = view != nullptr;
  if (!drawn) view = std::make_unique<PlainView>();
  KeySourceKind keys = KeySourceKind::none;
  if (inTerminal) {
    // Keys typed at a terminal count only while the user can see the screen.
    keys = drawn ? KeySourceKind::terminal : KeySourceKind::none;
  } else if (inOpen) {
    keys = KeySourceKind::rawBytes;
  }
  return std::make_unique<Console>(std::move(view), data, keys, 0);
}

std::unique_ptr<Console> Console::headless(const Headless& options) {
  auto console = std::make_unique<Console>(
      std::make_unique<NullView>(), platformDataFor(options.adapter), KeySourceKind::rawBytes, -1);
  console->scripted_ = true;
  console->scriptedKeys_ = options.keys;
  console->refuse43Rows_ = options.refuse43Rows;
  console->recordPolls_ = options.recordPolls;
  if (options.decodeKeys) console->keySource_ = KeySourceKind::terminal;
  return console;
}

Console::Console(std::unique_ptr<ScreenView> view, PlatformData data, KeySourceKind keys, int keyFd)
    : data_(data), view_(std::move(view)), keySource_(keys), keyFd_(keyFd) {}

Console::~Console() { stop(); }

bool Console::setScreenSize(int rows) {
  if (rows == 43 && refuse43Rows_) return false;
  beforeReset_ = screen_;
  screen_.setScreenSize(rows);
  return true;
}

const TextScreen& Console::finalScreen() const {
  if (beforeReset_ && screen_.isPristine()) return *beforeReset_;
  return screen_;
}

KeyText Console::pollSlow() {
  if (scripted_) {
    // Scripted keys come one per call, whatever the clock says.
    pollCountdown_ = 1;
    readKeys(0);
    if (recordPolls_) {
      if (beforeLook_) beforeLook_();
      pollScreens_.push_back(screen_);
    }
    return queue_.pop();
  }
  pollCountdown_ = kPollStride;
  const std::int64_t now = monotonicNanos();
  if (now - lastLook_ < kMillisecond) return KeyText{};
  lastLook_ = now;
  readKeys(now);
  maybePresent(now);
  return queue_.pop();
}

void Console::readKeys(std::int64_t now) {
  if (scripted_) {
    // One key at a time, so that every poll and wait takes the script's next key.
    while (queue_.empty() && scriptedNext_ < scriptedKeys_.size()) {
      const auto byte = static_cast<std::uint8_t>(scriptedKeys_[scriptedNext_++]);
      if (keySource_ == KeySourceKind::terminal) {
        decoder_.feed(byte, now, queue_);
      } else {
        queue_.push(KeyText::ordinary(byte));
      }
    }
    if (scriptedNext_ == scriptedKeys_.size()) {
      decoder_.flush(queue_);
      keySource_ = KeySourceKind::none;
    }
    return;
  }
  if (keySource_ == KeySourceKind::none) return;
  if (keySource_ == KeySourceKind::terminal) decoder_.expire(now, queue_);
  while (queue_.room() > 0) {
    pollfd p{keyFd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if (p.revents & POLLNVAL) {
      keySource_ = KeySourceKind::none;
      return;
    }
    std::uint8_t buffer[256];
    const std::size_t want = std::min(sizeof buffer, queue_.room());
    const ssize_t n = ::read(keyFd_, buffer, want);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // End of input, or a terminal that hung up: no key can come any more.
      decoder_.flush(queue_);
      keySource_ = KeySourceKind::none;
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (keySource_ == KeySourceKind::terminal) {
        decoder_.feed(buffer[i], now, queue_);
      } else {
        queue_.push(KeyText::ordinary(buffer[i]));
      }
    }
    if (static_cast<std::size_t>(n) < want) return;
  }
}

void Console::maybePresent(std::int64_t now) {
  if (now < nextPresent_) return;
  if (beforeLook_) beforeLook_();
  present();
  // A slow terminal gets fewer refreshes, so that drawing never takes more than
  // about 2% of the scan's time.
  nextPresent_ = now + std::max(kFrameInterval, kPresentShare * presentCost_);
}

void Console::present() {
  const std::int64_t start = monotonicNanos();
  view_->present(screen_);
  presentCost_ = monotonicNanos() - start;
}

void Console::waitForKey() {
  present();
  if (recordWaits_) waitScreens_.push_back(screen_);
  for (;;) {
    if (scripted_) readKeys(0);
    if (!queue_.empty()) {
      queue_.pop();
      return;
    }
    if (keySource_ == KeySourceKind::none) {
      decoder_.flush(queue_);
      if (!queue_.empty()) queue_.pop();
      return;
    }
    int timeout = -1;  // a begun sequence waits for its bytes, not the clock
    if (decoder_.pending() && decoder_.deadline() != KeyDecoder::kNoDeadline) {
      const std::int64_t left = decoder_.deadline() - monotonicNanos();
      timeout = static_cast<int>(std::max<std::int64_t>(0, left) / kMillisecond) + 1;
    }
    pollfd p[2] = {{keyFd_, POLLIN, 0}, {view_->wakeDescriptor(), POLLIN, 0}};
    const int ready = ::poll(p, p[1].fd >= 0 ? 2 : 1, timeout);
    if (ready > 0 && p[1].fd >= 0 && (p[1].revents & POLLIN) && view_->handleWake()) present();
    readKeys(monotonicNanos());
  }
}

bool Console::waitForKeyOrData(int descriptor) {
  present();
  for (;;) {
    if (scripted_) readKeys(0);
    if (!queue_.empty()) return false;
    const bool keysCanCome = keySource_ != KeySourceKind::none && !scripted_;
    int timeout = -1;
    if (keysCanCome && decoder_.pending() && decoder_.deadline() != KeyDecoder::kNoDeadline) {
      const std::int64_t left = decoder_.deadline() - monotonicNanos();
      timeout = static_cast<int>(std::max<std::int64_t>(0, left) / kMillisecond) + 1;
    }
    // poll passes over the negative descriptors.
    pollfd p[3] = {{descriptor, POLLIN, 0},
                   {keysCanCome ? keyFd_ : -1, POLLIN, 0},
                   {view_->wakeDescriptor(), POLLIN, 0}};
    const int ready = ::poll(p, 3, timeout);
    if (ready < 0 && errno != EINTR) return true;  // let the read itself find the fault
    if (ready > 0 && (p[2].revents & POLLIN) && view_->handleWake()) present();
    if (p[0].revents != 0) return true;
    if (keysCanCome) readKeys(monotonicNanos());
  }
}

void Console::soundTone(int hz, int ticks) {
  ++tones_;
  view_->tone(hz, ticks);
}

void Console::stop() {
  if (stopped_) return;
  stopped_ = true;
  view_->finish(finalScreen());
}

}  // namespace glimra::platform
