// The program's entry: start-up, dispatch and the error trap around them.
#pragma once

#include "control/Session.h"
#include "platform/FileSystem.h"

namespace glimra::control {

// Runs the whole program on a command tail; gives the exit status, always 0.
// The console is stopped (the terminal given back) before it returns. Every file
// call goes through files.
int runProgram(const Text& tail, platform::Console& console, platform::FileSystem& files,
               ScanProgram& scan);

}  // namespace glimra::control
