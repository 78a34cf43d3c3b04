// The frame pacer: when a terminal that answers on time, late, now and then not
// at all, or never, or that stops reading, gets its frames, and that a frame held
// back always comes out when the program stops presenting (a pause, an ending).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/Console.h"
#include "platform/terminal/FramePacer.h"

namespace glimra::platform {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// One thing that happens to the terminal, at a millisecond.
struct Step {
  std::int64_t ms;
  // 'p': the program presents a frame of n bytes (0: the screen did not change);
  // 'k': the same, a frame that stays up while the program waits for a key;
  // 'a': n answers come; 's': the terminal stops taking bytes; 't': it takes all
  // that waits; 'w': notes whether an answer must be read before the terminal is
  // given back.
  char what;
  int n = 0;
};

// Plays the steps on a pacer as the console and the view would, looking again
// whenever the pacer says to before the next step (the console's waits), and on
// for 10 s after the last one, the program having stopped presenting. The log
// has a word for each frame offered: "h" and the millisecond when it was held,
// else what let it go ("p" the present itself, "a" an answer, "t" the terminal
// taking, "l" a look at the time the pacer gave) and the millisecond, with "?" when
// the status request followed it; "w+" or "w-" for each 'w'.
class PacedTerminal {
 public:
  explicit PacedTerminal(bool answersReadable) { pacer_.answersReadable(answersReadable); }

  std::string play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      lookUntil(step.ms * kMs);
      now_ = step.ms * kMs;
      switch (step.what) {
        case 'p':
        case 'k':
          frameBytes_ = static_cast<std::size_t>(step.n);
          awaitingKey_ = step.what == 'k';
          if (pacer_.offer(now_, behind_)) {
            send('p');
          } else {
            word("h", "");
          }
          break;
        case 'a':
          pacer_.answered(step.n);
          catchUp('a');
          break;
        case 's': stalled_ = true; break;
        case 't':
          stalled_ = false;
          behind_ = false;
          pacer_.flushed(false);
          catchUp('t');
          break;
        case 'w': log_ += pacer_.awaitsAnswers() ? "w+ " : "w- "; break;
        default: ADD_FAILURE() << "no step " << step.what;
      }
    }
    lookUntil(now_ + 10'000 * kMs);
    if (!log_.empty()) log_.pop_back();
    return log_;
  }

  const FramePacer& pacer() const { return pacer_; }

 private:
  // The console's waits: each look the pacer asks for before then finds the frame due.
  void lookUntil(std::int64_t until) {
    for (;;) {
      const std::int64_t look = pacer_.nextLook(behind_);
      if (look > until) return;
      ASSERT_GE(look, now_) << "a look in the past";
      now_ = look;
      ASSERT_TRUE(pacer_.due(now_, behind_)) << "a look that finds nothing due, at " << now_;
      presentAgain('l');
    }
  }

  void catchUp(char cause) {
    if (pacer_.due(now_, behind_)) presentAgain(cause);
  }

  // The frame found due is presented again, the screen as it now is.
  void presentAgain(char cause) {
    ASSERT_TRUE(pacer_.offer(now_, behind_)) << "found due, then held, at " << now_;
    send(cause);
  }

  void send(char cause) {
    const bool request = pacer_.sent(now_, frameBytes_, awaitingKey_);
    // The bytes wait while the terminal takes none.
    behind_ = stalled_ && (frameBytes_ > 0 || request);
    pacer_.flushed(behind_);
    word(std::string(1, cause), request ? "?" : "");
  }

  void word(const std::string& what, const std::string& after) {
    log_ += what + std::to_string(now_ / kMs) + after + " ";
  }

  FramePacer pacer_;
  std::int64_t now_ = 0;
  std::size_t frameBytes_ = 0;
  bool awaitingKey_ = false;  // the frame stays up while the program waits for a key
  bool stalled_ = false;
  bool behind_ = false;
  std::string log_;
};

