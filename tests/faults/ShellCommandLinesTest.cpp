// Runs of the built program on command lines as a Linux shell gives them: the
// flags, paths completed by the shell, and the exit statuses that follow.
#include <gtest/gtest.h>

#include <filesystem>

#include "FaultHarness.h"
#include "control/Help.h"

namespace glimra::testing {
namespace {

namespace fs = std::filesystem;

std::string helpText() {
  std::string text;
  for (std::size_t i = 1; i < control::kHelpLines.size(); ++i)
    text += std::string(control::kHelpLines[i]) + "\n";
  for (const std::string_view line : control::kPrintedHelpLines) text += std::string(line) + "\n";
  return text;
}

// -o - writes the records to standard output and nothing else, however the run
// ends; standard output that is the input is refused, and a missing or empty
// file name is a bad value.
TEST(ShellCommandLines, OutputToStandardOutputHoldsTheRecordsAlone) {
  TempDir dir;
  dir.write("in.bin", numberedChunks(30));
  ProcessRun run = runBinary({"in.bin", "-o", "-"});
  EXPECT_TRUE(run.exitedWith(0)) << run.err;
  EXPECT_TRUE(run.out == numberedRecords(30)) << run.out.size() << " bytes";
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(dir.exists("IN.GL"));
  // A part of the file, the scan stopped by a key, a pipe for the input.
  run = runBinary({"in.bin", "--output=-", "--skip=800", "-n", "400"});
  EXPECT_TRUE(run.out == numberedRecords(15).substr(10 * 82)) << run.out.size() << " bytes";
  ProcessOptions keys;
  keys.input = Input::pipe;
  keys.inputBytes = "xxq";
  run = runBinary({"in.bin", "-o-"}, keys);
  EXPECT_TRUE(run.exitedWith(0)) << run.err;
  EXPECT_TRUE(run.out == numberedRecords(3)) << run.out.size() << " bytes";
  ProcessOptions piped;
  piped.input = Input::pipe;
  piped.inputBytes = numberedChunks(30);
  run = runBinary({"-o", "-"}, piped);
  EXPECT_TRUE(run.out == numberedRecords(30)) << run.out.size() << " bytes";
  EXPECT_FALSE(dir.exists("STDIN.GL"));
  // glimra in.bin -o - >> in.bin would read its own records without end.
  ProcessOptions appending;
  appending.outputTo = "in.bin";
  appending.appending = true;
  run = runBinary({"in.bin", "-o", "-"}, appending);
  EXPECT_TRUE(run.exitedWith(1));
  EXPECT_EQ(run.err,
            "glimra: standard output: Device or resource busy (Unable to open the file:  "
            "STDOUT)\n");
  EXPECT_EQ(dir.read("in.bin"), numberedChunks(30));
  for (const auto& [typed, err] : {
           std::pair<std::vector<std::string>, std::string>{
               {"in.bin", "-o"},
               "glimra: option '-o' needs a value: a file name, or - for standard output (see "
               "glimra --help)\n"},
           {{"in.bin", "--output="},
            "glimra: invalid value '' for --output: a file name, or - for standard output (see "
            "glimra --help)\n"},
       }) {
    run = runBinary(typed);
    EXPECT_TRUE(run.exitedWith(2)) << run.status;
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.out, "");
  }
}

// What a command line gives, as a process: the status, standard error, and either
// the whole of standard output or the row of the final screen that tells.
TEST(ShellCommandLines, OptionsPathsAndSwitches) {
  TempDir dir;
  dir.write("--help", "a file named like the flag");
  dir.write("-v", "a file named like an option");
  const std::string version = "glimra " GLIMRA_VERSION "\n";
  const std::string missing =
      ": No such file or directory (Error Encountered.  Please Check Drive/Path/File.)\n";
  const std::string unknownV =
      "glimra: unknown option '-v' (see 'glimra --help'; for a file of that name: glimra -- -v)\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::string out;  // the whole output; or, when row is set, that row of the final screen
    int row = 0;
  } cases[] = {
      {{"--version"}, 0, "", version},
      {{"-V"}, 0, "", version},
      {{"data.bin", "--version"}, 0, "", version},
      {{"--help"}, 0, "", helpText()},
      {{"-h"}, 0, "", helpText()},
      {{"data.bin", "/W", "-h"}, 0, "", helpText()},  // nothing is scanned or written
      {{"--help", "-x"}, 0, "", helpText()},          // the first request counts
      {{"-v"}, 2, unknownV, ""},
      {{"-x", "data.bin"},
       2,
       "glimra: unknown option '-x' (see 'glimra --help'; for a file of that name: glimra -- "
       "-x)\n",
       ""},
      {{"data.bin", "-v", "--help"}, 2, unknownV, ""},
      {{"--HELP"},
       2,
       "glimra: unknown option '--HELP' (see 'glimra --help'; for a file of that name: glimra -- "
       "--HELP)\n",
       ""},
      {{"--", "-v"}, 0, "", " Reached end of: -V", 24},
      {{"./-v"}, 0, "", " Reached end of: .\\-V", 24},
      {{"--", "--help"}, 0, "", " Reached end of: --HELP", 24},
      {{".\\--help"}, 0, "", " Reached end of: .\\--HELP", 24},
      // A path from the root is a path whether or not it exists.
      {{"/no/such/file.bin"},
       1,
       "glimra: /no/such/file.bin" + missing,
       " GLIMRAing:  \\NO\\SUCH\\FILE.BIN",
       24},
      {{"/NO/such", "/w"}, 1, "glimra: /NO/such" + missing, " GLIMRAing:  \\NO\\SUCH", 24},
      // ... but not when each of its "/" starts a switch: no name, the help screen.
      {{"/W/M"}, 0, "", kHelpBar, 24},
      {{"/25/m/w"}, 0, "", kHelpBar, 24},
      {{"//W"}, 0, "", kHelpBar, 24},
  };
  for (const auto& c : cases) {
    const ProcessRun run = runBinary(c.arguments);
    std::string typed;
    for (const std::string& a : c.arguments) typed += a + " ";
    EXPECT_TRUE(run.exitedWith(c.status)) << typed << ": status " << run.status;
    EXPECT_EQ(run.err, c.err) << typed;
    if (c.row == 0) {
      EXPECT_EQ(run.out, c.out) << typed;
    } else {
      const std::vector<std::string> lines = linesOf(run.out);
      ASSERT_GE(lines.size(), static_cast<std::size_t>(c.row)) << typed << "\n" << run.out;
      EXPECT_EQ(lines[static_cast<std::size_t>(c.row - 1)].substr(0, c.out.size()), c.out) << typed;
    }
  }
  EXPECT_FALSE(fs::exists("DATA.GL"));
}

