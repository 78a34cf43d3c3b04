// Starting a program as a child process, for the tests and the benchmarks.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace glimra::testing {

// Ends a child before its program runs, saying on its standard error which step
// failed and the system's error code, so that a run that never started says why.
// Only what a signal handler may call.
[[noreturn]] inline void childFails(const char* step, int status = 127) {
  const int error = errno;
  char line[128];
  std::size_t at = 0;
  for (const char* c : {"glimra test child: ", step, ": error "}) {
    while (*c != '\0' && at < sizeof line - 16) line[at++] = *c++;
  }
  char digits[12];
  std::size_t count = 0;
  for (unsigned v = static_cast<unsigned>(error); count == 0 || v != 0; v /= 10) {
    digits[count++] = static_cast<char>('0' + v % 10);
  }
  while (count > 0) line[at++] = digits[--count];
  line[at++] = '\n';
  [[maybe_unused]] const ssize_t n = ::write(2, line, at);
  ::_exit(status);
}

// Forks a child that runs inChild (its descriptors, signals and limits; it may
// only call what a signal handler may, and may _exit), then executes
// arguments[0] with the arguments and the environment (none given: the
// parent's), or ends with status 127. Everything the child needs is made
// before the fork. Gives the child's process id, or -1.
inline pid_t spawn(std::vector<std::string> arguments, std::vector<std::string> environment = {},
                   const std::function<void()>& inChild = {}) {
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const bool ownEnvironment = !environment.empty();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (inChild) inChild();
  if (ownEnvironment) {
    ::execve(argv[0], argv.data(), envp.data());
  } else {
    ::execv(argv[0], argv.data());
  }
  childFails("exec");
}

}  // namespace glimra::testing
