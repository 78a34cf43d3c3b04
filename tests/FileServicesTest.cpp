// Name mapping and the file handle routines' results.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Harness.h"
#include "platform/files/FileSystem.h"
#include "support/CutBack.h"
#include "support/FileHandles.h"

namespace glimra {
namespace {

using testing::kNul;
using testing::record;
using testing::rowCodes;
using testing::rowText;
using testing::runGlimra;
using testing::RunResult;
using testing::TempDir;

TEST(NameMapping, ResolvesEachComponentIgnoringCaseExactMatchFirst) {
  platform::FileSystem files;
  TempDir dir;
  dir.write("data.bin", "x");
  // SUB matches neither directory exactly, so byte order decides: "S" (0x53) comes before "s"
  // (0x73), which leads to Sub/File.txt. In the mixed directory "B.txt" comes before "b.TXT" in
  // the same way.
  dir.write("Sub/File.txt", "x");
  dir.write("sub/file.txt", "x");
  dir.write("mixed/b.TXT", "x");
  dir.write("mixed/B.txt", "x");
  dir.write("EXACT.TXT", "x");
  dir.write("exact.txt", "x");
  const std::pair<std::string, std::string> cases[] = {
      {"DATA.BIN", "data.bin"},
      {std::string("DATA.BIN\0", 9), "data.bin"},  // the NUL ends the name
      {"SUB\\FILE.TXT", "Sub/File.txt"},           // the first in byte order
      {"sub\\file.txt", "sub/file.txt"},           // an exact match wins
      {"MIXED\\B.TXT", "mixed/B.txt"},
      {"EXACT.TXT", "EXACT.TXT"},
      {"NOSUCH\\DATA.BIN", "NOSUCH/DATA.BIN"},  // left as given below a missing one
      {".\\DATA.BIN", "./data.bin"},
      {"NEW.GL", "NEW.GL"},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(files.mapName(name).path, path) << name;
  // relative_path drops the leading "/" and the "\\" in front puts a root back, so the name mixes
  // both separators and must still resolve from the root, not from the current directory.
  const std::string root =
      files.mapName("\\" + dir.path().relative_path().string() + "\\DATA.BIN").path;
  EXPECT_EQ(root, (dir.path() / "data.bin").string());
}

// Each case gives the file system the words as typed and then maps the name the program made of
// them. That name has lost its blanks and its case, so only the typed words can tell twins apart.
TEST(NameMapping, BlanksAreIgnoredAndTheSpellingTypedWinsAmongSeveral) {
  const struct {
    const char* what;
    // Written in this order, which for some twins is the reverse of byte order, so a result that
    // followed the order of creation would show.
    std::vector<std::string> entries;
    std::vector<std::string_view> typed;
    // The name in the program's own form: upper-cased, without blanks, and with é as the single
    // code 0x82.
    std::string name;
    // The path expected. Where no entry matches, it is the name itself with the codes turned back
    // into UTF-8, so "\x82T\x82.TXT" gives a file name with é in it.
    std::string path;
  } cases[] = {
      {"a name with blanks", {"My File.txt"}, {"My File.txt"}, "MYFILE.TXT", "My File.txt"},
      {"blanks in a directory too",
       {"My Dir/a b.txt"},
       {"My Dir\\a b.txt"},
       "MYDIR\\AB.TXT",
       "My Dir/a b.txt"},
      {"typed with blanks",
       {"My File.txt", "myfile.txt"},
       {"My File.txt"},
       "MYFILE.TXT",
       "My File.txt"},
      {"typed without", {"My File.txt", "myfile.txt"}, {"myfile.txt"}, "MYFILE.TXT", "myfile.txt"},
      {"typed as two arguments, neither spelled so: byte order",
       {"myfile.txt", "My File.txt"},
       {"my", "file.txt"},
       "MYFILE.TXT",
       "My File.txt"},
      {"twins typed small", {"Notes.txt", "notes.txt"}, {"notes.txt"}, "NOTES.TXT", "notes.txt"},
      {"twins typed capitalised",
       {"Notes.txt", "notes.txt"},
       {"Notes.txt", "/w"},
       "NOTES.TXT",
       "Notes.txt"},
      {"twins typed as neither: byte order",
       {"notes.txt", "Notes.txt"},
       {"noTes.txt"},
       "NOTES.TXT",
       "Notes.txt"},
      {"twins in a path typed with /",
       {"sub/Notes.txt", "sub/notes.txt", "Sub/x"},
       {"sub/notes.txt"},
       "SUB\\NOTES.TXT",
       "sub/notes.txt"},
      {"the typed spelling wins over the upper-cased one",
       {"NOTES.TXT", "notes.txt", "Notes.txt"},
       {"notes.txt"},
       "NOTES.TXT",
       "notes.txt"},
      {"the upper-cased one when it is the one typed",
       {"NOTES.TXT", "notes.txt", "Notes.txt"},
       {"NOTES.TXT"},
       "NOTES.TXT",
       "NOTES.TXT"},
      {"an exact match wins over a twin typed otherwise",
       {"NOTES.TXT", "notes.txt"},
       {"noTes.txt"},
       "NOTES.TXT",
       "NOTES.TXT"},
      {"a name typed in UTF-8",
       {"\xc3\xa9t\xc3\xa9.txt"},
       {"\xc3\xa9t\xc3\xa9.txt"},
       "\x82T\x82.TXT",
       "\xc3\xa9t\xc3\xa9.txt"},
      {"a directory typed in UTF-8 and a name typed with /",
       {"donn\xc3\xa9"
        "es/f.txt"},
       {"donn\xc3\xa9"
        "es/f.txt"},
       "DONN\x82"
       "ES\\F.TXT",
       "donn\xc3\xa9"
       "es/f.txt"},
      {"a character the PC set lacks stays UTF-8",
       {"\xe6\x97\xa5.txt"},
       {"\xe6\x97\xa5.txt"},
       "\xe6\x97\xa5.TXT",
       "\xe6\x97\xa5.txt"},
      {"a UTF-8 name that names nothing keeps its UTF-8",
       {},
       {"\xc3\xa9t\xc3\xa9.txt"},
       "\x82T\x82.TXT",
       "\xc3\xa9T\xc3\xa9.TXT"},
      {"the output of a UTF-8 name, there already",
       {"\xc3\xa9t\xc3\xa9.gl"},
       {"\xc3\xa9t\xc3\xa9.txt", "/w"},
       "\x82T\x82.GL",
       "\xc3\xa9t\xc3\xa9.gl"},
      {"the output of a UTF-8 name, made new",
       {},
       {"\xc3\xa9t\xc3\xa9.txt", "/w"},
       "\x82T\x82.GL",
       "\xc3\xa9T\xc3\xa9.GL"},
      {"bytes that are no UTF-8 stay bytes",
       {},
       {"e\x9b\xe9x.txt"},
       "E\x9b\xe9X.GL",
       "E\x9b\xe9X.GL"},
      {"the output's twins follow the typed input",
       {"Notes.gl", "notes.gl"},
       {"notes.txt", "/w"},
       "NOTES.GL",
       "notes.gl"},
      {"the output's twins, typed capitalised",
       {"notes.gl", "Notes.gl"},
       {"Notes.txt", "/w"},
       "NOTES.GL",
       "Notes.gl"},
      {"the output of a name with blanks",
       {"mynotes.gl", "My Notes.gl"},
       {"My Notes.txt"},
       "MYNOTES.GL",
       "My Notes.gl"},
  };
  for (const auto& c : cases) {
    // A new directory for each case, since an entry left from another case would be one more
    // candidate for the mapping.
    TempDir dir;
    for (const std::string& entry : c.entries) dir.write(entry, "x");
    const platform::FileSystem files(c.typed);
    EXPECT_EQ(files.mapName(c.name).path, c.path) << c.what;
  }
}

// Runs the whole scan on files whose texts differ, so the text on the screen tells which twin was
// opened. Each case runs twice: in this process, then as the built program started by a shell.
TEST(NameMapping, ANameWithBlanksOpensAndOfTwinsTheTypedOneIsScanned) {
  TempDir dir;
  dir.write("My File.txt", "words with blanks");
  dir.write("Notes.txt", "capital notes");
  dir.write("notes.txt", "small notes");
  dir.write("NOTES.TXT", "upper notes");  // the program's own form of both
  dir.write("Notes.gl", "old");
  dir.write("notes.gl", "old");
  const struct {
    std::vector<std::string> typed;
    // The name as the message bar shows it. It is the same for the twins, so it cannot tell which
    // of them was read.
    std::string shown;
    std::string text;
    std::string written;  // the output that gets the record, the other left as it was
    std::string left;
  } cases[] = {
      {{"My File.txt"}, "MYFILE.TXT", "words with blanks", "", ""},
      {{"my", "file.txt"}, "MYFILE.TXT", "words with blanks", "", ""},
      {{"notes.txt", "/w"}, "NOTES.TXT", "small notes", "notes.gl", "Notes.gl"},
      {{"Notes.txt", "/w"}, "NOTES.TXT", "capital notes", "Notes.gl", "notes.gl"},
      {{"NOTES.TXT"}, "NOTES.TXT", "upper notes", "", ""},
      {{"NoTeS.txt"}, "NOTES.TXT", "upper notes", "", ""},  // none typed so: the exact one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed[0]);
    // An earlier case may have written either output, so both start as "old" again; otherwise the
    // check of the one left alone could fail for a reason of that earlier case.
    dir.write("Notes.gl", "old");
    dir.write("notes.gl", "old");
    const RunResult run = runGlimra(c.typed);
    EXPECT_EQ(rowText(run.lastWait(), 4), c.text);
    // " Reached end of: " takes 17 columns and the NUL after the name one more, hence 18. For
    // NOTES.TXT, 9 characters, the first 27 codes of the row are compared.
    EXPECT_EQ(rowCodes(run.lastWait(), 24).substr(0, 18 + c.shown.size()),
              " Reached end of: " + c.shown + kNul);
    if (!c.written.empty()) {
      EXPECT_EQ(dir.read(c.written), record(c.text));
      EXPECT_EQ(dir.read(c.left), "old");
    }
    // The program itself learns the spelling from its own arguments.
    dir.write("Notes.gl", "old");
    // The run above has just written one of these. Setting both back makes the checks below speak
    // of the program started by the shell alone.
    dir.write("notes.gl", "old");
    std::string command = GLIMRA_BINARY;
    // The single quotes keep "My File.txt" one argument through the shell. This holds as long as
    // no word in the table contains a single quote itself.
    for (const std::string& word : c.typed) command += " '" + word + "'";
    // With /dev/null as standard input the program gets no keys from there, and both its outputs
    // land in screen.txt. system gives 0 only when the shell, and so the program, exits with 0.
    ASSERT_EQ(std::system((command + " </dev/null >screen.txt 2>&1").c_str()), 0);
    // The newlines on both sides ask for the text as a whole line, not as part of a longer one.
    EXPECT_NE(dir.read("screen.txt").find("\n" + c.text + "\n"), std::string::npos)
        << dir.read("screen.txt");
    if (!c.written.empty()) {
      EXPECT_EQ(dir.read(c.left), "old");
      // Only the length is compared here, the contents having been compared after the first run.
      // The "old" put there before is 3 bytes, so 82 shows that this run wrote the file.
      EXPECT_EQ(dir.read(c.written).size(), 82u);
    }
  }
}

TEST(FileSystem, PathExistsFollowsLinks) {
  platform::FileSystem files;
  TempDir dir;
  dir.write("sub/file.txt", "x");
  // A relative link target is resolved from the directory the link is in, here the temporary
  // directory itself.
  std::filesystem::create_symlink("sub/file.txt", "live");
  std::filesystem::create_symlink("nowhere", "dangling");
  EXPECT_TRUE(files.pathExists("sub/file.txt"));
  EXPECT_TRUE(files.pathExists("sub"));
  EXPECT_TRUE(files.pathExists("live"));
  EXPECT_TRUE(files.pathExists("/"));
  // The link itself is there, but its target is not: a look at the link instead of its target
  // would answer true.
  EXPECT_FALSE(files.pathExists("dangling"));
  EXPECT_FALSE(files.pathExists("SUB/FILE.TXT"));  // the system's names, not mapped
  EXPECT_FALSE(files.pathExists(""));
}

TEST(FileHandles, ReadGivesShortTransferAtTheEndAndErrorCodesOnFailure) {
  platform::FileSystem files;
  TempDir dir;
  dir.write("f.bin", std::string(100, 'a'));
  const auto opened = support::openFile(files, std::string("F.BIN\0", 6), 0, 0);
  ASSERT_EQ(opened.error, 0);
  std::uint8_t buffer[80];
  auto r = support::readFile(files, opened.handle, buffer, 80);
  EXPECT_EQ(r.bytesMoved, 80);
  EXPECT_EQ(r.error, 0);
  r = support::readFile(files, opened.handle, buffer, 80);
  EXPECT_EQ(r.bytesMoved, 20);
  EXPECT_EQ(r.error, -1);
  r = support::readFile(files, opened.handle, buffer, 80);
  EXPECT_EQ(r.bytesMoved, 0);
  EXPECT_EQ(r.error, -1);
  EXPECT_EQ(support::closeFile(files, opened.handle), 0);

  const auto missing = support::openFile(files, "MISSING.BIN", 0, 0);
  EXPECT_EQ(missing.handle, 0);
  EXPECT_EQ(missing.error, ENOENT);
  std::filesystem::create_directory("adir");
  const auto directory = support::openFile(files, "ADIR", 0, 0);
  EXPECT_EQ(directory.handle, 0);
  EXPECT_EQ(directory.error, EISDIR);
  r = support::readFile(files, opened.handle, buffer, 80);  // closed by now
  EXPECT_EQ(r.bytesMoved, 0);
  EXPECT_EQ(r.error, EBADF);
}

TEST(FileHandles, AFifoWithNothingYetGivesTheBytesSoFarAndNothingYet) {
  platform::FileSystem files;
  TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  const auto opened = support::openFile(files, std::string("FIFO\0", 5), 0, 0);
  ASSERT_EQ(opened.error, 0);
  std::uint8_t buffer[80];
  // No writer has come yet: not the end.
  auto r = support::readFile(files, opened.handle, buffer, 80);
  EXPECT_EQ(r.bytesMoved, 0);
  EXPECT_EQ(r.error, support::kNothingYet);
  const int writer = ::open("fifo", O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "thirty bytes of a first piece.", 30), 30);
  r = support::readFile(files, opened.handle, buffer, 80);
  EXPECT_EQ(r.bytesMoved, 30);
  EXPECT_EQ(r.error, support::kNothingYet);
  EXPECT_EQ(std::string(buffer, buffer + 30), "thirty bytes of a first piece.");
  // The rest of the chunk, read where the first part ended.
  ASSERT_EQ(::write(writer, std::string(60, 'r').data(), 60), 60);
  r = support::readFile(files, opened.handle, buffer + 30, 50);
  EXPECT_EQ(r.bytesMoved, 50);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(std::string(buffer + 30, buffer + 80), std::string(50, 'r'));
  // The writer gone, what is left and then the end.
  ::close(writer);
  r = support::readFile(files, opened.handle, buffer, 80);
  EXPECT_EQ(r.bytesMoved, 10);
  EXPECT_EQ(r.error, -1);
  EXPECT_EQ(support::closeFile(files, opened.handle), 0);
}

// A file system on which a FIFO's writer comes at the look that follows a read of
// nothing, as a writer that opens between that read and the look does.
class WriterAtTheLook : public platform::FileSystem {
 public:
  explicit WriterAtTheLook(std::function<void()> writerComes)
      : writerComes_(std::move(writerComes)) {}
  // Set only after the FIFO has been opened, so that a look made during the open does not bring
  // the writer too early.
  bool armed = false;         // from now on the writer comes at a look at a FIFO
  mutable bool came = false;  // it came
  // Takes the real status first and lets the writer come before handing it back, so the caller
  // acts on a status that is older than the writer. came is set before the call, which keeps the
  // writer to a single arrival.
  platform::StatusResult statusOf(int descriptor) const override {
    const platform::StatusResult real = FileSystem::statusOf(descriptor);
    if (armed && !came && real.error == 0 && real.status.type == platform::FileStatus::Type::fifo) {
      came = true;
      writerComes_();
    }
    return real;
  }

