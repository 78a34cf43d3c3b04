// The scan's pace: its keys and the moments it gives the chunks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "scan/Pace.h"
#include "support/TestConsole.h"

namespace glimra::scan {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(Pace, KeysDoubleHalveAndRestoreFullSpeedWithinTheBounds) {
  const struct {
    std::uint32_t start;
    std::string keys;
    std::uint32_t after;  // 0: full speed
  } cases[] = {
      {10, "+", 20},
      {10, "++-", 20},
      {10, "-", 5},
      {5, "-", 2},  // halved downwards
      {1, "-", 1},
      {3, "--", 1},
      {0, "-", 1000},
      {0, "--", 500},
      {0, "+", 0},  // full speed is already the fastest
      {1000, "*", 0},
      {0, "-*", 0},
      {500'000, "+", 1'000'000},
      {600'000, "+", 1'000'000},
      {1'000'000, "+", 1'000'000},
      {1'000'000, "-", 500'000},
      {1, "++++++++++++++++++++++", 1'000'000},
  };
  for (const auto& c : cases) {
    Pace pace(c.start);
    for (const char key : c.keys) {
      if (key == '+') pace.faster();
      if (key == '-') pace.slower();
      if (key == '*') pace.fullSpeed();
    }
    EXPECT_EQ(pace.chunksPerSecond(), c.after) << c.start << " then " << c.keys;
    EXPECT_EQ(pace.on(), c.after != 0) << c.start << " then " << c.keys;
  }
}

TEST(Pace, EachChunkWaitsForItsMomentOnAScheduleThatKeepsTheRate) {
  Pace pace(10);  // 100 ms a chunk
  const std::int64_t t0 = 5'000 * kMs;
  EXPECT_EQ(pace.shown(t0), t0 + 100 * kMs);
  // Woken late, or early by a key: the schedule holds all the same.
  EXPECT_EQ(pace.shown(t0 + 103 * kMs), t0 + 200 * kMs);
  EXPECT_EQ(pace.shown(t0 + 120 * kMs), t0 + 300 * kMs);
  // Held up for longer than it may catch up: afresh from there.
  EXPECT_EQ(pace.shown(t0 + 1'000 * kMs), t0 + 1'100 * kMs);
  // A pause or a new pace starts afresh too.
  pace.restart();
  EXPECT_EQ(pace.shown(t0 + 1'150 * kMs), t0 + 1'250 * kMs);
  pace.faster();
  EXPECT_EQ(pace.shown(t0 + 1'160 * kMs), t0 + 1'210 * kMs);
}

TEST(Pace, ShortWaitsAreGatheredIntoOneAndTheRateNeverPassesThePace) {
  // 3 chunks a second: the interval rounds up to 333,333,334 ns.
  Pace third(3);
  EXPECT_EQ(third.shown(0), 333'333'334);
  // 1,000,000 a second: one wait per 1,000 chunks shown in no time.
  Pace fastest(1'000'000);
  int waits = 0;
  std::int64_t moment = 0;
  for (int chunk = 1; chunk <= 10'000; ++chunk) {
    if (const std::int64_t m = fastest.shown(moment); m != 0) {
      ++waits;
      moment = m;
    }
  }
  EXPECT_EQ(waits, 10);
  EXPECT_EQ(moment, 10 * kMs);
  // Full speed never waits.
  Pace full;
  EXPECT_EQ(full.shown(0), 0);
  EXPECT_EQ(full.shown(1), 0);
}

// The console's wait between paced chunks: until the moment, or at once when a
// key comes that the caller has not yet looked at, a lone Esc told on time. Times
// loosely, within a factor of two.
TEST(Pace, TheWaitBetweenChunksEndsAtItsMomentOrWhenAKeyComes) {
  using platform::KeyText;
  const struct {
    const char* what;
    std::string before;  // written to the terminal before the wait
    std::string during;  // written 100 ms into it
    bool closed;         // the terminal's input ends before the wait
    std::size_t known;   // keys in the queue the caller has looked at
    double deadline;     // seconds
    bool key;
    double seconds;  // how long the wait takes
    KeyText taken;
  } cases[] = {
      {"nothing", "", "", false, 0, 0.2, false, 0.2, {}},
      {"input ended", "", "", true, 0, 0.2, false, 0.2, {}},
      {"a key typed ahead", "x", "", false, 0, 2, true, 0, KeyText::ordinary('x')},
      {"a key typed meanwhile", "", "+", false, 0, 2, true, 0.1, KeyText::ordinary('+')},
      {"a lone Esc", "\x1b", "", false, 0, 2, true, 0.1, KeyText::ordinary(27)},
      {"an arrow key", "\x1b[A", "", false, 0, 2, true, 0, KeyText::extended(72)},
      {"a key looked at", "x", "", false, 1, 0.2, false, 0.2, KeyText::ordinary('x')},
      {"a key after those looked at", "xy", "z", false, 2, 2, true, 0.1, KeyText::ordinary('x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    if (!c.before.empty()) {
      ASSERT_EQ(::write(ends[1], c.before.data(), c.before.size()),
                static_cast<ssize_t>(c.before.size()));
    }
    if (c.closed) ::close(ends[1]);
    testing::TestConsole console({}, platform::terminalKeys(ends[0]));
    std::thread typist([&] {
      if (c.during.empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ASSERT_EQ(::write(ends[1], c.during.data(), c.during.size()),
                static_cast<ssize_t>(c.during.size()));
    });
    const auto start = std::chrono::steady_clock::now();
    // The keys looked at are in the queue first, as after the scan's look at them.
    for (std::size_t i = 0; i < c.known; ++i) {
      ASSERT_TRUE(console.waitForKeyUntil(platform::monotonicNanos(), i));
    }
    const bool key = console.waitForKeyUntil(
        platform::monotonicNanos() + static_cast<std::int64_t>(c.deadline * 1e9), c.known);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    typist.join();
    EXPECT_EQ(key, c.key);
    EXPECT_GE(seconds, c.seconds / 2);
    EXPECT_LE(seconds, std::max(2 * c.seconds, 0.05));
    EXPECT_EQ(console.pollKey(), c.taken);
    if (!c.closed) ::close(ends[1]);
    ::close(ends[0]);
  }
}

// Keeps the moment of every refresh.
class TimedView final : public platform::ScreenView {
 public:
  void present(const platform::TextScreen&, platform::Presenting) override {
    moments.push_back(platform::monotonicNanos());
  }
  void tone(int, int) override {}
  int finish(const platform::TextScreen&) override { return 0; }
  std::vector<std::int64_t> moments;
};

// A wait that begins before a refresh is due shows the screen when it falls due,
// and goes on to its end: a long wait never leaves the latest chunks unshown.
TEST(Pace, AWaitShowsTheScreenWhenARefreshFallsDueInIt) {
  auto* view = new TimedView;
  platform::Console console(std::unique_ptr<platform::ScreenView>(view), platform::noKeys(),
                            platform::platformDataFor(platform::Adapter::colour),
                            {.pollStride = 1, .lookInterval = 0, .frameInterval = 100 * kMs});
  console.present();  // the next refresh is due in 100 ms
  const std::int64_t start = platform::monotonicNanos();
  EXPECT_FALSE(console.waitForKeyUntil(start + 400 * kMs));
  const std::int64_t end = platform::monotonicNanos();
  ASSERT_EQ(view->moments.size(), 2u) << "frames shown in the wait";
  EXPECT_GE(view->moments[1] - view->moments[0], 100 * kMs);
  EXPECT_LE(view->moments[1] - view->moments[0], 250 * kMs) << "shown late in the wait";
  EXPECT_GE(end - start, 350 * kMs);
  // A wait that ends before the refresh is due shows nothing.
  console.present();
  EXPECT_FALSE(console.waitForKeyUntil(platform::monotonicNanos() + 20 * kMs));
  EXPECT_EQ(view->moments.size(), 3u);
}

}  // namespace
}  // namespace glimra::scan