// Frames of 1000 bytes: 10 ms of the byte budget each.
TEST(FramePacer, FramesGoAsTheTerminalAnswersTakesAndTheBudgetAllows) {
  const struct {
    const char* what;
    bool answersReadable;
    std::vector<Step> steps;
    const char* log;
  } cases[] = {
      {"answers on time: a frame waits for the answer to the last, and goes with it",
       true,
       {{0, 'p', 1000}, {5, 'a', 1}, {16, 'p', 1000}, {18, 'p', 1000}, {30, 'a', 1}},
       "p0? p16? h18 a30?"},
      {"an answer before the budget allows: the frame goes when the budget does",
       true,
       {{0, 'p', 1000}, {2, 'p', 1000}, {3, 'a', 1}},
       "p0? h2 l10?"},
      {"an unchanged screen sends nothing and asks nothing",
       true,
       {{0, 'p', 1000}, {5, 'a', 1}, {20, 'p', 0}, {21, 'p', 1000}, {22, 'a', 1}},
       "p0? p20 p21?"},
      {"answers late: the frame waits for the answer, however long it takes within its wait",
       true,
       {{0, 'p', 1000}, {5, 'a', 1}, {20, 'p', 1000}, {30, 'p', 1000}, {2900, 'a', 1}},
       "p0? p20? h30 a2900?"},
      {"an answer lost: the next frame goes when its wait runs out, and a late answer counts",
       true,
       {{0, 'p', 1000},
        {5, 'a', 1},
        {20, 'p', 1000},
        {30, 'p', 1000},
        {3100, 'a', 1},
        {3110, 'p', 1000}},
       "p0? p20? h30 l3020? h3110 l6020?"},
      {"never answers: the first wait runs out, then the budget alone paces, without requests",
       true,
       {{0, 'p', 1000}, {20, 'p', 1000}, {205, 'p', 1000}, {230, 'p', 1000}, {231, 'w'}},
       "p0? h20 l200 h205 l210 p230 w+"},
      {"an answer after all: frames wait for answers again",
       true,
       {{0, 'p', 1000},
        {20, 'p', 1000},
        {1500, 'a', 1},
        {1510, 'p', 1000},
        {1520, 'p', 1000},
        {1530, 'a', 1}},
       "p0? h20 l200 p1510? h1520 a1530?"},
      {"answers unread: the budget alone paces, and nothing is asked",
       false,
       {{0, 'p', 1000}, {1, 'p', 1000}, {2, 'p', 1000}, {3, 'p', 1000}, {12, 'p', 1000}},
       "p0 h1 h2 h3 l10 h12 l20"},
      {"a burst of presents: one frame goes when the answer comes, the screen as it then is",
       true,
       {{0, 'p', 1000},
        {1, 'p', 1000},
        {2, 'p', 1000},
        {3, 'p', 1000},
        {4, 'p', 1000},
        {5, 'p', 1000},
        {50, 'a', 1}},
       "p0? h1 h2 h3 h4 h5 a50?"},
      {"a terminal that stops reading: nothing goes until it takes, no answer awaited meanwhile",
       true,
       {{0, 'p', 1000},
        {5, 'a', 1},
        {10, 's'},
        {20, 'p', 1000},
        {25, 'w'},
        {40, 'p', 1000},
        {5000, 't'},
        {5001, 'w'},
        {5002, 'a', 1}},
       "p0? p20? w- h40 t5000? w+"},
      {"a held frame comes out at a pause: no present after it, the answer lets it go",
       true,
       {{0, 'p', 1000}, {5, 'p', 1000}, {150, 'a', 1}},
       "p0? h5 a150?"},
      {"a frame that stays up for a key asks nothing, and what it waited for is still read",
       true,
       {{0, 'p', 1000},
        {5, 'a', 1},
        {20, 'p', 1000},
        {25, 'k', 1000},
        {26, 'w'},
        {40, 'a', 1},
        {41, 'w'}},
       "p0? p20? h25 w+ a40 w-"},
      {"a held frame comes out at an ending whose answers never come",
       true,
       {{0, 'p', 1000}, {5, 'a', 1}, {20, 'p', 1000}, {21, 'p', 1000}},
       "p0? p20? h21 l3020?"},
      {"a held frame comes out at an ending while the terminal is behind, once it takes",
       false,
       {{0, 'p', 1000}, {1, 's'}, {20, 'p', 1000}, {21, 'p', 1000}, {800, 't'}},
       "p0 p20 h21 t800"},
      {"... and once it has answered for the frame that was stuck",
       true,
       {{0, 'p', 1000},
        {5, 'a', 1},
        {6, 's'},
        {20, 'p', 1000},
        {21, 'p', 1000},
        {800, 't'},
        {810, 'a', 1}},
       "p0? p20? h21 a810?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PacedTerminal terminal(c.answersReadable);
    const std::string log = terminal.play(c.steps);
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(terminal.pacer().owed()) << "a frame held back for good";
  }
}

// Before the terminal is given back, the answers to requests that have left are
// read; one still in the output, or the terminal given back and taken again, is
// none to wait for.
TEST(FramePacer, AnswersAreAwaitedOnlyForRequestsThatLeft) {
  FramePacer pacer;
  pacer.answersReadable(true);
  ASSERT_TRUE(pacer.offer(0, false));
  ASSERT_TRUE(pacer.sent(0, 1000));
  EXPECT_FALSE(pacer.awaitsAnswers()) << "the request has not left";
  pacer.flushed(false);
  EXPECT_TRUE(pacer.awaitsAnswers());
  EXPECT_EQ(pacer.awaited(), 1);
  pacer.answered(2);  // more answers than requests: none awaited, never fewer
  EXPECT_EQ(pacer.awaited(), 0);
  EXPECT_FALSE(pacer.awaitsAnswers());
  ASSERT_TRUE(pacer.offer(20 * kMs, false));
  ASSERT_TRUE(pacer.sent(20 * kMs, 1000));
  pacer.flushed(false);
  pacer.restart();
  EXPECT_EQ(pacer.awaited(), 0);
  EXPECT_FALSE(pacer.awaitsAnswers());
  EXPECT_TRUE(pacer.offer(30 * kMs, false)) << "no answer to wait for after a restart";
}

// A view paced as the terminal view is, whose terminal takes every byte at once:
// it notes when each frame went.
class PacedView final : public ScreenView {
 public:
  explicit PacedView(std::vector<std::int64_t>& frames) : frames_(frames) {
    pacer_.answersReadable(true);
  }
  void present(const TextScreen&, Presenting) override {
    const std::int64_t now = monotonicNanos();
    if (!pacer_.offer(now, false)) return;
    frames_.push_back(now);
    pacer_.sent(now, 1000);
    pacer_.flushed(false);
  }
  void tone(int, int) override {}
  std::int64_t nextLook() const override { return pacer_.nextLook(false); }
  bool catchUp(int answers) override {
    if (answers > 0) pacer_.answered(answers);
    return pacer_.due(monotonicNanos(), false);
  }
  bool awaitsAnswers() const override { return pacer_.awaitsAnswers(); }
  int finish(const TextScreen&) override { return 0; }

 private:
  std::vector<std::int64_t>& frames_;
  FramePacer pacer_;
};

// The console's waits bring a held frame out, as the pacer lets it go, before the
// key that ends the wait: at a pause, once the answer comes; at an ending on a
// terminal that never answers, once the first answer's wait is over.
TEST(FramePacer, TheConsoleBringsAHeldFrameOutWhileItWaitsForAKey) {
  const struct {
    const char* what;
    std::string answer;  // written 50 ms into the wait
    int keyMs;           // when the key comes
    int leastMs;         // the held frame not before, nor after the key
  } cases[] = {
      {"a pause, the answer coming", "\x1b[0n", 300, 40},
      {"an ending, no answer ever", "", 500, 180},  // the first answer's wait, 200 ms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::vector<std::int64_t> frames;
    Console console(std::make_unique<PacedView>(frames), terminalKeys(ends[0]),
                    platformDataFor(Adapter::colour));
    const std::int64_t start = monotonicNanos();
    console.present();
    console.present();  // held: the first is not answered
    ASSERT_EQ(frames.size(), 1u);
    std::thread terminal([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!c.answer.empty()) {
        ASSERT_GT(::write(ends[1], c.answer.data(), c.answer.size()), 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(c.keyMs - 50));
      ASSERT_EQ(::write(ends[1], "x", 1), 1);
    });
    console.waitForKey();
    const std::int64_t keyTaken = monotonicNanos();
    terminal.join();
    ASSERT_EQ(frames.size(), 2u) << "the held frame never came out";
    EXPECT_GE(frames[1] - start, c.leastMs * kMs);
    EXPECT_LT(frames[1], keyTaken);
    EXPECT_GE(keyTaken - start, c.keyMs * kMs) << "the wait ended before its key";
    console.stop();
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

}  // namespace
}  // namespace glimra::platform
