// The pattern files: their lines where the option stood among the patterns,
// each with its origin, and a failed read refused with the file's name.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "control/CommandLine.h"
#include "control/PatternFiles.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"

namespace glimra::testing {
namespace {

control::CommandOptions optionsOf(const std::vector<std::string_view>& arguments) {
  const control::Arguments read = control::readArguments(arguments);
  EXPECT_TRUE(read.problem.line.empty()) << read.problem.line;
  return read.options;
}

std::vector<std::string> typedOf(const control::CommandOptions& options) {
  std::vector<std::string> typed;
  for (const control::FindPattern& p : options.patterns) typed.push_back(p.typed);
  return typed;
}

TEST(PatternFiles, LinesStandWhereTheOptionStood) {
  TempDir dir;
  dir.write("one", "alpha\n\n# not a pattern\r\nhex:41 42\r\nre:b+\n");
  dir.write("two", "omega");  // no line end at the end
  control::CommandOptions options =
      optionsOf({"-f", "first", "-F", "one", "-e", "mid", "--find-file=two", "-f", "last"});
  platform::FileSystem files;
  EXPECT_EQ(control::readPatternFiles(options, files).line, "");
  EXPECT_EQ(typedOf(options),
            (std::vector<std::string>{"first", "alpha", "41 42", "b+", "mid", "omega", "last"}));
  EXPECT_EQ(options.patterns[2].origin, "pattern file 'one', line 4");
  EXPECT_EQ(options.patterns[3].kind, control::PatternKind::expression);
  EXPECT_EQ(options.patterns[0].origin, "");
  EXPECT_TRUE(options.patternFiles.empty());
}

// A read that fails, first or after some of the file, refuses the run: no
// pattern of the file is taken, and the line names the file.
TEST(PatternFiles, AFailedReadIsTheProblem) {
  TempDir dir;
  dir.write("words", std::string(100'000, 'w') + "\nsecond\n");
  for (const std::uint64_t failing : {0u, 1u}) {
    control::CommandOptions options = optionsOf({"-f", "kept", "-F", "words"});
    FaultyFileSystem files;
    files.beforeRead = [failing](std::uint64_t read) { return read == failing ? EIO : 0; };
    EXPECT_EQ(control::readPatternFiles(options, files).line,
              "glimra: pattern file 'words': Input/output error");
    EXPECT_EQ(typedOf(options), std::vector<std::string>{"kept"});
  }
}

}  // namespace
}  // namespace glimra::testing
