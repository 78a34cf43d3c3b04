// The fault matrix for the output file: create failures and full disks leave whole records.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "FaultHarness.h"

namespace glimra::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecord = 82;

struct CreateCase {
  const char* what;
  std::vector<std::string> typed;
  std::string outputShown;
  std::string inputShown;
};

void expectUnableToOpen(const RunResult& run, const CreateCase& c) {
  SCOPED_TRACE(c.what);
  expectFailureEnding(run, " Unable to open the file:  " + c.outputShown + kNul,
                      c.inputShown + kNul);
  EXPECT_EQ(rowText(run.lastWait(), 3), "");  // nothing was read
}

TEST(OutputFaults, AnOutputThatCannotBeCreatedIsUnableToOpen) {
  TempDir dir;
  dir.write("a.txt", "some text here");
  fs::create_directory("A.GL");
  dir.write("d.txt", "some text here");
  fs::create_symlink("nodir/d.gl", "d.gl");
  const CreateCase cases[] = {
      {"the output name is a directory", {"a.txt", "/W"}, "A.GL", "A.TXT"},
      {"the output name links into a missing directory", {"d.txt", "/W"}, "D.GL", "D.TXT"},
      {"the output would go where no file can be made",
       {"\\proc\\version", "/W"},
       "\\PROC\\VERSION.GL",
       "\\PROC\\VERSION"},
  };
  for (const CreateCase& c : cases) expectUnableToOpen(runGlimra(c.typed), c);
  EXPECT_TRUE(fs::is_directory("A.GL"));
  EXPECT_FALSE(fs::exists("nodir"));
}

TEST(OutputFaults, AnOutputNameThatLeadsToTheInputNeverEmptiesIt) {
  // Emptying the output would empty the file being read.
  TempDir dir;
  const std::string words = "precious words in the input file";
  dir.write("data.txt", words);
  fs::create_symlink("data.txt", "data.gl");
  dir.write("hard.txt", words);
  fs::create_hard_link("hard.txt", "hard.gl");
  const CreateCase cases[] = {
      {"the output name is a symbolic link to the input",
       {"data.txt", "/W"},
       "DATA.GL",
       "DATA.TXT"},
      {"the output name is a hard link to the input", {"hard.txt", "/W"}, "HARD.GL", "HARD.TXT"},
  };
  for (const CreateCase& c : cases) expectUnableToOpen(runGlimra(c.typed), c);
  EXPECT_EQ(dir.read("data.txt"), words);
  EXPECT_EQ(dir.read("hard.txt"), words);
  // The same file read without /W is no longer held open by anything.
  dir.write("other.txt", words);
  runGlimra({"hard.txt"});
  const RunResult run = runGlimra({"other.txt", "/W"});
  EXPECT_EQ(dir.read("OTHER.GL"), record(words));
  EXPECT_EQ(run.status, 0);
}

