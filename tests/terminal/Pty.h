// A pseudo-terminal of 80x25 that the tests play the terminal on: glimra runs on
// its other side, and the test reads what it writes (or never does), types bytes,
// answers its status requests or not, and hangs up.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/PseudoTerminal.h"

namespace glimra::terminal_testing {

struct PtyOptions {
  std::vector<std::string> arguments;  // after the program's name
  std::filesystem::path dir;           // the working directory
  bool controlling = true;             // the terminal is the process's controlling terminal
  bool ignoreHangUp = false;           // SIGHUP ignored from the start, as nohup leaves it
  // Whether requests are answered: the status request (CSI 5 n) with "CSI 0 n",
  // unless answerStatus is false (st never answers it), and the cursor request
  // (CSI 6 n) with the cursor's place, its column as a terminal that decodes UTF-8
  // counts it, or one that shows each byte as a character, or not at all.
  bool answer = true;
  bool answerStatus = true;
  enum class Cursor { none, utf8, eightBit } cursor = Cursor::utf8;
  std::string term = "xterm-256color";
  std::string locale = "C.UTF-8";  // LC_ALL
  // How long each answer takes to come back, as over a slow link.
  std::chrono::milliseconds answerDelay{0};
  std::filesystem::path input;  // standard input from this file; none: the terminal
  // Typed on the terminal before the program starts, so that it waits there however
  // late the program comes to read.
  std::string typedAhead;
  // The test holds the terminal's side open as a shell does, so that what the
  // program leaves unread there stays to be read (leftForTheShell).
  bool shellHolds = false;
  // Resource faults for the program: at most this many open descriptors (those of
  // the test above 2 closed first), and memfd_create failing with ENOSYS.
  int openFiles = 0;  // 0: no limit of the test's own
  bool noFileInMemory = false;
};

class PtyRun {
 public:
  explicit PtyRun(const PtyOptions& options);
  ~PtyRun();  // kills the process if it still runs
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  pid_t pid() const { return pid_; }
  // Reads what the program has written so far, without waiting, and answers the
  // status requests in it when answering.
  void pump();
  const std::string& output() const { return output_; }
  // The requests sent after frames (CSI 5 n or CSI 6 n).
  int statusRequests() const { return requests_ + cursorRequests_; }
  int cursorRequests() const { return cursorRequests_; }
  void type(const std::string& bytes) const;
  // What waits to be read on the terminal's side, as the shell would read it next.
  std::string leftForTheShell();
  // Closes the terminal's side: the program's terminal hangs up.
  void hangUp();
  // Stops the program's output on the terminal, as Ctrl-S does under flow control,
  // or lets it go on.
  void stopOutput(bool stopped) const;
  // The terminal's modes, read from its side, and as a new terminal has them.
  termios modes() const;
  const termios& initialModes() const { return initial_; }
  // Waits up to limit for the process to end, reading on meanwhile when pumping;
  // its wait status, or nullopt while it runs.
  std::optional<int> waitForExit(std::chrono::milliseconds limit, bool pumping = true);
  // User and system seconds the process has used so far.
  double cpuSeconds() const;

 private:
  glimra::testing::PseudoTerminal terminal_;
  int master_ = -1;  // the terminal's master side while it is open
  termios initial_{};
  pid_t pid_ = -1;
  std::optional<int> status_;
  // Follows the output as the terminal would, for the cursor's column.
  void follow(std::size_t from);
  // Sends an answer, after the delay.
  void answer(const std::string& bytes);

  bool answerStatus_;
  PtyOptions::Cursor cursor_;
  std::string output_;
  std::size_t scanned_ = 0;  // where the search for requests goes on
  int requests_ = 0;
  int cursorRequests_ = 0;
  std::size_t followed_ = 0;  // of output_, what follow has taken
  int column_ = 1;
  int savedColumn_ = 1;
  std::chrono::milliseconds answerDelay_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> delayed_;
};

// Whether the process has the file open, from /proc.
bool holdsOpen(pid_t pid, const std::filesystem::path& file);

// Whether two sets of terminal modes are the same.
bool sameModes(const termios& a, const termios& b);

}  // namespace glimra::terminal_testing