// The report names the input as it was typed (its "/", its case, its UTF-8) and the
// output as the file system names it; hints follow where the cause is a habit.
TEST(ShellCommandLines, ReportsNameFilesAsTypedAndHintAtTheCause) {
  TempDir dir;
  dir.write("a.bin", "one");
  dir.write("b.bin", "two");
  dir.write("first-file.bin", "three");
  dir.write("second-file.bin", "four");
  dir.write("in.txt", "words");
  fs::create_directory("in.gl");
  const std::string trap = " (Error Encountered.  Please Check Drive/Path/File.)\n";
  const std::string oneAtATime =
      "glimra: one file at a time: the names were read as one name; scan each in a run of its "
      "own\n";
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"/etc"}, "glimra: /etc: Is a directory" + trap},
      {{"/etc/"}, "glimra: /etc/: Is a directory" + trap},
      {{"\\Etc"}, "glimra: \\Etc: Is a directory" + trap},
      {{"My", "Missing.txt", "/w"}, "glimra: My Missing.txt: No such file or directory" + trap},
      {{"\xc3\xa9t\xc3\xa9.txt"},
       "glimra: \xc3\xa9t\xc3\xa9.txt: No such file or directory" + trap},
      {{"in.txt", "/W"}, "glimra: in.gl: Is a directory (Unable to open the file:  IN.GL)\n"},
      {{"a.bin", "b.bin"}, "glimra: a.bin b.bin: No such file or directory" + trap + oneAtATime},
      // Too long only once joined: the joining is the cause, not the names' length.
      {{"first-file.bin", "second-file.bin"},
       "glimra: first-file.bin second-file.bin: Please restrict path to 27 characters or less.\n" +
           oneAtATime},
      {{"a.bin", "nosuch.bin"}, "glimra: a.bin nosuch.bin: No such file or directory" + trap},
  };
  for (const auto& c : cases) {
    const ProcessRun run = runBinary(c.arguments);
    EXPECT_TRUE(run.exitedWith(1)) << c.arguments.front() << ": status " << run.status;
    EXPECT_EQ(run.err, c.err) << c.arguments.front();
  }
}