TEST(OutputFaults, AnOutputOnAReadOnlyFileSystemIsUnableToOpen) {
  TempDir dir;
  TmpfsMount disk(dir.path() / "ro", "size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  dir.write("ro/in.txt", "text on a read-only disk");
  if (!disk.makeReadOnly())
    GTEST_SKIP() << "cannot make the tmpfs read-only: " << std::strerror(errno);
  expectUnableToOpen(runGlimra({"ro\\in.txt", "/W"}),
                     {"a read-only file system", {}, "RO\\IN.GL", "RO\\IN.TXT"});
  EXPECT_FALSE(fs::exists("ro/in.gl"));
}

TEST(OutputFaults, AnOutputInADirectoryTheUserMayNotWriteIsUnableToOpen) {
  TempDir dir;
  dir.write("shut/in.txt", "text in a directory nobody may write");
  ::chmod("shut", 0555);
  if (::geteuid() != 0) {
    expectUnableToOpen(runGlimra({"shut\\in.txt", "/W"}),
                       {"no write permission", {}, "SHUT\\IN.GL", "SHUT\\IN.TXT"});
    ::chmod("shut", 0755);
    return;
  }
  ::chmod(dir.path().c_str(), 0755);
  ProcessOptions nobody;
  nobody.asNobody = true;
  const ProcessRun run = runBinary({"shut\\in.txt", "/W"}, nobody);
  if (run.exitedWith(126) || run.exitedWith(127)) {
    GTEST_SKIP() << "cannot run " << GLIMRA_BINARY << " as nobody here (status " << run.status
                 << ")";
  }
  expectFailureEnding(run, " Unable to open the file:  SHUT\\IN.GL" + kNul, "SHUT\\IN.TXT" + kNul);
  EXPECT_FALSE(fs::exists("shut/in.gl"));
}

// The failure ending after the write of chunk failed (from 0): its note, its bar,
// and the chunk's pair the last one on the screen.
void expectWriteFailure(const RunResult& run, const std::string& outputShown,
                        const std::string& inputShown, int failed) {
  expectFailureEnding(run, " Error writing to the file:  " + outputShown + kNul, inputShown + kNul);
  const platform::TextScreen& s = run.lastWait();
  const int textRow = failed < 10 ? 4 + 2 * failed : 22;
  EXPECT_EQ(rowCodes(s, textRow), numberedChunk(failed));
  if (failed < 9) {
    EXPECT_EQ(rowText(s, textRow + 1), "");
  }
}

// Holds this process's file size limit at a number of bytes while it lives; a
// write past it then fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimitScope {
 public:
  explicit FileSizeLimitScope(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousAction_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, previous_.rlim_max};
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimitScope() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousAction_);
  }
  bool set() const { return set_; }

 private:
  rlimit previous_{};
  sighandler_t previousAction_ = SIG_DFL;
  bool set_ = false;
};

TEST(OutputFaults, AFailingFirstWriteShowsItsChunk) {
  TempDir dir;
  dir.write("c.txt", numberedChunks(3));
  RunResult run;
  {
    FileSizeLimitScope limit(0);
    ASSERT_TRUE(limit.set());
    run = runGlimra({"c.txt", "/W"});
  }
  expectWriteFailure(run, "C.GL", "C.TXT", 0);
  EXPECT_TRUE(fs::exists("C.GL"));
  EXPECT_EQ(dir.read("C.GL"), "");
}

// Something under the output's name that is not a regular file of its own: set up
// by make, and found as it was by untouched ("" when it is, else what changed).
struct PlantedCase {
  const char* what;
  std::string planted;  // its name, in any case: the output name matches it
  std::function<bool()> make;
  std::function<std::string()> untouched;
};

std::string unless(bool holds, const std::string& otherwise) { return holds ? "" : otherwise; }

