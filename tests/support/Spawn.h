// Starting a program as a child process, for the tests and the benchmarks.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace glimra::testing {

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
  ::_exit(127);
}

}  // namespace glimra::testing
