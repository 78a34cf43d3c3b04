// The platform service the program runs on: the virtual text screen, the PC
// platform data, the keyboard buffer, the tone, and the view that shows them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/process/Clock.h"
#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/KeySource.h"
#include "platform/terminal/PlatformData.h"
#include "platform/terminal/ScreenView.h"
#include "platform/terminal/TextScreen.h"

namespace glimra::platform {

// How often polls look at the keys and find the screen due to be shown (the
// scan's own pace is another thing: scan/Pace).
struct PollTiming {
  static constexpr std::int64_t kNever = kNoDeadline;
  int pollStride = 16;                    // polls between two looks at the clock
  std::int64_t lookInterval = 1'000'000;  // nanoseconds at least between two looks at the keys
  // Nanoseconds at least between two refreshes (about 60 a second); kNever: polls
  // never find the screen due.
  std::int64_t frameInterval = 16'666'667;
  // A refresh may cost no more than 1/presentShare of the time to the next (about
  // 2%), so that a slow terminal gets fewer.
  std::int64_t presentShare = 50;
};

class Console {
 public:
  // The console of this process: a terminal view when standard output is a
  // terminal that can be drawn on, plain text otherwise; keys as standard input
  // allows. When the file to scan is standard input (inputIsData), its bytes are
  // never keys: they come from the controlling terminal when standard output is
  // that terminal, else there are none. When standard output takes the output's
  // records (outputIsRecords, never a terminal), the final screen goes nowhere.
  // nullptr, said on standard error, when standard output is a terminal but the
  // keys of the terminal the user sits at cannot be read.
  static std::unique_ptr<Console> forProcess(bool inputIsData = false,
                                             bool outputIsRecords = false);
  // The console of a run with no screen, whose standard output takes lines of
  // its own: nothing is drawn or printed, no terminal taken, no key read.
  // nullptr, said on standard error, when standard output is closed.
  static std::unique_ptr<Console> forNoScreen();

  Console(std::unique_ptr<ScreenView> view, std::unique_ptr<KeySource> keys, PlatformData data,
          PollTiming timing = {});
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }
  const PlatformData& platformData() const { return data_; }

  // Sets the text screen to 25 or 43 rows; false when the display cannot take it.
  bool setScreenSize(int rows);

  // Never waits: the next key typed, or an empty key. Costs a counter decrement
  // when nothing is due; the keys are looked at about once a millisecond, and at
  // once again while they keep coming.
  KeyText pollKey() {
    if (!queue_.empty()) return queue_.pop();
    if (--pollCountdown_ > 0) return KeyText{};
    return pollSlow();
  }

  // A poll found the screen due to be shown: the caller brings the screen up to
  // date and calls present().
  bool presentDue() const { return presentDue_; }

  // The last look at the keys found bytes that may begin a key still to be told (an
  // Esc, or a key's sequence begun by one): the caller that takes a key after each
  // step waits for it with waitForKeyComing before it goes on.
  bool keyComing() const { return keyComing_; }

  // Waits without spinning until the key that is coming is known, at most until
  // the lone Esc's wait after its ESC is over, showing the video memory when a
  // refresh is due: that key, or none when no key came of the bytes (a report, a
  // sequence still unfinished).
  KeyText waitForKeyComing();

  // Shows the video memory now; while the display is behind, a later poll finds the
  // screen due again once it has caught up.
  void present() { show(Presenting::running); }

  // Shows the video memory, then waits without spinning for a key and gives it;
  // ends at once, with no key, when none can come.
  KeyText waitForKey();

  // Whether a key may yet come: one waits, or the keys have not ended.
  bool keysCanCome() const { return !queue_.empty() || !keys_->ended(); }

  // Shows the video memory, then waits without spinning until descriptor is
  // readable (data, its end or an error) or a key is typed: true for the
  // descriptor, false when a key waits in the queue. watched, when given, is a
  // descriptor written on whose reader's leaving (an error or a hang-up on it)
  // ends the wait as data does.
  bool waitForKeyOrData(int descriptor, int watched = -1);

  // Waits without spinning until the monotonic clock reaches deadline or the queue
  // holds more than known keys: true for the keys, which stay there for the next
  // polls. The video memory is shown once in the wait, as soon as a refresh is due.
  bool waitForKeyUntil(std::int64_t deadline, std::size_t known = 0);

  // The keys typed ahead, oldest first, for a look before they are taken.
  const KeyQueue& keysAhead() const { return queue_; }

  // Whether a notch of the mouse wheel is a key from now on (scanCodes::kWheelUp,
  // kWheelDown): only while the rows are looked at. When it no longer is, the
  // notches still waiting are dropped, so that none is taken for a key.
  void wantWheel(bool wanted);

  // Sounds the tone without waiting for it to end.
  void soundTone(int hz, int ticks) { view_->tone(hz, ticks); }

  // Ends the view (terminal restored, or the final screen printed) and gives back
  // what the key source took. Idempotent; 0, or the errno of a final print that
  // failed.
  int stop();

  // After stop: lines for scripts, printed after the final screen where it is
  // printed on something other than a terminal. 0, or the errno of a failed print.
  int printAfterFinalScreen(std::string_view lines) { return view_->printAfter(lines); }
  bool printsAfterFinalScreen() const { return view_->printsAfter(); }

  // The screen the run leaves: the one before the closing reset to 25 rows when
  // nothing was drawn after it.
  const TextScreen& finalScreen() const;

 private:
  KeyText pollSlow();
  void readKeys(std::int64_t now);
  void show(Presenting moment);
  // One wait for a key, descriptor readable (data set) or the view's attention, until
  // deadline at most; the screen shown again with moment when the view needs it.
  void waitOnce(int descriptor, std::int64_t deadline, Presenting moment, bool& data,
                int watched = -1);
  // Before the terminal is given back: its answers still to come, for a while.
  void readAwaitedAnswers();

  TextScreen screen_;
  std::optional<TextScreen> beforeReset_;
  PlatformData data_;
  std::unique_ptr<ScreenView> view_;
  std::unique_ptr<KeySource> keys_;
  PollTiming timing_;
  // Next to the queue's ends, which pollKey and the caller read with them.
  int pollCountdown_ = 1;
  bool presentDue_ = false;
  bool keyComing_ = false;
  bool keysFlowing_ = false;  // the last read brought bytes: look again at the next poll
  bool hangUpRaised_ = false;
  bool viewReady_ = false;  // the view held a frame back that it can now show
  KeyQueue queue_;
  std::int64_t lastLook_ = 0;
  std::int64_t nextPresent_ = 0;
  bool stopped_ = false;
};

}  // namespace glimra::platform
