// What the program prints when its output is not a terminal, to hold a terminal's
// screen against.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Tmux.h"
#include "support/Files.h"

namespace glimra::terminal_testing {

// Runs glimra in dir with the arguments (quoted for the shell), its output and
// error into plain.txt, which it gives. Keys as the shell command before "|"
// writes them; none, and input at its end, when keys is empty.
inline std::string plainPrint(const std::filesystem::path& dir, const std::string& arguments,
                              const std::string& keys = "") {
  const std::string command = "cd " + shellQuoted(dir.string()) + " && " +
                              (keys.empty() ? "" : "{ " + keys + "; } | ") +
                              shellQuoted(GLIMRA_BINARY) + " " + arguments +
                              (keys.empty() ? " </dev/null" : "") + " >plain.txt 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return glimra::testing::readWhole(dir / "plain.txt");
}

}  // namespace glimra::terminal_testing
