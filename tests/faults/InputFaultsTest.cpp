// The fault matrix for the scanned file: unopenable names, no permission, read errors, resizes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "FaultHarness.h"
#include "support/PseudoTerminal.h"

namespace glimra::testing {
namespace {

namespace fs = std::filesystem;

// The error trap's two rows for a name as typed (no NUL yet: the size probe fails first).
void expectTrap(const RunResult& run, const std::string& shownName, const std::string& what) {
  SCOPED_TRACE(what);
  expectFailureEnding(run, kTrapNote, shownName);
  const auto& s = run.lastWait();
  EXPECT_TRUE(rowHasAttribute(s, 23, 14, 4, 1, static_cast<int>(kTrapNote.size())));
  EXPECT_EQ(rowText(s, 3), "");  // nothing was read
  EXPECT_EQ(run.waits(), 1);
}

struct NameCase {
  const char* what;
  std::string typed;
  std::string shown;   // the name as the bar shows it
  std::string reason;  // the system's, as the report on standard error gives it
};

// Every one fails the size probe: each goes to the error trap.
const NameCase kUnopenable[] = {
    {"a missing file", "missing.txt", "MISSING.TXT", "No such file or directory"},
    {"a missing directory in the path", "nodir\\file.txt", "NODIR\\FILE.TXT",
     "No such file or directory"},
    {"a directory given as the file", "adir", "ADIR", "Is a directory"},
    {"a file used as a directory", "plain.txt\\inner", "PLAIN.TXT\\INNER", "Not a directory"},
    {"a symbolic link to itself", "loop", "LOOP", "Too many levels of symbolic links"},
    {"a symbolic link to nothing", "dangling", "DANGLING", "No such file or directory"},
    {"an empty component between separators", "adir\\\\nothing", "ADIR\\\\NOTHING",
     "No such file or directory"},
};

void makeUnopenables() {
  fs::create_directory("adir");
  std::ofstream("plain.txt") << "text";
  fs::create_symlink("loop", "loop");
  fs::create_symlink("nowhere", "dangling");
}

TEST(InputFaults, NamesThatCannotBeOpenedGoToTheErrorTrap) {
  TempDir dir;
  makeUnopenables();
  for (const NameCase& c : kUnopenable) expectTrap(runGlimra({c.typed}), c.shown, c.what);
}

TEST(InputFaults, NamesThatCannotBeOpenedEndTheProcessWithStatusOneAndTheReason) {
  TempDir dir;
  makeUnopenables();
  for (const NameCase& c : kUnopenable) {
    SCOPED_TRACE(c.what);
    const ProcessRun run = runBinary({c.typed});
    expectFailureEnding(run, kTrapNote, c.shown);
    // The report names the file as it was typed.
    EXPECT_EQ(run.err, "glimra: " + c.typed + ": " + c.reason + " (" + kTrapNote.substr(1) + ")\n");
  }
}

TEST(InputFaults, AComponentTooLongForTheSystemIsRefusedByTheLengthRuleFirst) {
  // The system would refuse it (ENAMETOOLONG), but no name over 27 characters
  // ever reaches it: the length rule ends the run before the size probe.
  TempDir dir;
  const std::string component(300, 'L');
  EXPECT_EQ(platform::FileSystem().probeLength(component).error, ENAMETOOLONG);
  for (const std::string& typed : {component, "adir\\" + component + ".TXT"}) {
    expectFailureEnding(runGlimra({typed}), kLengthRefusal,
                        "... " + typed.substr(typed.size() - 46));
  }
}

TEST(InputFaults, AFileTheUserMayNotReadFailsTheSizeProbe) {
  TempDir dir;
  dir.write("secret.txt", "words nobody may read");
  dir.write("locked/inner.txt", "words behind a locked directory");
  ::chmod("secret.txt", 0600);
  ::chmod("locked", 0700);
  const NameCase cases[] = {
      {"a file without read permission", "secret.txt", "SECRET.TXT", "Permission denied"},
      {"a file in a directory without search permission", "locked\\inner.txt", "LOCKED\\INNER.TXT",
       "Permission denied"},
  };
  if (::geteuid() != 0) {
    ::chmod("secret.txt", 0);
    ::chmod("locked", 0);
    for (const NameCase& c : cases) expectTrap(runGlimra({c.typed}), c.shown, c.what);
    ::chmod("locked", 0700);
    return;
  }
  // As root every file is readable: run the program as nobody instead, first on a
  // file nobody may read, to show that such a run gets as far as the scan.
  ::chmod(dir.path().c_str(), 0755);
  dir.write("open.txt", "words anyone may read");
  ProcessOptions nobody;
  nobody.asNobody = true;
  const ProcessRun readable = runBinary({"open.txt"}, nobody);
  if (readable.exitedWith(126) || readable.exitedWith(127)) {
    GTEST_SKIP() << "cannot run " << GLIMRA_BINARY << " as nobody here (status " << readable.status
                 << ")";
  }
  EXPECT_NE(readable.out.find(" Reached end of: OPEN.TXT"), std::string::npos) << readable.out;
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    expectFailureEnding(runBinary({c.typed}, nobody), kTrapNote, c.shown);
  }
}

// A pseudo-terminal for the length of a test, its other side opened.
class OpenedTerminal {
 public:
  OpenedTerminal() { terminal_.openOther(); }
  bool opened() const { return terminal_.other() >= 0; }
  int descriptor() const { return terminal_.other(); }
  // Its name the program's way: "\DEV\PTS\3".
  std::string typed() const { return asShown(terminal_.otherName()); }

