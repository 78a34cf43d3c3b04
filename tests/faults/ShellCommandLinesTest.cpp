// Runs of the built program on command lines as a Linux shell gives them: the
// flags, paths completed by the shell, and the exit statuses that follow.
#include <gtest/gtest.h>

#include <filesystem>

#include "FaultHarness.h"

namespace glimra::testing {
namespace {

namespace fs = std::filesystem;

TEST(ShellCommandLines, HelpAndVersionFlags) {
  TempDir dir;
  dir.write("--help", "a file named like the flag");
  const struct {
    std::vector<std::string> arguments;
    std::string out;  // the whole output, or for the help screen its bar row
  } cases[] = {
      {{"--version"}, "glimra " GLIMRA_VERSION "\n"},
      {{"-V"}, "glimra " GLIMRA_VERSION "\n"},
      {{"data.bin", "--version"}, "glimra " GLIMRA_VERSION "\n"},
      {{"--help"}, kHelpBar},
      {{"-h"}, kHelpBar},
      {{"data.bin", "/W", "-h"}, kHelpBar},  // the name is not scanned, nothing is written
  };
  for (const auto& c : cases) {
    const ProcessRun run = runBinary(c.arguments);
    const std::string typed = c.arguments.front() + " " + c.arguments.back();
    EXPECT_TRUE(run.exitedWith(0)) << typed << ": status " << run.status;
    EXPECT_EQ(run.err, "") << typed;
    if (c.out.rfind("glimra ", 0) == 0) {
      EXPECT_EQ(run.out, c.out) << typed;
    } else {
      const std::vector<std::string> lines = linesOf(run.out);
      ASSERT_EQ(lines.size(), 24u) << typed << "\n" << run.out;
      EXPECT_EQ(lines[23].substr(0, kHelpBar.size()), kHelpBar) << typed;
      EXPECT_EQ(lines[2].substr(0, 14), "   Function:  ") << typed;
    }
  }
  EXPECT_FALSE(fs::exists("DATA.GL"));
  // A file named like a flag is reached through its directory.
  const ProcessRun run = runBinary({".\\--help"});
  EXPECT_TRUE(run.exitedWith(0));
  EXPECT_NE(run.out.find(" Reached end of: .\\--HELP"), std::string::npos) << run.out;
}

TEST(ShellCommandLines, PathsAsTheShellCompletesThem) {
  TempDir dir;
  dir.write("sub/file.txt", "words in a file below the working directory");
  dir.write("top.txt", "words at the top");
  // Relative, with the output beside the input.
  ProcessRun run = runBinary({"sub/file.txt", "/w"});
  EXPECT_TRUE(run.exitedWith(0)) << run.out << run.err;
  EXPECT_NE(run.out.find(" Reached end of: SUB\\FILE.TXT"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" Wrote file: SUB\\FILE.GL"), std::string::npos) << run.out;
  const std::string words = "words in a file below the working directory";
  EXPECT_EQ(dir.read("sub/FILE.GL"), record(words));
  // Absolute, as long as it keeps to 27 characters: from a directory of its own
  // right under /tmp, whatever the temporary directory is.
  {
    ShortTempDir near;
    near.write("top.txt", "words at the top");
    const std::string absolute = (near.path() / "top.txt").string();
    ASSERT_LE(absolute.size(), 27u) << absolute;
    run = runBinary({absolute, "/W"});
    EXPECT_TRUE(run.exitedWith(0)) << run.out << run.err;
    EXPECT_NE(run.out.find(" Reached end of: " + asShown(absolute)), std::string::npos) << run.out;
    EXPECT_EQ(near.read("TOP.GL"), record("words at the top"));
  }
  // Too long: refused by the length rule, with status 1 and its reason.
  run = runBinary({"/usr/lib/x86_64-linux-gnu/libc.so.6"});
  expectFailureEnding(run, kLengthRefusal, "\\USR\\LIB\\X86_64-LINUX-GNU\\LIBC.SO.6");
  EXPECT_EQ(run.err,
            "glimra: \\USR\\LIB\\X86_64-LINUX-GNU\\LIBC.SO.6: Please restrict path to 27 "
            "characters or less.\n");
  // A switch that is no existing path keeps its meaning; so does "/" alone.
  run = runBinary({"top.txt/m", "/"});
  EXPECT_TRUE(run.exitedWith(0));
  EXPECT_NE(run.out.find(" Reached end of: TOP.TXT"), std::string::npos) << run.out;
}

TEST(ShellCommandLines, AFailedPrintOfTheFinalScreenIsReportedWithStatusOne) {
  TempDir dir;
  dir.write("small.txt", "words");
  // Standard output on a full device.
  const std::string command = std::string(GLIMRA_BINARY) +
                              " small.txt </dev/null >/dev/full 2>err.txt; echo $? >status.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.read("status.txt"), "1\n");
  EXPECT_EQ(dir.read("err.txt"),
            "glimra: the final screen cannot be printed: No space left on device\n");
}

}  // namespace
}  // namespace glimra::testing
