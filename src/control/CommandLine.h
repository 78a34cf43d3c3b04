// The command line: what the arguments ask for, the command tail, the file name
// and the switches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/DisplayProfile.h"
#include "control/Text.h"
#include "platform/FileSystem.h"

namespace glimra::control {

// Set from the command tail, once.
struct CommandOptions {
  Text fileName;  // as typed, every blank removed; empty for the help screen
  bool outputWanted = false;
  std::uint32_t pace = 0;  // chunks a second at most; 0: as fast as the scan goes
};

// The most chunks a second a pace can ask for.
inline constexpr std::uint32_t kMostChunksPerSecond = 1'000'000;

// The pace the arguments ask for: --pace=N, --pace N, -p N or -pN, N a whole
// number of chunks a second from 1 to kMostChunksPerSecond; the last one counts.
// problem is the line for standard error when a value is bad or missing, empty
// when there is none.
struct PaceRequest {
  std::uint32_t pace = 0;
  std::string problem;
};
PaceRequest paceOf(const std::vector<std::string_view>& arguments);

// What the arguments ask for: an argument of exactly --help or -h asks for the
// help screen, one of exactly --version or -V for the version line; the first
// such argument counts. Any other command line is a scan (or the help screen,
// when it names no file).
enum class Request { run, help, version };
Request requestOf(const std::vector<std::string_view>& arguments);

// The tail as the program reads it: the arguments joined with single blanks,
// leading blanks skipped, ended before the first CR or NUL, a to z upper-cased.
// An argument that holds a "/" and names an existing file system object is a
// path as the shell gives it: its "/" become "\" first, so that they do not
// start switches. The --help and -h arguments and the pace options with their
// values are left out.
Text commandTail(const std::vector<std::string_view>& arguments, const platform::FileSystem& files);

// The text before the first "/", every blank removed.
Text fileNameOf(std::string_view tail);

// Runs the switch scan over the tail: /25, /W and /M, one switch per "/".
void applySwitches(std::string_view tail, DisplayProfile& profile, CommandOptions& options);

}  // namespace glimra::control