 private:
  PseudoTerminal terminal_;
};

TEST(InputFaults, TheTerminalTheKeysComeFromIsRefusedAsTheFileAndAnotherIsRead) {
  OpenedTerminal keys;
  OpenedTerminal other;
  ASSERT_TRUE(keys.opened() && other.opened()) << std::strerror(errno);
  platform::FileSystem files({}, keys.descriptor());
  const RunResult refused = runGlimra(files, {keys.typed()});
  const RunResult read = runGlimra(files, {other.typed()}, {.keys = "\x1b"});

  expectFailureEnding(refused, " Unable to open the file:  " + keys.typed() + kNul,
                      keys.typed() + kNul);
  // Another terminal is a device like any other: read until Esc.
  EXPECT_EQ(rowCodes(read.lastWait(), 24), bar(" " + other.typed() + kNul + "terminated by user."));
}

TEST(InputFaults, AnInputThatCannotBeOpenedLeavesTheOutputAsItWas) {
  // The input's failure is told as ever; the output is neither made nor emptied.
  OpenedTerminal keys;
  ASSERT_TRUE(keys.opened()) << std::strerror(errno);
  const std::string kept = numberedRecords(2);
  // The look at the input after the first `past` fails with EIO, once: the size
  // probe looks twice, then the open twice.
  const auto failLookAtInput = [](FaultyFileSystem& files, int past) {
    const platform::FileStatus input = files.statusOfPath("in.txt", true).status;
    auto looks = std::make_shared<int>(0);
    files.failStatus = [input, looks, past](const platform::FileStatus& s) {
      return s.sameFileAs(input) && ++*looks == past + 1 ? EIO : 0;
    };
  };
  const struct {
    const char* what;
    std::vector<std::string> typed;
    std::function<std::unique_ptr<FaultyFileSystem>()> files;
    std::string output;  // the output's name on disk
    std::string note;    // the failure text, up to the name's NUL
    std::string shown;   // the name on the bar
  } cases[] = {
      {"standard input is the terminal the keys come from",
       {"-", "/W"},
       [&] {
         return std::make_unique<FaultyFileSystem>(std::vector<std::string_view>{},
                                                   keys.descriptor(), keys.descriptor());
       },
       "STDIN.GL",
       " Unable to open the file:  STDIN",
       "STDIN"},
      {"the open of the input fails",
       {"in.txt", "/W"},
       [] {
         auto files = std::make_unique<FaultyFileSystem>();
         files->failOpen = [](std::string_view name, int) {
           return name.starts_with("IN.TXT") ? EACCES : 0;
         };
         return files;
       },
       "IN.GL",
       " Unable to open the file:  IN.TXT",
       "IN.TXT"},
      {"the first look at the opened input fails",
       {"in.txt", "/W"},
       [&] {
         auto files = std::make_unique<FaultyFileSystem>();
         failLookAtInput(*files, 2);
         return files;
       },
       "IN.GL",
       " Unable to open the file:  IN.TXT",
       "IN.TXT"},
      {"the second look at the opened input fails",
       {"in.txt", "/W"},
       [&] {
         auto files = std::make_unique<FaultyFileSystem>();
         failLookAtInput(*files, 3);
         return files;
       },
       "IN.GL",
       " Unable to open the file:  IN.TXT",
       "IN.TXT"},
  };
  for (const auto& c : cases) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (existing ? ", the output there" : ", no output yet"));
      TempDir dir;
      dir.write("in.txt", "words in the input");
      if (existing) dir.write(c.output, kept);
      const std::unique_ptr<FaultyFileSystem> files = c.files();
      const RunResult run = runGlimra(*files, c.typed);
      expectFailureEnding(run, c.note + kNul, c.shown + kNul);
      if (existing) {
        EXPECT_EQ(dir.read(c.output), kept);
      } else {
        EXPECT_FALSE(fs::exists(c.output));
      }
    }
  }
}