bool makeSocket(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

const std::string kOther = "the words of another file";

std::vector<PlantedCase> plantedCases() {
  return {
      {"a symbolic link to another file", "in.gl",
       [] {
         std::ofstream("other.txt") << kOther;
         fs::create_symlink("other.txt", "in.gl");
         return true;
       },
       [] {
         return unless(fs::is_symlink("in.gl"), "the link is gone") +
                unless(readWhole("other.txt") == kOther, "the linked file changed");
       }},
      {"a dangling symbolic link", "In.Gl",
       [] {
         fs::create_symlink("made.txt", "In.Gl");
         return true;
       },
       [] {
         return unless(fs::is_symlink("In.Gl"), "the link is gone") +
                unless(!fs::exists(fs::symlink_status("made.txt")), "its target was made");
       }},
      {"a hard link to another file", "IN.GL",
       [] {
         std::ofstream("other.txt") << kOther;
         fs::create_hard_link("other.txt", "IN.GL");
         return true;
       },
       [] {
         return unless(fs::hard_link_count("other.txt") == 2, "the link is gone") +
                unless(readWhole("other.txt") == kOther, "the linked file changed");
       }},
      {"a FIFO", "in.gl", [] { return ::mkfifo("in.gl", 0644) == 0; },
       [] { return unless(fs::is_fifo("in.gl"), "the FIFO is gone"); }},
      {"a socket", "in.gl", [] { return makeSocket("in.gl"); },
       [] { return unless(fs::is_socket("in.gl"), "the socket is gone"); }},
      {"a directory", "In.gl",
       [] {
         fs::create_directory("In.gl");
         std::ofstream("In.gl/inside") << kOther;
         return true;
       },
       [] {
         return unless(fs::is_directory("In.gl") && readWhole("In.gl/inside") == kOther,
                       "the directory changed");
       }},
  };
}

void expectRefusedUntouched(const PlantedCase& c) {
  SCOPED_TRACE(c.what);
  const std::string input = "the words of the input";
  {
    TempDir dir;
    dir.write("in.txt", input);
    ASSERT_TRUE(c.make()) << std::strerror(errno);
    HangGuard guard(20);
    expectUnableToOpen(runGlimra({"in.txt", "/W"}), {c.what, {}, "IN.GL", "IN.TXT"});
    EXPECT_EQ(c.untouched(), "");
    EXPECT_EQ(dir.read("in.txt"), input);
    for (const auto& entry : fs::directory_iterator(".")) {
      std::string name = entry.path().filename().string();
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (name == "in.gl") {
        EXPECT_EQ(entry.path().filename(), c.planted) << "a file was made";
      }
    }
  }
  // The same as a process in batch mode, ended by its deadline should it hang.
  TempDir dir;
  dir.write("in.txt", input);
  ASSERT_TRUE(c.make()) << std::strerror(errno);
  ProcessOptions batch;
  batch.deadline = std::chrono::milliseconds(10000);
  const ProcessRun run = runBinary({"in.txt", "/w"}, batch);
  ASSERT_TRUE(run.finished) << "hung";
  expectFailureEnding(run, " Unable to open the file:  IN.GL" + kNul, "IN.TXT" + kNul);
  EXPECT_EQ(c.untouched(), "");
  EXPECT_EQ(dir.read("in.txt"), input);
}

TEST(OutputFaults, AnOutputNameThatIsNotARegularFileOfItsOwnIsRefusedAndLeftAsItWas) {
  for (const PlantedCase& c : plantedCases()) expectRefusedUntouched(c);
}

// An output named with -o has every check of the one beside the input: each
// planted thing under its name, and the input itself, is refused and left as it was.
TEST(OutputFaults, AnOutputGivenWithOIsRefusedAsTheOneBesideTheInputIs) {
  const std::string input = "the words of the input";
  for (const PlantedCase& c : plantedCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("in.txt", input);
    ASSERT_TRUE(c.make()) << std::strerror(errno);
    HangGuard guard(20);
    expectUnableToOpen(runGlimra({"in.txt", "-o", c.planted}),
                       {c.what, {}, asShown(c.planted), "IN.TXT"});
    EXPECT_EQ(c.untouched(), "");
    EXPECT_EQ(dir.read("in.txt"), input);
  }
  TempDir dir;
  dir.write("in.txt", input);
  expectUnableToOpen(runGlimra({"in.txt", "--output=in.txt"}),
                     {"the input itself", {}, "IN.TXT", "IN.TXT"});
  EXPECT_EQ(dir.read("in.txt"), input);
  StandardErrorCapture err;
  expectUnableToOpen(runGlimra({"in.txt", "--output=./in.txt"}),
                     {"the input by another path", {}, ".\\IN.TXT", "IN.TXT"});
  EXPECT_EQ(err.text(),
            "glimra: ./in.txt: Device or resource busy (Unable to open the file:  .\\IN.TXT)\n");
  EXPECT_EQ(dir.read("in.txt"), input);
}

TEST(OutputFaults, AnOutputNameThatIsADeviceIsRefusedAndLeftAsItWas) {
  // A node with /dev/full's numbers: written to, it would fail the write instead.
  const dev_t full = makedev(1, 7);
  {
    TempDir probe;
    if (::mknod("node", S_IFCHR | 0666, full) != 0) {
      GTEST_SKIP() << "cannot make a device node here (mknod: " << std::strerror(errno)
                   << "); it needs root and a system that allows device nodes";
    }
  }
  const auto isFullNode = [full] {
    struct stat st;
    return unless(::lstat("in.gl", &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == full,
                  "the node changed");
  };
  expectRefusedUntouched({"a character device", "in.gl",
                          [full] { return ::mknod("in.gl", S_IFCHR | 0666, full) == 0; },
                          isFullNode});
}

TEST(OutputFaults, AFullDiskLeavesOnlyTheWholeRecordsWrittenBeforeIt) {
  TempDir dir;
  // 16 KiB hold 199 records and 66 bytes of the 200th: the disk fills inside a record.
  TmpfsMount disk(dir.path() / "disk", "size=16k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  dir.write("in.txt", numberedChunks(300));
  fs::create_symlink(dir.path() / "in.txt", "disk/in.txt");  // the input takes no room there
  const RunResult run = runGlimra({"disk\\in.txt", "/W"});
  const std::string written = dir.read("disk/IN.GL");
  ASSERT_GT(written.size(), 0u);
  EXPECT_EQ(written.size() % kRecord, 0u) << written.size() << " bytes";
  const int whole = static_cast<int>(written.size() / kRecord);
  EXPECT_TRUE(written == numberedRecords(whole)) << "the records are not those of the first chunks";
  expectWriteFailure(run, "DISK\\IN.GL", "DISK\\IN.TXT", whole);
}

TEST(OutputFaults, AFileSizeLimitFailsTheWriteAndLeavesWholeRecords) {
  TempDir dir;
  dir.write("big.txt", numberedChunks(60));
  ProcessOptions limited;
  // 48 records and 64 bytes of the 49th; the screen printed at the end is smaller.
  limited.fileSizeLimit = 4000;
  const ProcessRun run = runBinary({"big.txt", "/W"}, limited);
  EXPECT_TRUE(run.exitedWith(1)) << "status " << run.status << ", signal " << run.signal();
  const std::string written = dir.read("BIG.GL");
  EXPECT_EQ(written.size(), 48 * kRecord);
  EXPECT_TRUE(written == numberedRecords(48)) << "the records are not those of the first chunks";
  expectFailureEnding(run, " Error writing to the file:  BIG.GL" + kNul, "BIG.TXT" + kNul);
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 24u) << run.out;
  EXPECT_EQ(lines[21], numberedChunk(48));
}

}  // namespace
}  // namespace glimra::testing

