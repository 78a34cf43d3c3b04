// The terminal's output on a description that the shell shares and that blocks: the
// writes never wait for the terminal, and leave the description as they found it,
// so that another program writing there meanwhile never has a write fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/terminal/TerminalOutput.h"
#include "support/PseudoTerminal.h"

namespace {

using glimra::platform::openCapture;
using glimra::platform::TerminalOutput;
using namespace std::chrono_literals;

// A pseudo-terminal: the far end the test reads, and the terminal's side.
struct Pty {
  // Reads what has come for a while, at most about bytesPerPass a pass.
  std::size_t read(std::size_t bytesPerPass) const {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 1) <= 0) return 0;
    char bytes[65536];
    const ssize_t n = ::read(master, bytes, std::min(sizeof bytes, bytesPerPass));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  glimra::testing::PseudoTerminal opened;
  int master = opened.master();
  int terminal = opened.openOther();
};

TEST(TerminalOutput, ABlockingTerminalNobodyReadsNeverHoldsTheWriterAndKeepsItsFlags) {
  Pty pty;
  const int master = pty.master;
  const int terminal = pty.terminal;
  ASSERT_GE(terminal, 0);
  const int capture = openCapture();
  ASSERT_GE(capture, 0);
  // A write that waited for the terminal would hang here: the alarm ends the test.
  ::alarm(60);
  {
    TerminalOutput output(capture, ::fcntl(terminal, F_DUPFD_CLOEXEC, 3));
    const std::string frame(256 * 1024, 'x');  // far more than the terminal's buffers hold
    output.append(frame);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) output.flush();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(output.behind());
    EXPECT_FALSE(output.gone());
    EXPECT_EQ(::fcntl(terminal, F_GETFL) & O_NONBLOCK, 0) << "the shell's description changed";

    // Once the far end reads, the rest goes out.
    std::size_t received = 0;
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while ((output.behind() || received < frame.size()) &&
           std::chrono::steady_clock::now() < limit) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char bytes[65536];
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        if (n > 0) received += static_cast<std::size_t>(n);
      }
      output.flush();
    }
    EXPECT_FALSE(output.behind());
    EXPECT_EQ(received, frame.size());
  }
  ::alarm(0);
}

// Another program (a thread here) writes to the same description with blocking
// writes while the output goes out, and the terminal (another thread) reads slowly,
// so that both wait for room: the other program's writes all succeed, and both
// streams arrive whole.
TEST(TerminalOutput, AnotherWriterOnTheSharedDescriptionNeverHasAWriteFail) {
  Pty pty;
  ASSERT_GE(pty.terminal, 0);
  const int capture = openCapture();
  ASSERT_GE(capture, 0);
  ::alarm(120);
  constexpr std::size_t kOther = 512 * 1024;
  const std::string frame(512 * 1024, 'x');
  std::atomic<bool> stop = false;
  std::atomic<std::size_t> received = 0;
  std::thread terminal([&] {
    while (!stop) {
      received += pty.read(4096);
      std::this_thread::sleep_for(1ms);
    }
  });
  int otherError = 0;
  std::size_t otherWritten = 0;
  std::thread other([&] {
    const std::string chunk(256, 'o');
    while (otherWritten < kOther) {
      const ssize_t n = ::write(pty.terminal, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        otherError = errno;
        break;
      }
      otherWritten += static_cast<std::size_t>(n);
    }
  });
  {
    TerminalOutput output(capture, ::fcntl(pty.terminal, F_DUPFD_CLOEXEC, 3));
    output.append(frame);
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (output.behind() && !output.gone() && std::chrono::steady_clock::now() < limit) {
      output.flush();
    }
    other.join();
    while (received < frame.size() + otherWritten && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(1ms);
    }
    stop = true;
    terminal.join();
    EXPECT_EQ(otherError, 0) << "the other writer's write failed: " << std::strerror(otherError);
    EXPECT_EQ(otherWritten, kOther);
    EXPECT_FALSE(output.behind());
    EXPECT_FALSE(output.gone());
    EXPECT_EQ(received, frame.size() + kOther);
    EXPECT_EQ(::fcntl(pty.terminal, F_GETFL) & O_NONBLOCK, 0) << "the shell's description changed";
  }
  ::alarm(0);
}

}  // namespace