// The skip moves the input on before the first chunk: when its seek fails, a read
// of the bytes it drops fails, or a key stops it (while a pipe has nothing yet, or
// between the pieces it drops), nothing was scanned and the output is left as it
// was (or never made).
TEST(InputFaults, ASkipThatFailsOrIsStoppedLeavesTheOutputAsItWas) {
  const std::string kept = numberedRecords(2);
  const std::string failed = " Error reading the file:  IN.TXT" + kNul;
  const struct {
    const char* what;
    int seek;          // the seek's error
    int read;          // the first read's, while the bytes are dropped
    std::string keys;  // typed
    std::string note;  // the note row, empty for a stop
    std::string bar;   // the status row
  } cases[] = {
      {"the seek fails", EIO, 0, "", failed, " GLIMRAing:  IN.TXT" + kNul},
      {"a read of the bytes dropped fails", ESPIPE, EIO, "", failed, " GLIMRAing:  IN.TXT" + kNul},
      {"Esc while nothing has come yet", ESPIPE, platform::kNothingYet, "\x1b", "",
       " IN.TXT" + kNul + "terminated by user."},
      {"Esc while the bytes are dropped", ESPIPE, 0, "\x1b", "",
       " IN.TXT" + kNul + "terminated by user."},
  };
  for (const auto& c : cases) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (existing ? ", the output there" : ", no output yet"));
      TempDir dir;
      dir.write("in.txt", numberedChunks(4));
      if (existing) dir.write("IN.GL", kept);
      FaultyFileSystem files;
      files.failSkip = [&c] { return c.seek; };
      files.beforeRead = [&c](std::uint64_t read) { return read == 0 ? c.read : 0; };
      const RunResult run = runGlimra(files, {"in.txt", "--skip=100", "/w"}, {.keys = c.keys});
      EXPECT_EQ(run.status, c.note.empty() ? 0 : 1);
      const auto& s = run.lastWait();
      EXPECT_EQ(rowCodes(s, 24), bar(c.bar));
      // A stop says nothing of an output it never wrote.
      if (c.note.empty()) {
        EXPECT_EQ(rowText(s, 23), "");
      } else {
        EXPECT_EQ(rowCodes(s, 23).substr(0, c.note.size()), c.note);
      }
      EXPECT_EQ(rowText(s, 3), "");  // nothing was scanned
      if (existing) {
        EXPECT_EQ(dir.read("IN.GL"), kept);
      } else {
        EXPECT_FALSE(dir.exists("IN.GL"));
      }
    }
  }
}

