// The normal endings need no memory: from the end of the file (or the Esc) on,
// a run allocates nothing, so that it ends with its screen when memory has run out.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "Harness.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every allocation of this test program is counted while counting is on.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace glimra::testing {
namespace {

// Starts the count at the read that finds the end of the file; or, failing,
// fails the second read with an input error and starts the count there.
class CountingFromTheEnd final : public platform::FileSystem {
 public:
  explicit CountingFromTheEnd(bool failing) : failing_(failing) {}
  platform::Transfer read(int descriptor, void* buffer, std::size_t count) override {
    if (failing_ && ++reads_ == 2) {
      counting = true;
      return {0, EIO};
    }
    const platform::Transfer t = FileSystem::read(descriptor, buffer, count);
    if (t.error == 0 && t.moved < count) counting = true;
    return t;
  }

 private:
  bool failing_;
  int reads_ = 0;
};

// Gives Esc at its third look, and starts the count with it.
class EscAtTheThirdLook final : public platform::KeySource {
 public:
  bool read(std::int64_t, platform::KeyQueue& queue) override {
    if (++looks_ != 3) return false;
    counting = true;
    queue.push(platform::KeyText::ordinary(27));
    return true;
  }
  bool ended() const override { return looks_ >= 3; }

 private:
  int looks_ = 0;
};

// Shows nothing and keeps nothing, so that the view itself takes no memory.
class QuietView final : public platform::ScreenView {
 public:
  void present(const platform::TextScreen&, platform::Presenting) override {}
  void tone(int, int) override {}
  int finish(const platform::TextScreen&) override { return 0; }
};

struct Counted {
  int status;
  long allocations;
  std::string screen;
};

Counted runCounted(const std::vector<std::string_view>& arguments,
                   std::unique_ptr<platform::KeySource> keys, bool failing = false) {
  CountingFromTheEnd files(failing);
  platform::Console console(std::make_unique<QuietView>(), std::move(keys),
                            platform::platformDataFor(platform::Adapter::colour),
                            testPollTiming(false));
  allocations = 0;
  const int status = runArguments(arguments, console, files);
  counting = false;
  return {status, allocations, screenText(console.finalScreen())};
}

TEST(EndingMemory, TheCompletionAndAbortEndingsTakeNoMemory) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + " of words\n";
  dir.write("words.txt", text);

  Counted run = runCounted({"words.txt", "/W"}, platform::noKeys());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.allocations, 0);
  EXPECT_NE(run.screen.find(" Wrote file: WORDS.GL"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find(" Reached end of: WORDS.TXT"), std::string::npos) << run.screen;

  run = runCounted({"words.txt"}, std::make_unique<EscAtTheThirdLook>());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.allocations, 0);
  EXPECT_NE(run.screen.find(" WORDS.TXT terminated by user."), std::string::npos) << run.screen;

  // The count does see the run's memory: a failure's report on standard error
  // is built in memory.
  ::testing::internal::CaptureStderr();
  run = runCounted({"words.txt"}, platform::noKeys(), true);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.status, 1);
  EXPECT_GT(run.allocations, 0);
  EXPECT_EQ(report, "glimra: words.txt: Input/output error (Error reading the file:  WORDS.TXT)\n");
}

}  // namespace
}  // namespace glimra::testing