namespace glimra::testing {
namespace {

TEST(OutputFaults, AnOutputOfAnotherUserInASharedDirectoryIsRefusedAndLeftAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root to give a file away";
  // A directory like /tmp: sticky and open to all, where nobody has planted the
  // output before the run, open to the world so that it would take the text.
  TempDir dir;
  ::chmod(dir.path().c_str(), 01777);
  const std::string planted = "planted by another user";
  dir.write("rep.txt", "words only their owner may read");
  ::chmod("rep.txt", 0600);
  dir.write("REP.GL", planted);
  ASSERT_EQ(::chown("REP.GL", 65534, 65534), 0) << std::strerror(errno);
  ::chmod("REP.GL", 0666);
  const auto untouched = [&] {
    struct stat st;
    return ::lstat("REP.GL", &st) == 0 && st.st_uid == 65534 && (st.st_mode & 07777) == 0666 &&
           dir.read("REP.GL") == planted;
  };
  {
    StandardErrorCapture err;
    expectUnableToOpen(runGlimra({"rep.txt", "/w"}),
                       {"another user's file", {}, "REP.GL", "REP.TXT"});
    EXPECT_EQ(err.text(), "glimra: REP.GL: Permission denied (Unable to open the file:  REP.GL)\n");
  }
  EXPECT_TRUE(untouched());

  // The other way round: the output planted by root, the run made by nobody.
  dir.write("mine.txt", "nobody's words");
  ::chown("mine.txt", 65534, 65534);
  dir.write("MINE.GL", planted);
  ::chmod("MINE.GL", 0666);
  ProcessOptions nobody;
  nobody.asNobody = true;
  const ProcessRun run = runBinary({"mine.txt", "/w"}, nobody);
  if (run.exitedWith(126) || run.exitedWith(127)) {
    GTEST_SKIP() << "cannot run " << GLIMRA_BINARY << " as nobody here (status " << run.status
                 << ")";
  }
  EXPECT_TRUE(run.exitedWith(1)) << "status " << run.status;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 24u) << run.out;
  EXPECT_EQ(lines[22], " Unable to open the file:  MINE.GL");
  EXPECT_EQ(run.err, "glimra: MINE.GL: Permission denied (Unable to open the file:  MINE.GL)\n");
  EXPECT_EQ(dir.read("MINE.GL"), planted);
}

using FaultSetter = std::function<void(FaultyFileSystem&, const platform::FileStatus& input)>;

// The look at the path fails with error.
FaultSetter failPath(const std::string& path, int error) {
  return [path, error](FaultyFileSystem& files, const platform::FileStatus&) {
    files.failPathStatus = [path, error](const std::string& p) { return p == path ? error : 0; };
  };
}

// The looks at the input's file past the first `past` fail with error. The size
// probe looks twice, the input's open twice, and the open of an existing output
// once.
FaultSetter failStatusOfInput(int past, int error) {
  return [past, error](FaultyFileSystem& files, const platform::FileStatus& input) {
    auto looks = std::make_shared<int>(0);
    files.failStatus = [input, looks, past, error](const platform::FileStatus& s) {
      return s.sameFileAs(input) && ++*looks > past ? error : 0;
    };
  };
}

TEST(OutputFaults, AFailedLookAtTheFilesRefusesTheRunAndEmptiesNothing) {
  // in.txt is a symbolic link to in.gl, the output's name: only the look at the
  // open input tells that emptying the output would empty the input.
  const std::string words = "the words the input leads to";
  const struct {
    const char* what;
    FaultSetter fault;
    std::string noteName;  // empty: the name cannot be mapped, and the trap takes it  // the file
                           // named in the failure text
    std::string reported;  // the name on standard error: as typed, or as the file system has it
    std::string reason;
  } cases[] = {
      {"the look at the input's name", failPath("in.txt", ENOMEM), "", "in.txt",
       "Cannot allocate memory"},
      {"the look at the opened input, past the size probe", failStatusOfInput(3, EIO), "IN.TXT",
       "in.txt", "Input/output error"},
      // The report names the output as the file system does, which it cannot tell here.
      {"the look at the output's name", failPath("IN.GL", ENOMEM), "IN.GL", "IN.GL",
       "Cannot allocate memory"},
      {"the look at the existing output's entry", failPath("in.gl", EIO), "IN.GL", "in.gl",
       "Input/output error"},
      {"the look at the opened output", failStatusOfInput(4, EOVERFLOW), "IN.GL", "in.gl",
       "Value too large for defined data type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("in.gl", words);
    fs::create_symlink("in.gl", "in.txt");
    FaultyFileSystem files(std::vector<std::string_view>{"in.txt", "/w"});
    c.fault(files, files.statusOfPath("in.gl", false).status);
    StandardErrorCapture err;
    const RunResult run = runGlimra(files, {"in.txt", "/w"});
    EXPECT_EQ(dir.read("in.gl"), words);
    EXPECT_EQ(run.status, 1);
    const auto& s = run.lastWait();
    if (c.noteName.empty()) {
      // The name could not be mapped: the size probe fails, which the trap takes.
      EXPECT_EQ(rowText(s, 23), kTrapNote);
      EXPECT_EQ(err.text(),
                "glimra: " + c.reported + ": " + c.reason + " (" + kTrapNote.substr(1) + ")\n");
    } else {
      const std::string note = " Unable to open the file:  " + c.noteName + kNul;
      EXPECT_EQ(noteOf(s, note.size()), note);
      EXPECT_EQ(err.text(), "glimra: " + c.reported + ": " + c.reason +
                                " (Unable to open the file:  " + c.noteName + ")\n");
    }
  }
  // Without a fault the same run is refused as well: the output is the input.
  TempDir dir;
  dir.write("in.gl", words);
  fs::create_symlink("in.gl", "in.txt");
  expectUnableToOpen(runGlimra({"in.txt", "/w"}),
                     {"the input behind a link", {}, "IN.GL", "IN.TXT"});
  EXPECT_EQ(dir.read("in.gl"), words);
}

TEST(OutputFaults, TheInputThatIsTheOutputIsNeverEmptiedWhicheverLookFails) {
  // in.txt is a symbolic link to in.gl, the output's name: only the look at the
  // open input tells that emptying the output would empty the input. Each look at
  // a file or a path, in turn, fails once: whichever it is, the run is refused and
  // the input kept.
  const std::string words = "the words of the input that is the output";
  for (const bool pathLooks : {false, true}) {
    for (int failing = 1;; ++failing) {
      SCOPED_TRACE((pathLooks ? "path look " : "file look ") + std::to_string(failing));
      ASSERT_LT(failing, 100) << "the looks never end";
      TempDir dir;
      dir.write("in.gl", words);
      fs::create_symlink("in.gl", "in.txt");
      FaultyFileSystem files(std::vector<std::string_view>{"in.txt", "/w"});
      auto looks = std::make_shared<int>(0);
      if (pathLooks) {
        files.failPathStatus = [looks, failing](const std::string&) {
          return ++*looks == failing ? EIO : 0;
        };
      } else {
        files.failStatus = [looks, failing](const platform::FileStatus&) {
          return ++*looks == failing ? EIO : 0;
        };
      }
      const RunResult run = runGlimra(files, {"in.txt", "/w"});
      EXPECT_EQ(dir.read("in.gl"), words);
      EXPECT_EQ(run.status, 1);
      if (*looks < failing) {
        // Every look made and none failed: the output is refused as the input.
        expectUnableToOpen(run, {"no look failed", {}, "IN.GL", "IN.TXT"});
        break;
      }
    }
  }
}

TEST(OutputFaults, AnOutputThatIsStandardOutputOrErrorIsRefusedAndLeftAsItWas) {
  // glimra data.txt /w > DATA.GL: the records and the final screen printed there
  // would overwrite each other. Only what the shell asked for reaches the file.
  const std::string old = numberedRecords(2);
  const std::string report =
      "glimra: DATA.GL: Device or resource busy (Unable to open the file:  DATA.GL)\n";
  const struct {
    const char* what;
    bool error;  // standard error rather than standard output
    bool appending;
  } cases[] = {
      {"> DATA.GL", false, false},
      {">> DATA.GL", false, true},
      {"2>> DATA.GL", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("data.txt", "words to be written");
    dir.write("DATA.GL", old);
    ProcessOptions options;
    (c.error ? options.errorTo : options.outputTo) = "DATA.GL";
    options.appending = c.appending;
    const ProcessRun run = runBinary({"data.txt", "/w"}, options);
    EXPECT_TRUE(run.exitedWith(1)) << "status " << run.status;
    const std::string before = c.appending ? old : "";
    const std::string printed = c.error ? run.out : dir.read("DATA.GL").substr(before.size());
    const std::vector<std::string> lines = linesOf(printed);
    EXPECT_EQ(lines.size(), 24u) << printed;
    EXPECT_EQ(lines.size() > 22 ? lines[22] : "", " Unable to open the file:  DATA.GL");
    EXPECT_EQ(dir.read("DATA.GL"), before + (c.error ? report : printed));
    if (!c.error) {
      EXPECT_EQ(run.err, report);
    }
  }
}

TEST(OutputFaults, AFailedLookAtStandardOutputRefusesTheOutputAndEmptiesNothing) {
  TempDir dir;
  dir.write("data.txt", "words to be written");
  const std::string old = numberedRecords(1);
  dir.write("DATA.GL", old);
  FaultyFileSystem files;
  const platform::FileStatus standardOutput = files.statusOf(1).status;
  files.failStatus = [standardOutput](const platform::FileStatus& s) {
    return s.sameFileAs(standardOutput) ? EIO : 0;
  };
  StandardErrorCapture err;
  const RunResult run = runGlimra(files, {"data.txt", "/w"});
  expectUnableToOpen(run, {"the look at standard output", {}, "DATA.GL", "DATA.TXT"});
  EXPECT_EQ(err.text(),
            "glimra: DATA.GL: Input/output error (Unable to open the file:  DATA.GL)\n");
  EXPECT_EQ(dir.read("DATA.GL"), old);
}

// Lines of a log that the records are appended to: no multiple of a record's length.
std::string logLines(int count) {
  std::string log;
  for (int i = 0; i < count; ++i) log += "2027-01-03 entry " + std::to_string(i) + "\n";
  return log;
}

// Records on standard output after what the file held before this run (a log
// appended to, a header the shell wrote): a write that fails inside a record
// takes back that part alone, and what was there stays as it was.
TEST(OutputFaults, AFailedWriteOnStandardOutputKeepsWhatWasThereAndLeavesWholeRecords) {
  const std::string log = logLines(300);
  // Long enough that the line on standard error, under the same limit, fits.
  const std::string header = "HEADER\n" + logLines(10);
  const struct {
    const char* what;
    bool appending;
    std::string before;  // in the file as the program starts
    rlim_t limit;
    int whole;  // the records left after it
  } cases[] = {
      {">> onto a log, the limit inside the 11th record", true, log, log.size() + 10 * kRecord + 41,
       10},
      {"after a header, the limit inside the first record", false, header, header.size() + 41, 0},
      {"after a header, the limit at the end of the 3rd record", false, header,
       header.size() + 3 * kRecord, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("in.txt", numberedChunks(60));
    ProcessOptions o;
    o.outputTo = "log.txt";
    o.appending = c.appending;
    if (c.appending) {
      dir.write("log.txt", c.before);
    } else {
      o.outputHeader = c.before;
    }
    o.fileSizeLimit = c.limit;
    const ProcessRun run = runBinary({"in.txt", "-o", "-"}, o);
    EXPECT_TRUE(run.exitedWith(1)) << "status " << run.status << ", signal " << run.signal();
    const std::string written = dir.read("log.txt");
    EXPECT_TRUE(written == c.before + numberedRecords(c.whole))
        << written.size() << " bytes, " << c.before.size() << " of them before";
    EXPECT_EQ(run.err,
              "glimra: standard output: File too large (Error writing to the file:  STDOUT)\n");
  }
}

TEST(OutputFaults, AFullDiskUnderALogAppendedToKeepsTheLogAndLeavesWholeRecords) {
  TempDir dir;
  TmpfsMount disk(dir.path() / "disk", "size=16k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
  // The disk fills inside a record: 16 KiB less the log is no multiple of 82.
  const std::string log = logLines(250);
  dir.write("disk/log.txt", log);
  dir.write("in.txt", numberedChunks(300));
  ProcessOptions o;
  o.outputTo = "disk/log.txt";
  o.appending = true;
  const ProcessRun run = runBinary({"in.txt", "-o", "-"}, o);
  EXPECT_TRUE(run.exitedWith(1)) << "status " << run.status;
  const std::string written = dir.read("disk/log.txt");
  ASSERT_GT(written.size(), log.size());
  EXPECT_TRUE(written.starts_with(log)) << "the log changed";
  const std::size_t records = written.size() - log.size();
  EXPECT_EQ(records % kRecord, 0u) << records << " bytes after the log";
  EXPECT_TRUE(written.substr(log.size()) == numberedRecords(static_cast<int>(records / kRecord)));
  EXPECT_EQ(run.err,
            "glimra: standard output: No space left on device (Error writing to the file:  "
            "STDOUT)\n");
}

// Standard output closed (>&-) is no output at all: refused in one line before
// anything is written. A pipe whose reader has gone holds no partial record: the
// failed write is said alone.
TEST(OutputFaults, RecordsOnAClosedStandardOutputOrAPipeWithoutAReaderFailInOneLine) {
  {
    TempDir dir;
    dir.write("in.txt", numberedChunks(3));
    ProcessOptions closed;
    closed.outputClosed = true;
    const ProcessRun run = runBinary({"in.txt", "-o", "-"}, closed);
    EXPECT_TRUE(run.exitedWith(1)) << "status " << run.status;
    EXPECT_EQ(run.err,
              "glimra: standard output: Bad file descriptor (Unable to open the file:  STDOUT)\n");
    EXPECT_EQ(run.out, "");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"in.txt"}) << "a file was made";
  }
  TempDir dir;
  // Far more records than a pipe holds.
  dir.write("in.txt", numberedChunks(3000));
  ASSERT_EQ(::mkfifo("out.fifo", 0600), 0) << std::strerror(errno);
  ProcessOptions piped;
  piped.outputTo = "out.fifo";
  piped.ignoredSignals = {SIGPIPE};
  std::string taken;
  piped.whileRunning = [&taken](pid_t, int) {
    // The reader takes a little and goes.
    const int fd = ::open("out.fifo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[100];
    ssize_t n = 0;
    while (taken.size() < sizeof buffer &&
           (n = ::read(fd, buffer, sizeof buffer - taken.size())) > 0) {
      taken.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  };
  HangGuard guard(30);
  const ProcessRun run = runBinary({"in.txt", "-o", "-"}, piped);
  EXPECT_EQ(taken, numberedRecords(2).substr(0, 100));
  EXPECT_TRUE(run.exitedWith(1)) << "status " << run.status << ", signal " << run.signal();
  EXPECT_EQ(run.err, "glimra: standard output: Broken pipe (Error writing to the file:  STDOUT)\n");
}

TEST(OutputFaults, AFailedCloseOrCutBackIsReportedWithStatusOne) {
  const struct {
    const char* what;
    std::function<void(FaultyFileSystem&)> fault;
    std::string note;     // the note row's text, up to the name's NUL
    std::string written;  // what the file holds at the end
    std::string err;
  } cases[] = {
      {"a close that fails late, as NFS reports write errors",
       [](FaultyFileSystem& files) { files.failClose = [] { return EIO; }; }, " Wrote file: C.GL",
       numberedRecords(3),
       "glimra: C.GL: Input/output error (closing the file failed: what was written may be "
       "lost)\n"},
      {"a full disk inside the second record, and a cut back that fails",
       [](FaultyFileSystem& files) {
         files.shortWrite = [](std::uint64_t write) { return write == 1 ? 41L : -1L; };
         files.failTruncate = [] { return EROFS; };
       },
       " Error writing to the file:  C.GL",
       numberedRecords(1) + record(numberedChunk(1)).substr(0, 41),
       "glimra: C.GL: No space left on device (Error writing to the file:  C.GL)\n"
       "glimra: C.GL: Read-only file system (after the failed write the file could not be cut "
       "back to its whole records: it may end in a partial record)\n"},
      {"a full disk inside the second record, cut back",
       [](FaultyFileSystem& files) {
         files.shortWrite = [](std::uint64_t write) { return write == 1 ? 41L : -1L; };
       },
       " Error writing to the file:  C.GL", numberedRecords(1),
       "glimra: C.GL: No space left on device (Error writing to the file:  C.GL)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("c.txt", numberedChunks(3));
    FaultyFileSystem files;
    c.fault(files);
    StandardErrorCapture err;
    const RunResult run = runGlimra(files, {"c.txt", "/W"});
    EXPECT_EQ(noteOf(run.lastWait(), c.note.size() + 1), c.note + kNul);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(dir.read("C.GL") == c.written) << dir.read("C.GL").size() << " bytes";
    EXPECT_EQ(err.text(), c.err);
  }
}

}  // namespace
}  // namespace glimra::testing