TEST(InputFaults, AReadErrorPartWayShowsItsTextAndKeepsTheRowsShown) {
  const struct {
    std::uint64_t failingRead;
    bool output;
    int chunksShown;
  } cases[] = {{0, false, 0}, {2, false, 2}, {5, false, 5}, {2, true, 2}, {0, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("read " + std::to_string(c.failingRead) + (c.output ? " with /W" : ""));
    TempDir dir;
    std::string content;
    for (char letter = 'a'; letter <= 'h'; ++letter) content += std::string(80, letter);
    dir.write("e.txt", content);
    // The read with this number (from 0) fails with EIO.
    FaultyFileSystem files;
    files.beforeRead = [&c](std::uint64_t read) { return read == c.failingRead ? EIO : 0; };
    const RunResult run =
        c.output ? runGlimra(files, {"e.txt", "/w"}) : runGlimra(files, {"e.txt"});
    expectFailureEnding(run, " Error reading the file:  E.TXT" + kNul, "E.TXT" + kNul);
    const auto& s = run.lastWait();
    for (int i = 0; i < c.chunksShown; ++i) {
      const std::string line(80, static_cast<char>('a' + i));
      EXPECT_EQ(rowCodes(s, 3 + 2 * i), line);
      EXPECT_EQ(rowCodes(s, 4 + 2 * i), line);
    }
    EXPECT_EQ(rowText(s, 3 + 2 * c.chunksShown), "");
    if (c.output) {
      std::string records;
      for (int i = 0; i < c.chunksShown; ++i)
        records += record(std::string(80, static_cast<char>('a' + i)));
      EXPECT_EQ(dir.read("E.GL"), records);
    }
  }
}

// Before the read with this number the file is resized to this length (grown
// with G's), and the read goes ahead.
int resizeBeforeRead(std::uint64_t readNumber, std::uint64_t resizingRead,
                     std::uintmax_t resizedTo) {
  if (readNumber == resizingRead) {
    const std::uintmax_t was = fs::file_size("f.txt");
    fs::resize_file("f.txt", std::min(was, resizedTo));
    if (resizedTo > was) std::ofstream("f.txt", std::ios::app) << std::string(resizedTo - was, 'G');
  }
  return 0;
}

TEST(InputFaults, AFileThatShrinksOrGrowsIsReadUntilAShortRead) {
  const struct {
    const char* what;
    std::uint64_t read;
    std::uintmax_t length;
    int fullChunks;
    std::size_t lastChunk;
    std::string progress;  // the count and size at the last full chunk's poll
  } cases[] = {
      {"cut to nothing before the first read", 0, 0, 0, 0, ""},
      {"cut at a chunk's end", 2, 160, 2, 0, "160 of 400"},
      {"cut inside the next chunk", 2, 200, 2, 40, "160 of 400"},
      {"cut behind what was read", 3, 100, 3, 0, "240 of 400"},
      {"grown past the size probed", 1, 1000, 12, 40, "960 of 400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("f.txt", std::string(400, 'G'));
    FaultyFileSystem files;
    files.beforeRead = [&c](std::uint64_t read) {
      return resizeBeforeRead(read, c.read, c.length);
    };
    const RunResult run = runGlimra(files, {"F.TXT /W"}, {.recordPolls = true});
    const auto& polls = run.console->screensAtPolls();
    ASSERT_EQ(polls.size(), static_cast<std::size_t>(c.fullChunks));
    if (!polls.empty()) {
      const std::string progress = " F.TXT" + kNul + "\xaf " + c.progress + " bytes.";
      EXPECT_EQ(rowCodes(polls.back(), 24).substr(0, progress.size()), progress);
    }
    EXPECT_EQ(rowCodes(run.lastWait(), 24), bar(" Reached end of: F.TXT" + kNul));
    std::string records;
    for (int i = 0; i < c.fullChunks; ++i) records += record(std::string(80, 'G'));
    if (c.lastChunk > 0) records += record(std::string(c.lastChunk, 'G'));
    EXPECT_EQ(dir.read("F.GL"), records);
    EXPECT_EQ(run.status, 0);
  }
}

}  // namespace
}  // namespace glimra::testing

namespace glimra::testing {
namespace {

// The read calls this process has made so far, as the system counts them; -1
// where it does not say.
long readCallsSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

TEST(InputFaults, ARegularFileIsReadOnceAChunkAndItsShortReadIsItsEnd) {
  if (readCallsSoFar() < 0) GTEST_SKIP() << "/proc/self/io does not count read calls here";
  const struct {
    std::size_t length;
    long reads;  // one a chunk, the short one at the end included
  } cases[] = {{0, 1}, {1, 1}, {79, 1}, {80, 2}, {80 * 3 + 79, 4}, {80 * 5, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes");
    TempDir dir;
    dir.write("f.txt", std::string(c.length, 'r'));
    platform::FileSystem files;
    const long before = readCallsSoFar();
    const RunResult run = runGlimra(files, {"f.txt"});
    const long reads = readCallsSoFar() - before - 1;  // the look at the count reads once
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(rowCodes(run.lastWait(), 24), bar(" Reached end of: F.TXT" + kNul));
  }
}

TEST(InputFaults, TooManyOpenFilesWhileTheNameIsMatchedIsSaidAsItIs) {
  // The name must be matched in its directory (typed small, the file's name has
  // capitals), and the directory cannot be opened: no descriptor is left.
  if (kUnderSanitizers) GTEST_SKIP() << "the sanitizers' own checks need descriptors";
  TempDir dir;
  dir.write("Data.txt", "words");
  const rlimit was = [] {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    return r;
  }();
  // The lowest free descriptor, and so the count of those in use below it.
  const int lowest = ::dup(0);
  ::close(lowest);
  RunResult run;
  std::string err;
  {
    StandardErrorCapture capture;
    const rlimit none{static_cast<rlim_t>(lowest + 1), was.rlim_max};  // the capture's own
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    run = runGlimra({"data.txt"});
    ::setrlimit(RLIMIT_NOFILE, &was);
    err = capture.text();
  }
  expectTrap(run, "DATA.TXT", "no descriptor for the directory");
  EXPECT_EQ(err, "glimra: data.txt: Too many open files (" + kTrapNote.substr(1) + ")\n");
}

}  // namespace
}  // namespace glimra::testing
