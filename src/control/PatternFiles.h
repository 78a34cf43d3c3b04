// The files of patterns named on the command line, read once before the scan.
#pragma once

#include "control/CommandLine.h"
#include "platform/files/FileSystem.h"

namespace glimra::control {

// Reads each pattern file named into the patterns, its lines where its option
// stood among the other patterns, and empties the list of files. A file that
// cannot be read, or a bad line, is the problem (the file's name and the line's
// number in it), and then no pattern is added.
ValueProblem readPatternFiles(CommandOptions& options, platform::FileSystem& files);

}  // namespace glimra::control