 private:
  // Holds references to the test's local variables, so it must not be called after they are gone.
  std::function<void()> writerComes_;
};

TEST(FileHandles, AFifoWriterThatComesJustAfterAnEmptyReadIsNotItsEnd) {
  const std::string piece = "thirty bytes of a first piece.";
  const struct {
    const char* what;
    std::string written;  // what the writer writes before the look
    bool leaves;          // the writer closes before the look
    std::uint16_t next;   // what the next read moves
    support::ErrorValue nextError;
  } cases[] = {
      {"a writer that writes and stays", piece, false, 30, support::kNothingYet},
      {"a writer that writes and leaves", piece, true, 30, -1},
      {"a writer that comes and leaves without a word", "", true, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    int writer = -1;
    WriterAtTheLook files([&] {
      writer = ::open("fifo", O_WRONLY | O_NONBLOCK);
      if (writer < 0) return;
      if (!c.written.empty()) {
        EXPECT_EQ(::write(writer, c.written.data(), c.written.size()),
                  static_cast<ssize_t>(c.written.size()));
      }
      if (c.leaves) {
        ::close(writer);
        writer = -1;
      }
    });
    const auto opened = support::openFile(files, std::string("FIFO\0", 5), 0, 0);
    ASSERT_EQ(opened.error, 0);
    files.armed = true;
    std::uint8_t buffer[80];
    // Read before any writer came: nothing yet, whatever the writer did meanwhile.
    auto r = support::readFile(files, opened.handle, buffer, 80);
    ASSERT_TRUE(files.came) << "the read of nothing was not followed by a look at the FIFO";
    ASSERT_GE(writer, c.leaves ? -1 : 0);
    if (c.written.empty()) {
      // Nothing to read and the writer gone: that is the end.
      EXPECT_EQ(r.bytesMoved, 0);
      EXPECT_EQ(r.error, -1);
    } else {
      EXPECT_EQ(r.bytesMoved, 0);
      EXPECT_EQ(r.error, support::kNothingYet) << "taken for the end with bytes in the FIFO";
      r = support::readFile(files, opened.handle, buffer, 80);
      EXPECT_EQ(r.bytesMoved, c.next);
      EXPECT_EQ(r.error, c.nextError);
      EXPECT_EQ(std::string(buffer, buffer + r.bytesMoved), c.written);
    }
    EXPECT_EQ(support::closeFile(files, opened.handle), 0);
    if (writer >= 0) ::close(writer);
  }
}

TEST(FileHandles, CreateEmptiesAMatchingFileAndAFullDiskIsAShortWriteOrError) {
  platform::FileSystem files;
  TempDir dir;
  dir.write("out.gl", "old contents");
  const auto created = support::createFile(files, std::string("OUT.GL\0", 7), 0);
  ASSERT_EQ(created.error, 0);
  const std::uint8_t record[3] = {'a', 13, 10};
  EXPECT_EQ(support::writeFile(files, created.handle, record, 3).error, 0);
  EXPECT_EQ(support::closeFile(files, created.handle), 0);
  EXPECT_EQ(dir.read("out.gl"), "a\r\n");
  EXPECT_FALSE(std::filesystem::exists("OUT.GL"));

  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const auto w = support::writeFile(files, static_cast<support::Handle>(full), record, 3);
  EXPECT_EQ(w.bytesMoved, 0);
  EXPECT_EQ(w.error, ENOSPC);
  ::close(full);
  EXPECT_EQ(support::openModeByte(2, 3), 0x32);
  EXPECT_EQ(support::openModeByte(7, 15), 0x73);
}

TEST(FileSystem, StandardInputsFileOpensOnlyUnderANameFoundToBeIt) {
  // Standard input is data.txt; the keys come from it unless a name was found to be
  // it. Between that look and the open, other.txt may become data.txt.
  const struct {
    const char* what;
    bool keysFromStandardInput;
    const char* looked;  // the name looked at before the open, or nullptr
    bool lookSaysYes;
    bool swapped;  // other.txt becomes data.txt after the look
    const char* opened;
    int error;
  } cases[] = {
      {"a name changed to standard input's file after the look", true, "OTHER.TXT", false, true,
       "OTHER.TXT", EBUSY},
      {"the same file under a name found to be it", true, "DATA.TXT", true, false, "DATA.TXT", 0},
      {"never looked at", true, nullptr, false, false, "DATA.TXT", EBUSY},
      {"another file", true, "OTHER.TXT", false, false, "OTHER.TXT", 0},
      {"keys read elsewhere", false, "OTHER.TXT", false, true, "OTHER.TXT", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("data.txt", "the data");
    dir.write("other.txt", "other words");
    const int input = ::open("data.txt", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(input, 0);
    platform::FileSystem files({}, c.keysFromStandardInput ? input : -1, input);
    if (c.looked != nullptr) {
      EXPECT_EQ(files.namesStandardInput(c.looked), c.lookSaysYes);
    }
    if (c.swapped) {
      ASSERT_EQ(::rename("data.txt", "other.txt"), 0);
    }
    const platform::Opened opened = files.openMapped(c.opened, 0);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(opened.descriptor >= 0, c.error == 0);
    if (opened.descriptor >= 0) {
      EXPECT_EQ(files.close(opened.descriptor), 0);
    }
    // Standard input asked for as such is data whatever was looked at.
    const platform::Opened asked = files.openStandardInput();
    EXPECT_EQ(asked.error, 0);
    if (asked.descriptor >= 0) {
      EXPECT_EQ(files.close(asked.descriptor), 0);
    }
    ::close(input);
  }
}

TEST(FileSystem, ProbeLengthReportsSizesAndFailures) {
  platform::FileSystem files;
  TempDir dir;
  dir.write("five.txt", "12345");
  // The name is mapped first, so FIVE.TXT gives the length of five.txt.
  EXPECT_EQ(files.probeLength("FIVE.TXT").length, 5u);
  EXPECT_EQ(files.probeLength("FIVE.TXT").error, 0);
  EXPECT_EQ(files.probeLength("").error, ENOENT);
  EXPECT_EQ(files.probeLength("NONE").error, ENOENT);
  // 300 characters are more than the 255 that a Linux file name may have, so the system's answer
  // is ENAMETOOLONG and not ENOENT.
  EXPECT_EQ(files.probeLength(std::string(300, 'A')).error, ENAMETOOLONG);
  // A sparse file past 2^32 bytes.
  { std::ofstream("big.bin"); }
  // resize_file sets the length without writing data, so the file takes next to no room on disk. A
  // length cut to 32 bits would come out as 7, which is why the size is not a round 2^32.
  std::filesystem::resize_file("big.bin", (std::uint64_t{1} << 32) + 7);
  EXPECT_EQ(files.probeLength("BIG.BIN").length, (std::uint64_t{1} << 32) + 7);
}

// A failed write's landed part is cut off only while it is this run's and ends the
// file: what the file held before the run, and what another writer added after,
// stay whole. The run writes "1111" and "2222" whole, then "33" of a third write
// lands before it fails.
TEST(CutBack, AFailedWriteIsTakenBackToTheRunsWholeWritesAndNeverBelow) {
  const struct {
    const char* what;
    std::string before;  // the file's bytes before the run
    int flags;           // the open besides O_WRONLY
    bool atEnd;          // the run's writes begin at the end of what was there
    std::string added;   // written by another writer after the failed write
    std::string after;
  } cases[] = {
      {"a file the run made", "", O_TRUNC, false, "", "11112222"},
      {"after a header", "HEAD\n", 0, true, "", "HEAD\n11112222"},
      {"a log appended to", "LOG\n", O_APPEND, false, "", "LOG\n11112222"},
      {"a longer file written over from its start", "abcdefghijklmnopqrstuvwxyz", 0, false, "",
       "1111222233klmnopqrstuvwxyz"},
      {"a log another writer added to since", "LOG\n", O_APPEND, false, "+more\n",
       "LOG\n1111222233+more\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("out", c.before);
    const int fd = ::open("out", O_WRONLY | O_CLOEXEC | c.flags);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::lseek(fd, 0, c.atEnd ? SEEK_END : SEEK_CUR), 0);
    platform::FileSystem files;
    support::CutBack cutBack;
    cutBack.begin(files, static_cast<support::Handle>(fd));
    for (const std::string_view whole : {"1111", "2222"}) {
      ASSERT_EQ(::write(fd, whole.data(), whole.size()), 4);
      cutBack.kept(whole.size());
    }
    ASSERT_EQ(::write(fd, "33", 2), 2);
    if (!c.added.empty()) {
      // A second writer, as a shell sharing the log would be.
      const int other = ::open("out", O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_EQ(::write(other, c.added.data(), c.added.size()),
                static_cast<ssize_t>(c.added.size()));
      ::close(other);
    }
    EXPECT_EQ(cutBack.takeBack(files, static_cast<support::Handle>(fd), 2), 0);
    ::close(fd);
    EXPECT_EQ(dir.read("out"), c.after);
  }
}

}  // namespace
}  // namespace glimra
