// The platform service the program runs on: the virtual text screen, the PC
// platform data, the keyboard buffer, the tone, and the view that shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyDecoder.h"
#include "platform/PlatformData.h"
#include "platform/TextScreen.h"

namespace glimra::platform {

// Nanoseconds of a monotonic clock.
std::int64_t monotonicNanos();

// Where the screen is shown: a real terminal, plain text at the end, or nowhere.
class ScreenView {
 public:
  virtual ~ScreenView() = default;
  // Brings the view up to date with the video memory.
  virtual void present(const TextScreen& screen) = 0;
  virtual void tone(int hz, int ticks) = 0;
  // A descriptor that becomes readable when the view needs attention (a resize), or -1.
  virtual int wakeDescriptor() const { return -1; }
  // Handles what made wakeDescriptor readable; true when the view must be presented again.
  virtual bool handleWake() { return false; }
  // Ends the view: the terminal given back, or the final screen printed. Idempotent.
  virtual void finish(const TextScreen& finalScreen) = 0;
};

// Where keys come from.
enum class KeySourceKind {
  terminal,  // a terminal: escape sequences decoded, a lone Esc told apart by a timeout
  rawBytes,  // a pipe or file: every byte is one key
  none,      // no key can ever come
};

class Console {
 public:
  // The console of this process: a terminal view when standard output is a
  // terminal, plain text otherwise; keys as the standard input allows.
  static std::unique_ptr<Console> forProcess();

  // A console with no terminal, for tests and batch runs: scripted key bytes (each
  // one key), an adapter to report, optional recording of the screen at every wait.
  struct Headless {
    std::string keys;
    Adapter adapter = Adapter::colour;
    bool refuse43Rows = false;  // the display cannot take 43 rows
    bool decodeKeys = false;    // the keys are a terminal's bytes, sequences decoded
    bool recordPolls = false;   // keep the screen as every pollKey saw it
  };
  static std::unique_ptr<Console> headless(const Headless& options);

  Console(std::unique_ptr<ScreenView> view, PlatformData data, KeySourceKind keys, int keyFd);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }
  const PlatformData& platformData() const { return data_; }

  // Sets the text screen to 25 or 43 rows; false when the display cannot take it.
  bool setScreenSize(int rows);

  // Never waits: the next key typed, or an empty key. Costs a counter decrement
  // when nothing is due; the terminal is looked at about once a millisecond.
  KeyText pollKey() {
    if (!queue_.empty()) return queue_.pop();
    if (--pollCountdown_ > 0) return KeyText{};
    return pollSlow();
  }

  // Called before a poll shows or records the screen, so that a writer who lets
  // the screen lag behind between looks brings it up to date. Empty for none.
  void setBeforeLook(std::function<void()> bringUpToDate) {
    beforeLook_ = std::move(bringUpToDate);
  }

  // Waits without spinning for a key and discards it; ends at once when no key can come.
  void waitForKey();

  // Waits without spinning until descriptor is readable (data, its end or an error)
  // or a key is typed: true for the descriptor, false when a key waits in the queue.
  bool waitForKeyOrData(int descriptor);

  // Sounds the tone without waiting for it to end.
  void soundTone(int hz, int ticks);

  // Shows the video memory now.
  void present();

  // Ends the view (terminal restored, or the final screen printed). Idempotent.
  void stop();

  // What a test can observe.
  int tonesSounded() const { return tones_; }
  const std::vector<TextScreen>& screensAtWaits() const { return waitScreens_; }
  const std::vector<TextScreen>& screensAtPolls() const { return pollScreens_; }
  void recordWaits(bool on) { recordWaits_ = on; }
  // The screen the run leaves: the one before the closing reset to 25 rows when
  // nothing was drawn after it.
  const TextScreen& finalScreen() const;

 private:
  KeyText pollSlow();
  // Reads what the key source has, without waiting; false when it can give no more.
  void readKeys(std::int64_t now);
  bool keysExhausted() const { return keySource_ == KeySourceKind::none; }
  void maybePresent(std::int64_t now);

  TextScreen screen_;
  std::optional<TextScreen> beforeReset_;
  PlatformData data_;
  std::unique_ptr<ScreenView> view_;
  KeySourceKind keySource_;
  int keyFd_;
  std::string scriptedKeys_;
  std::size_t scriptedNext_ = 0;
  bool scripted_ = false;
  bool refuse43Rows_ = false;
  // Next to the queue's ends, which pollKey reads with it.
  int pollCountdown_ = 1;
  KeyQueue queue_;
  KeyDecoder decoder_;
  std::function<void()> beforeLook_;
  std::int64_t lastLook_ = 0;
  std::int64_t nextPresent_ = 0;
  std::int64_t presentCost_ = 0;
  int tones_ = 0;
  bool recordWaits_ = false;
  std::vector<TextScreen> waitScreens_;
  bool recordPolls_ = false;
  std::vector<TextScreen> pollScreens_;
  bool stopped_ = false;
};

}  // namespace glimra::platform
