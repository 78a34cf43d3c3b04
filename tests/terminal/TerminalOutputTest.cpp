// The terminal's output on a description that the shell shares and that blocks: the
// writes never wait for the terminal, and leave the description as they found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/terminal/TerminalOutput.h"

namespace {

using glimra::platform::openCapture;
using glimra::platform::TerminalOutput;
using namespace std::chrono_literals;

TEST(TerminalOutput, ABlockingTerminalNobodyReadsNeverHoldsTheWriterAndKeepsItsFlags) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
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
  ::close(terminal);
  ::close(master);
}

}  // namespace
