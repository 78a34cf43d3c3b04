// The output text file: its records byte for byte, its name, notes and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "Harness.h"
#include "scan/OutputFile.h"
#include "support/FaultyFileSystem.h"

namespace glimra::testing {
namespace {

TEST(OutputFile, RecordsByteForByte) {
  std::string sixOne(80, '\0');
  sixOne[40] = 'Q';  // alone: blanked
  std::string lone(80, '\0');
  lone[79] = 'z';  // position 80: kept, written whole
  const struct {
    const char* what;
    std::string input;
    std::string expected;
  } cases[] = {
      {"empty", "", ""},
      {"code 0 only", std::string(300, '\0'), ""},
      {"multiple of 80", std::string(160, 'a'),
       record(std::string(80, 'a')) + record(std::string(80, 'a'))},
      {"one surviving character", sixOne + lone, record(std::string(79, ' ') + "z")},
      {"across a chunk boundary", std::string(79, '\0') + "zk" + std::string(4, '\0') + "m",
       record(std::string(79, ' ') + "z") + record("k")},
      {"short last chunk", std::string(80, '#') + "Hi!\r\n\x1a", record("Hi")},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("in.bin", c.input);
    const RunResult run = runGlimra({"in.bin", "/w"});
    EXPECT_EQ(dir.read("IN.GL"), c.expected) << c.what;
    EXPECT_EQ(rowCodes(run.lastWait(), 23).substr(0, 20), " Wrote file: IN.GL" + kNul + " ")
        << c.what;
    EXPECT_TRUE(rowHasAttribute(run.lastWait(), 23, 14, 4, 1, 19)) << c.what;
    EXPECT_EQ(rowCodes(run.lastWait(), 24), bar(" Reached end of: IN.BIN" + kNul, kAnyKey))
        << c.what;
  }
}

TEST(OutputFile, RealBinaryGivesTheTextLinesThatHoldText) {
  TempDir dir;
  const std::string binary = readWhole(GLIMRA_BINARY);
  ASSERT_GT(binary.size(), 10000u);
  dir.write("prog.bin", binary);
  const RunResult run = runGlimra({"prog.bin", "/W"});
  const std::string out = dir.read("PROG.GL");
  ASSERT_EQ(out.size() % 82, 0u);
  ASSERT_GT(out.size(), 0u);
  // Every record is a text line: blanks and readable characters, CR LF, never empty.
  for (std::size_t r = 0; r < out.size(); r += 82) {
    const std::string line = out.substr(r, 80);
    EXPECT_EQ(out.substr(r + 80, 2), "\r\n");
    EXPECT_NE(line.find_first_not_of(' '), std::string::npos);
    for (unsigned char c : line) {
      ASSERT_TRUE(c == ' ' || (c >= 46 && c <= 58) || (c >= 65 && c <= 90) ||
                  (c >= 97 && c <= 122));
    }
  }
  // The program's own banner text is in there.
  EXPECT_NE(out.find("GLIMRA"), std::string::npos);
}

// Beside the input and named after the file: a dot in a directory or at the
// start of the name is no extension. Where neither occurs, the names are those
// a cut at the first dot gives.
TEST(OutputFile, DerivedNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"README", "README.GL"},
      {"C:\\DATA\\REPORT.TXT", "C:\\DATA\\REPORT.GL"},
      {"\\VAR\\LOG\\SYSLOG", "\\VAR\\LOG\\SYSLOG.GL"},
      {"SUB\\FILE.TXT", "SUB\\FILE.GL"},
      {"A.B.GL", "A.GL"},
      {"NOTES.GL", "NOTES.GL"},
      {"STDIN", "STDIN.GL"},
      {"V1.2-NOTES.TXT", "V1.GL"},
      {"SUB.DIR\\FILE.TXT", "SUB.DIR\\FILE.GL"},
      {"SUB.D\\FILE.TXT", "SUB.D\\FILE.GL"},
      {"..\\FILE.TXT", "..\\FILE.GL"},
      {".\\NOTES.TXT", ".\\NOTES.GL"},
      {"\\V2.0\\REPORT.TXT", "\\V2.0\\REPORT.GL"},
      {".BASHRC", ".BASHRC.GL"},
      {".\\.BASHRC", ".\\.BASHRC.GL"},
      {".X.Y", ".X.GL"},
      {"SUB.D\\README", "SUB.D\\README.GL"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(scan::deriveOutputName(in), out) << in;
}

TEST(OutputFile, AnInputNamedLikeItsOutputIsRefusedOnlyWithW) {
  const std::string refusal = " Input file can not have an .GL extension when output is desired.";
  TempDir dir;
  for (const char* typed : {"NOTES.GL", "notes.gl"}) {
    SCOPED_TRACE(typed);
    // No such file: refused all the same.
    expectFailureEnding(runGlimra({typed, "/W"}), refusal, "NOTES.GL");
  }
  EXPECT_FALSE(std::filesystem::exists("NOTES.GL"));
  dir.write("notes.gl", "some notes");
  expectFailureEnding(runGlimra({"notes.gl", "/W"}), refusal, "NOTES.GL");
  EXPECT_EQ(dir.read("notes.gl"), "some notes");
  const RunResult plain = runGlimra({"notes.gl"});
  EXPECT_EQ(rowCodes(plain.lastWait(), 24), bar(" Reached end of: NOTES.GL" + kNul, kAnyKey));
  // An output named with -o is no name derived from the input's.
  const RunResult named = runGlimra({"notes.gl", "-o", "notes.txt"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(dir.read("notes.txt"), record("some notes"));
}

// The output is written beside its input, named after the file, whatever dots
// the directories or the name's start hold.
TEST(OutputFile, TheOutputStandsBesideItsInputNamedAfterTheFile) {
  const struct {
    std::vector<std::string> typed;
    std::string input;   // made in the working directory, or in sub.d/v2.0/
    std::string output;  // where the records are found
    std::string note;    // the output as the completion note shows it
  } cases[] = {
      {{"./notes.txt", "/w"}, "notes.txt", "NOTES.GL", ".\\NOTES.GL"},
      {{"sub.d/file.txt", "/w"}, "sub.d/file.txt", "sub.d/FILE.GL", "SUB.D\\FILE.GL"},
      {{"sub.d/v2.0/report.txt", "/w"},
       "sub.d/v2.0/report.txt",
       "sub.d/v2.0/REPORT.GL",
       "SUB.D\\V2.0\\REPORT.GL"},
      {{".bashrc", "/w"}, ".bashrc", ".BASHRC.GL", ".BASHRC.GL"},
      {{"v1.2-notes.txt", "/w"}, "v1.2-notes.txt", "V1.GL", "V1.GL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    dir.write(c.input, "found words");
    const RunResult run = runGlimra(c.typed);
    EXPECT_EQ(run.status, 0);
    const std::string note = " Wrote file: " + c.note + kNul;
    EXPECT_EQ(rowCodes(run.lastWait(), 23).substr(0, note.size()), note);
    EXPECT_EQ(dir.read(c.output), record("found words"));
    // Nothing else was made: no hidden ".GL", no output named after a directory.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
      files += e.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 2u);
  }
}

// -o names the output as typed, case and all, wherever it is: it implies /W, and
// the notes show it in the program's form, a long one by its end.
TEST(OutputFile, OWritesTheRecordsToTheFileAsTypedAndImpliesW) {
  const std::string longName = "a-directory-of-a-long-name/" + std::string(40, 'r') + ".txt";
  const struct {
    std::vector<std::string> typed;
    std::string output;
    std::string note;
  } cases[] = {
      {{"core.1111", "-o", "core-1111.txt"}, "core-1111.txt", "CORE-1111.TXT"},
      {{"--output=sub/Rec.txt", "core.1111", "/w"}, "sub/Rec.txt", "SUB\\REC.TXT"},
      {{"core.1111", "-osub/../Out"}, "Out", "SUB\\..\\OUT"},
      {{"core.1111", "-o", "out.gl"}, "out.gl", "OUT.GL"},  // an existing OUT.GL stays
      {{"core.1111", "-o", longName},
       longName,
       "... " + asShown(longName).substr(asShown(longName).size() - 46)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir dir;
    dir.write("core.1111", "found words");
    dir.write("OUT.GL", "kept");
    std::filesystem::create_directories("sub");
    std::filesystem::create_directories("a-directory-of-a-long-name");
    const RunResult run = runGlimra(c.typed);
    EXPECT_EQ(run.status, 0);
    const std::string note = " Wrote file: " + c.note + kNul;
    EXPECT_EQ(rowCodes(run.lastWait(), 23).substr(0, note.size()), note);
    EXPECT_EQ(dir.read(c.output), record("found words"));
    EXPECT_FALSE(dir.exists("CORE.GL"));
    EXPECT_EQ(dir.read("OUT.GL"), "kept");
  }
}

std::filesystem::perms modeOf(const std::string& name) {
  return std::filesystem::status(name).permissions();
}

TEST(OutputFile, AnExistingOutputFileIsEmptiedAndReusedWhateverItsCaseWithItsMode) {
  using std::filesystem::perms;
  const struct {
    const char* existing;
    perms mode;
  } cases[] = {
      {"data.gl", perms::owner_read | perms::owner_write},
      {"DATA.GL", perms::owner_read | perms::owner_write | perms::group_read | perms::others_read |
                      perms::others_write},
      {"Data.Gl", perms::owner_all | perms::group_read},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("data.bin", "fresh words");
    dir.write(c.existing, std::string(500, 'X'));
    std::filesystem::permissions(c.existing, c.mode);
    const RunResult run = runGlimra({"data.bin", "/w"});
    EXPECT_EQ(rowCodes(run.lastWait(), 23).substr(0, 21), " Wrote file: DATA.GL" + kNul)
        << c.existing;
    EXPECT_EQ(dir.read(c.existing), record("fresh words")) << c.existing;
    EXPECT_EQ(modeOf(c.existing), c.mode) << c.existing;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2) << c.existing;
  }
}

TEST(OutputFile, ANewOutputFileGetsReadAndWriteLessTheUmask) {
  using std::filesystem::perms;
  TempDir dir;
  dir.write("new.bin", "fresh words");
  const mode_t previous = ::umask(027);
  runGlimra({"new.bin", "/w"});
  ::umask(previous);
  EXPECT_EQ(dir.read("NEW.GL"), record("fresh words"));
  EXPECT_EQ(modeOf("NEW.GL"), perms::owner_read | perms::owner_write | perms::group_read);
}

TEST(OutputFile, EscLeavesTheRecordsUpToTheChunkOnWhichItWasSeen) {
  TempDir dir;
  std::string input;
  for (char c = 'a'; c <= 'e'; ++c) input += std::string(80, c);
  dir.write("part.txt", input);
  // x after chunk 1, Esc after chunk 2.
  const RunResult run = runGlimra({"part.txt", "/W"}, {.keys = "x\x1b"});
  EXPECT_EQ(dir.read("PART.GL"), record(std::string(80, 'a')) + record(std::string(80, 'b')));
  EXPECT_EQ(rowCodes(run.lastWait(), 23).substr(0, 33),
            " Wrote partial file:  PART.GL" + kNul + "   ");
  EXPECT_EQ(rowCodes(run.lastWait(), 24), bar(" PART.TXT" + kNul + "terminated by user.", kAnyKey));
}

TEST(OutputFile, CreateAndWriteFailuresShowTheirTexts) {
  TempDir dir;
  dir.write("a.txt", "some text here");
  std::filesystem::create_directory("A.GL");
  RunResult run = runGlimra({"a.txt", "/W"});
  expectFailureEnding(run, " Unable to open the file:  A.GL" + kNul, "A.TXT" + kNul);
  EXPECT_EQ(rowText(run.lastWait(), 4), "");  // nothing was read

  // The input's failure is tested first: the size probe passes, then the input's
  // open fails, and the output's create would too.
  std::filesystem::create_directory("b.gl");
  dir.write("b", "x");
  // Every open for reading fails, as an unreadable input's would; the size probe
  // does not open through it.
  FaultyFileSystem unreadable;
  unreadable.failOpen = [](std::string_view, int access) { return access == 0 ? EACCES : 0; };
  run = runGlimra(unreadable, {"b", "/W"});
  expectFailureEnding(run, " Unable to open the file:  B" + kNul, "B" + kNul);

  // A link to a device is refused before anything is written to it.
  dir.write("c.txt", std::string(80, 'c') + "more");
  std::filesystem::create_symlink("/dev/full", "c.gl");
  run = runGlimra({"c.txt", "/W"});
  expectFailureEnding(run, " Unable to open the file:  C.GL" + kNul, "C.TXT" + kNul);
  EXPECT_EQ(rowText(run.lastWait(), 4), "");
}

TEST(OutputFile, BatchRunWithoutTerminalsWritesTheSameFile) {
  TempDir dir;
  std::string input;
  for (int i = 0; i < 50; ++i)
    input += "line " + std::to_string(i) + " of the batch;\x01\x02\x03\xff\n";
  dir.write("batch.dat", input);
  const RunResult inProcess = runGlimra({"batch.dat", "/W"});
  const std::string expected = dir.read("BATCH.GL");
  std::filesystem::remove("BATCH.GL");
  const std::string command =
      std::string(GLIMRA_BINARY) + " batch.dat /w </dev/null >screen.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("BATCH.GL"), expected);
  const std::string screen = dir.read("screen.txt");
  EXPECT_EQ(screen, screenText(inProcess.lastWait()));
  EXPECT_NE(screen.find(" Wrote file: BATCH.GL"), std::string::npos);
  EXPECT_EQ(screen.find('\x1b'), std::string::npos);

  // With standard input and output closed the output file still gets only its
  // records; the screen that could not be printed is reported.
  std::filesystem::remove("BATCH.GL");
  const std::string closed = std::string(GLIMRA_BINARY) + " batch.dat /w <&- >&- 2>err.txt";
  const int closedStatus = std::system(closed.c_str());
  ASSERT_TRUE(WIFEXITED(closedStatus));
  EXPECT_EQ(WEXITSTATUS(closedStatus), 1);
  EXPECT_EQ(dir.read("err.txt"),
            "glimra: the final screen cannot be printed: Bad file descriptor\n");
  EXPECT_EQ(dir.read("BATCH.GL"), expected);
}

}  // namespace
}  // namespace glimra::testing
