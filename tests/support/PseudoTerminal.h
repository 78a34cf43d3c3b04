// A pseudo-terminal for the length of an object: its master side, which a test
// or a benchmark plays the terminal on, and its other side, where a program runs.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace glimra::testing {

class PseudoTerminal {
 public:
  // A terminal of rows by columns; 0 rows leaves the size the system gives.
  explicit PseudoTerminal(int flags = O_RDWR | O_NOCTTY | O_CLOEXEC, unsigned short rows = 25,
                          unsigned short columns = 80) {
    master_ = ::posix_openpt(flags);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      closeMaster();
      return;
    }
    if (rows != 0) {
      const winsize size{rows, columns, 0, 0};
      ::ioctl(master_, TIOCSWINSZ, &size);
    }
    otherName_ = ::ptsname(master_);
  }
  ~PseudoTerminal() {
    if (other_ >= 0) ::close(other_);
    closeMaster();
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool opened() const { return master_ >= 0; }
  int master() const { return master_; }
  // The other side's path, as a program opens it: "/dev/pts/3".
  const std::string& otherName() const { return otherName_; }
  // Opens the other side, which the object then closes; -1 when that fails.
  int openOther(int flags = O_RDWR | O_NOCTTY | O_CLOEXEC) {
    if (other_ < 0 && opened()) other_ = ::open(otherName_.c_str(), flags);
    return other_;
  }
  int other() const { return other_; }
  // Closes the master side: the program's terminal hangs up.
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int other_ = -1;
  std::string otherName_;
};

}  // namespace glimra::testing
