// The console's poll when a key's bytes have begun to come: the key is waited for
// until it is known or the lone Esc's wait is over, and never split or lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/TestConsole.h"

namespace glimra::platform {
namespace {

TEST(KeyComing, APollThatFindsAKeyBegunWaitsForItsRestOrTheLoneEscWait) {
  const KeyText esc = KeyText::ordinary(27);
  const KeyText up = KeyText::extended(0x48);
  const struct {
    const char* what;
    std::string before;  // written to the terminal before the poll
    std::string during;  // written 30 ms into the wait
    KeyText polled;      // what the poll gives
    bool coming;         // a key still coming after the poll
    KeyText waited;      // what the wait for it gives
    double seconds;      // how long that wait takes
    KeyText after;       // what a poll once "A" has come gives
  } cases[] = {
      {"a key", "x", "", KeyText::ordinary('x'), false, {}, 0, KeyText::ordinary('A')},
      {"a lone Esc", "\x1b", "", {}, true, esc, 0.1, KeyText::ordinary('A')},
      {"an arrow key cut by a slow link", "\x1b", "[A", {}, true, up, 0.03, KeyText::ordinary('A')},
      {"an arrow key's sequence begun", "\x1b[", "A", {}, true, up, 0.03, KeyText::ordinary('A')},
      // Past the wait the scan goes on, and the sequence is still one key when it ends.
      {"a sequence that ends late", "\x1b[1;5", "", {}, true, {}, 0.1, up},
      {"an answer to the status request",
       "\x1b",
       "[0n",
       {},
       true,
       {},
       0.03,
       KeyText::ordinary('A')},
      {"a key, then Esc", "x\x1b", "", KeyText::ordinary('x'), true, esc, 0.1,
       KeyText::ordinary('A')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], c.before.data(), c.before.size()),
              static_cast<ssize_t>(c.before.size()));
    testing::TestConsole console({}, terminalKeys(ends[0]));
    EXPECT_EQ(console.pollKey(), c.polled);
    EXPECT_EQ(console.keyComing(), c.coming);
    // A key typed ahead of the Esc is taken first; the next poll finds the Esc coming.
    if (!c.polled.empty() && c.coming) {
      EXPECT_EQ(console.pollKey(), KeyText{});
    }
    if (c.coming) {
      std::thread typist([&] {
        if (c.during.empty()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_EQ(::write(ends[1], c.during.data(), c.during.size()),
                  static_cast<ssize_t>(c.during.size()));
      });
      const auto start = std::chrono::steady_clock::now();
      const KeyText waited = console.waitForKeyComing();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      typist.join();
      EXPECT_EQ(waited, c.waited);
      EXPECT_GE(seconds, c.seconds / 2);
      EXPECT_LE(seconds, 2 * c.seconds + 0.05);
      EXPECT_FALSE(console.keyComing());
    }
    ASSERT_EQ(::write(ends[1], "A", 1), 1);
    EXPECT_EQ(console.pollKey(), c.after);
    ::close(ends[1]);
    ::close(ends[0]);
  }
}

}  // namespace
}  // namespace glimra::platform
