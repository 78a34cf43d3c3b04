// The console the tests run the program on: keys from a script, and a view that
// keeps every screen it is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/Console.h"

namespace glimra::testing {

// Gives the script's next key at every look, one key a look. With decode the
// script is a terminal's bytes: each look reads them up to the end of a key.
class ScriptedKeys final : public platform::KeySource {
 public:
  ScriptedKeys(std::string script, bool decode) : script_(std::move(script)), decode_(decode) {}

  bool read(std::int64_t now, platform::KeyQueue& queue) override {
    const std::size_t from = next_;
    while (queue.empty() && next_ < script_.size()) {
      const auto byte = static_cast<std::uint8_t>(script_[next_++]);
      if (decode_) {
        decoder_.feed(byte, now, queue);
      } else {
        queue.push(platform::KeyText::ordinary(byte));
      }
    }
    // At the script's end an ESC has waited long enough to be a lone Esc.
    if (next_ == script_.size()) decoder_.expire(now + platform::KeyDecoder::kLoneEscWait, queue);
    return next_ != from;
  }
  bool ended() const override { return next_ == script_.size(); }

 private:
  std::string script_;
  bool decode_;
  std::size_t next_ = 0;
  platform::KeyDecoder decoder_;
};

// Keeps the screen at every present, the presents at waits for a key apart from
// the refreshes while the program runs; counts the tones. A display of at most
// maxRows rows.
class RecordingView final : public platform::ScreenView {
 public:
  explicit RecordingView(int maxRows) : maxRows_(maxRows) {}

  void present(const platform::TextScreen& screen, platform::Presenting moment) override {
    switch (moment) {
      case platform::Presenting::running: polls_.push_back(screen); break;
      case platform::Presenting::awaitingKey: waits_.push_back(screen); break;
      case platform::Presenting::awaitingData: dataWaits_.push_back(screen); break;
    }
  }
  void tone(int, int) override { ++tones_; }
  bool canShow(int rows) const override { return rows <= maxRows_; }
  int finish(const platform::TextScreen&) override { return 0; }
  bool printsAfter() const override { return true; }
  int printAfter(std::string_view lines) override {
    printedAfter_ += lines;
    return 0;
  }

  const std::vector<platform::TextScreen>& polls() const { return polls_; }
  const std::vector<platform::TextScreen>& waits() const { return waits_; }
  const std::vector<platform::TextScreen>& dataWaits() const { return dataWaits_; }
  int tones() const { return tones_; }
  const std::string& printedAfter() const { return printedAfter_; }

 private:
  int maxRows_;
  std::vector<platform::TextScreen> polls_;
  std::vector<platform::TextScreen> waits_;
  std::vector<platform::TextScreen> dataWaits_;
  int tones_ = 0;
  std::string printedAfter_;
};

// Every adapter the program tells apart, for cases that go over all of them.
inline constexpr platform::Adapter kEveryAdapter[] = {
    platform::Adapter::colour, platform::Adapter::enhanced, platform::Adapter::monochrome};

struct ConsoleSetup {
  std::string keys = {};  // each byte one key, looked at on every poll
  platform::Adapter adapter = platform::Adapter::colour;
  bool decodeKeys = false;    // the keys are a terminal's bytes, sequences decoded
  bool recordPolls = false;   // every poll finds the screen due, and the scan shows it
  bool refuse43Rows = false;  // the display cannot take 43 rows
};

// Every poll looks at the keys; the screen is due at every poll, or never.
inline platform::PollTiming testPollTiming(bool presentEveryPoll) {
  if (presentEveryPoll) {
    return {.pollStride = 1, .lookInterval = 0, .frameInterval = 0, .presentShare = 0};
  }
  return {.pollStride = 1, .lookInterval = 0, .frameInterval = platform::PollTiming::kNever};
}

class TestConsole : public platform::Console {
 public:
  explicit TestConsole(const ConsoleSetup& setup = {})
      : TestConsole(setup, new RecordingView(setup.refuse43Rows ? 25 : 43)) {}
  // Keys from another source (a descriptor, say), the screen recorded as above.
  TestConsole(const ConsoleSetup& setup, std::unique_ptr<platform::KeySource> keys)
      : TestConsole(setup, new RecordingView(setup.refuse43Rows ? 25 : 43), std::move(keys)) {}

  const std::vector<platform::TextScreen>& screensAtWaits() const { return view_->waits(); }
  const std::vector<platform::TextScreen>& screensAtPolls() const { return view_->polls(); }
  const std::vector<platform::TextScreen>& screensAtDataWaits() const { return view_->dataWaits(); }
  int tonesSounded() const { return view_->tones(); }
  // What the run printed after its final screen, for scripts.
  const std::string& printedAfter() const { return view_->printedAfter(); }

 private:
  TestConsole(const ConsoleSetup& setup, RecordingView* view,
              std::unique_ptr<platform::KeySource> keys = nullptr)
      : platform::Console(
            std::unique_ptr<platform::ScreenView>(view),
            keys ? std::move(keys) : std::make_unique<ScriptedKeys>(setup.keys, setup.decodeKeys),
            platform::platformDataFor(setup.adapter), testPollTiming(setup.recordPolls)),
        view_(view) {}

  RecordingView* view_;  // owned by the console
};

}  // namespace glimra::testing