// A name typed in UTF-8 shows its characters of the PC set (é is 130), upper-cased
// from a to z only; it finds the file spelled in UTF-8, and the output is named in
// UTF-8 too: made new, or the existing one reused.
TEST(ShellCommandLines, NamesTypedInUtf8) {
  TempDir dir;
  const std::string typed = "\xc3\xa9t\xc3\xa9.txt";  // été.txt
  dir.write(typed, "words in a name typed in UTF8");
  const std::string kNul(1, '\0');
  // In the process's own run: the codes on the screen.
  const RunResult inProcess = runGlimra({typed});
  EXPECT_EQ(inProcess.status, 0);
  EXPECT_EQ(rowCodes(inProcess.lastWait(), 24).substr(0, 25),
            " Reached end of: \x82T\x82.TXT" + kNul);
  EXPECT_EQ(rowText(inProcess.lastWait(), 4), "words in a name typed in UTF8");
  // As a process: the glyphs printed, the output made in UTF-8.
  ProcessRun run = runBinary({typed, "/w"});
  EXPECT_TRUE(run.exitedWith(0)) << run.err;
  EXPECT_NE(run.out.find(" Reached end of: \xc3\xa9T\xc3\xa9.TXT "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" Wrote file: \xc3\xa9T\xc3\xa9.GL\n"), std::string::npos) << run.out;
  EXPECT_EQ(dir.read("\xc3\xa9T\xc3\xa9.GL"), record("words in a name typed in UTF8"));
  EXPECT_FALSE(fs::exists("\x82T\x82.GL"));
  // An existing output spelled otherwise is matched and reused.
  fs::remove("\xc3\xa9T\xc3\xa9.GL");
  dir.write("\xc3\xa9t\xc3\xa9.gl", "old");
  run = runBinary({typed, "/W"});
  EXPECT_TRUE(run.exitedWith(0)) << run.err;
  EXPECT_EQ(dir.read("\xc3\xa9t\xc3\xa9.gl"), record("words in a name typed in UTF8"));
  EXPECT_FALSE(fs::exists("\xc3\xa9T\xc3\xa9.GL"));
  // A missing one is reported as typed; the 27 characters count characters.
  run = runBinary({"\xc3\xa9" + std::string(26, 'x')});
  EXPECT_TRUE(run.exitedWith(1));
  EXPECT_EQ(run.err, "glimra: \xc3\xa9" + std::string(26, 'x') +
                         ": No such file or directory (Error Encountered.  Please Check "
                         "Drive/Path/File.)\n");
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
            "glimra: /usr/lib/x86_64-linux-gnu/libc.so.6: Please restrict path to 27 characters or "
            "less.; give the path from a nearer directory (cd there first); or glimra - < PATH "
            "scans any file whatever its path\n");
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
  // Standard output under a file size limit: the print stops there, without the signal.
  ProcessOptions limited;
  limited.fileSizeLimit = 500;
  dir.write("lines.txt", numberedChunks(20));
  const ProcessRun run = runBinary({"lines.txt"}, limited);
  EXPECT_TRUE(run.exitedWith(1)) << "status " << run.status << ", signal " << run.signal();
  EXPECT_EQ(run.out.size(), 500u);
  EXPECT_EQ(run.err, "glimra: the final screen cannot be printed: File too large\n");
  // So does the help, its report on standard error within the same limit.
  limited.fileSizeLimit = 100;
  const ProcessRun help = runBinary({"--help"}, limited);
  EXPECT_TRUE(help.exitedWith(1)) << "status " << help.status << ", signal " << help.signal();
  EXPECT_EQ(help.out, helpText().substr(0, 100));
  EXPECT_EQ(help.err, "glimra: the help cannot be written: File too large\n");
}

}  // namespace
}  // namespace glimra::testing
