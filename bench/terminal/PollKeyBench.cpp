// What Console::pollKey costs a call when no key waits: mostly the countdown,
// now and then a look at the clock, and once a millisecond at the key source.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "platform/terminal/Console.h"
#include "support/PseudoTerminal.h"

namespace {

using glimra::platform::Adapter;
using glimra::platform::Console;
using glimra::platform::platformDataFor;
using glimra::platform::PollTiming;

// Draws nothing, so that only the poll is measured.
class BlankView final : public glimra::platform::ScreenView {
 public:
  void present(const glimra::platform::TextScreen&, glimra::platform::Presenting) override {}
  void tone(int, int) override {}
  int finish(const glimra::platform::TextScreen&) override { return 0; }
};

// The poll as the scan makes it after every chunk: a refresh when one is due.
void pollLoop(benchmark::State& state, Console& console) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(console.pollKey());
    if (console.presentDue()) console.present();
  }
}

// A console that looks at its keys on every poll, as the tests' console does.
void BM_PollKeyHeadless(benchmark::State& state) {
  Console console(std::make_unique<BlankView>(), glimra::platform::noKeys(),
                  platformDataFor(Adapter::colour),
                  {.pollStride = 1, .lookInterval = 0, .frameInterval = PollTiming::kNever});
  pollLoop(state, console);
}
BENCHMARK(BM_PollKeyHeadless);

// A run whose keys can never come (standard input closed or at its end).
void BM_PollKeyNoKeySource(benchmark::State& state) {
  Console console(std::make_unique<BlankView>(), glimra::platform::noKeys(),
                  platformDataFor(Adapter::colour));
  pollLoop(state, console);
}
BENCHMARK(BM_PollKeyNoKeySource);

// Keys from a real terminal (a pseudo-terminal nobody types at): poll(2) once a millisecond.
void BM_PollKeyPseudoTerminal(benchmark::State& state) {
  glimra::testing::PseudoTerminal pty;
  if (!pty.opened()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int other = pty.openOther();
  if (other < 0) {
    state.SkipWithError("cannot open the pseudo-terminal");
    return;
  }
  Console console(std::make_unique<BlankView>(), glimra::platform::terminalKeys(other),
                  platformDataFor(Adapter::colour));
  pollLoop(state, console);
}
BENCHMARK(BM_PollKeyPseudoTerminal);

}  // namespace

BENCHMARK_MAIN();
