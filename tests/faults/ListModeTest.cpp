// The list mode as scripts meet it: real processes, their lines, statuses and
// reasons, the bytes parsed back, the rows beside the screen's, a reader that
// leaves and outputs that fail.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "FaultHarness.h"

namespace glimra::testing {
namespace {

// The fields of a list line, parted by tabs.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab - at));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

// A field's bytes: "\\" a backslash, "\xNN" the byte; anything else that
// follows a backslash, or a byte that should have been escaped, fails.
std::string unescaped(const std::string& field) {
  std::string bytes;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    EXPECT_TRUE(c >= 32 && c <= 126) << "a raw byte " << int{c} << " in " << field;
    if (c != '\\') {
      bytes.push_back(field[i]);
    } else if (field.compare(i, 2, "\\\\") == 0) {
      bytes.push_back('\\');
      ++i;
    } else if (field.compare(i, 2, "\\x") == 0 && i + 4 <= field.size()) {
      bytes.push_back(static_cast<char>(std::stoi(field.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      ADD_FAILURE() << "a stray backslash in " << field;
    }
  }
  return bytes;
}

std::string withText(std::size_t size, std::size_t at, const std::string& text, char fill = '.') {
  std::string bytes(size, fill);
  bytes.replace(at, text.size(), text);
  return bytes;
}

// The list holds the real matches alone, whatever the file's text looks like,
// and the status says whether there was one; a failure or a request the list
// mode cannot do is status 2 with its reason, and standard output stays empty.
TEST(ListMode, ListsTheMatchesAloneWithAGrepStatus) {
  TempDir dir;
  const std::string notes = "2024: release notes for passwd handling\n1999: 42 fixed\n";
  dir.write("notes", notes);
  dir.write("core", withText(300, 150, "Passwd\nroot\\x"));
  dir.write("wide", std::string("ab a\0b\0 \0a\0b", 12));
  const std::string offset = std::to_string(notes.find("passwd"));
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--list", "--find=passwd", "notes"}, 0, offset + "\tpasswd\n", ""},
      {{"--list", "--find=passwd", "notes", "--read-size=80"}, 0, offset + "\tpasswd\n", ""},
      {{"notes", "-l", "-f", "shadow"}, 1, "", ""},
      {{"-l", "-i", "-f", "PASSWD\nROOT\\", "core", "--radix=x"},
       0,
       "0x96\tPasswd\\x0aroot\\\\\n",
       ""},
      {{"-l", "-f", "root", "--find-bytes=0a", "core", "--radix=o"},
       0,
       "0234\t2\t\\x0a\n0235\t1\troot\n",
       ""},
      {{"-l", "--wide", "-f", "ab", "wide"},
       0,
       "0\t1\tab\n3\t1:utf-16le\ta\\x00b\\x00\n8\t1:utf-16be\t\\x00a\\x00b\n",
       ""},
      {{"--list", "-f", "x", "missing"},
       2,
       "",
       "glimra: missing: No such file or directory (Error Encountered.  Please Check "
       "Drive/Path/File.)\n"},
      {{"--list", "notes"},
       2,
       "",
       "glimra: --list needs a pattern to find: --find=TEXT or --find-bytes=HEX\n"},
      {{"--list", "-f", "x", "notes", "-o", "-"},
       2,
       "",
       "glimra: --list and -o - both write to standard output: give -o a file name, or /W\n"},
      {{"--json", "--rows=1", "-f", "x", "notes"},
       2,
       "",
       "glimra: --rows does not go with --json\n"},
      {{"--radix=h", "-f", "x", "notes"},
       2,
       "",
       "glimra: invalid value 'h' for --radix: d (decimal), x (hex) or o (octal) (see glimra "
       "--help)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const ProcessRun run = runBinary(c.arguments);
    EXPECT_TRUE(run.exitedWith(c.status)) << run.status;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// With /W the records are written as without the list mode, and the list still
// goes to standard output; no terminal is needed for either.
TEST(ListMode, WritesTheRecordsAsTheScreenedScanDoes) {
  TempDir dir;
  dir.write("f.txt", withText(200, 100, "needle in text", ' '));
  const ProcessRun listed = runBinary({"f.txt", "/w", "--list", "-f", "needle"});
  EXPECT_TRUE(listed.exitedWith(0)) << listed.status << listed.err;
  EXPECT_EQ(listed.out, "100\tneedle\n");
  const std::string records = dir.read("F.GL");
  EXPECT_EQ(records.size(), 82u);  // one chunk holds text
  const ProcessRun screened = runBinary({"f.txt", "/w", "-f", "needle"});
  EXPECT_TRUE(screened.exitedWith(0));
  EXPECT_EQ(dir.read("F.GL"), records);
}

// Every byte value, in the matches and in their context, comes back exactly
// from the escaped fields.
TEST(ListMode, EveryByteValueInMatchesAndContextParsesBack) {
  TempDir dir;
  std::string bytes;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(round ? 255 - b : b));
  }
  dir.write("all", bytes);
  const ProcessRun run = runBinary({"all", "--list", "-C", "20", "--find-bytes=?? ?? ?? ??"});
  ASSERT_TRUE(run.exitedWith(0)) << run.status << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), bytes.size() - 3);
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = fieldsOf(line);
    ASSERT_EQ(fields.size(), 4u) << line;
    const std::size_t at = std::stoul(fields[0]);
    const std::size_t from = at >= 20 ? at - 20 : 0;
    EXPECT_EQ(unescaped(fields[1]), bytes.substr(from, at - from)) << line;
    EXPECT_EQ(unescaped(fields[2]), bytes.substr(at, 4)) << line;
    EXPECT_EQ(unescaped(fields[3]), bytes.substr(at + 4, 20)) << line;
  }
}

// The same bytes as JSON lines, read by Python's json: each object's match,
// before and after are the file's bytes exactly, as text or as base64; the last
// object is the summary.
TEST(ListMode, JsonLinesKeepEveryByteAsAParserReadsThem) {
  if (std::system("python3 -c 'import json, base64' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  TempDir dir;
  std::string bytes = "text: caf\xc3\xa9 \xe2\x82\xac \"q\" \\ \x7f ok.";
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  bytes += "\xf0\x9f\x98\x80 end";
  dir.write("all", bytes);
  dir.write("check.py", R"(import base64, json, sys
data = open(sys.argv[1], 'rb').read()
def back(value):
    return value['text'].encode('utf-8') if 'text' in value else base64.b64decode(value['bytes'])
objects = [json.loads(line) for line in open(sys.argv[2], encoding='utf-8')]
summary = objects.pop()
assert summary == {'type': 'summary', 'matches': len(objects), 'bytes': len(data),
                   'seconds': summary['seconds']}, summary
assert len(objects) == len(data) - 2, len(objects)
texts = 0
for o in objects:
    at, n = o['offset'], o['length']
    assert o['type'] == 'match' and o['pattern'] == 1 and n == 3, o
    assert back(o['match']) == data[at:at + n], o
    assert back(o['before']) == data[max(at - 9, 0):at], o
    assert back(o['after']) == data[at + n:at + n + 9], o
    texts += 'text' in o['match']
assert texts > 100, texts
)");
  ProcessOptions options;
  options.outputTo = "lines.json";
  const ProcessRun run =
      runBinary({"all", "--json", "--context=9", "--find-bytes=?? ?? ??"}, options);
  ASSERT_TRUE(run.exitedWith(0)) << run.status << run.err;
  EXPECT_EQ(std::system("python3 check.py all lines.json"), 0) << dir.read("lines.json");
}

// The locale the program's runs get, for the object's lifetime.
class LocaleForRuns {
 public:
  explicit LocaleForRuns(const char* name) {
    if (const char* was = std::getenv("LC_ALL")) previous_ = was;
    ::setenv("LC_ALL", name, 1);
  }
  ~LocaleForRuns() {
    if (previous_.empty()) {
      ::unsetenv("LC_ALL");
    } else {
      ::setenv("LC_ALL", previous_.c_str(), 1);
    }
  }
  LocaleForRuns(const LocaleForRuns&) = delete;
  LocaleForRuns& operator=(const LocaleForRuns&) = delete;

 private:
  std::string previous_;
};

// The rows under a match across a chunk boundary are the rows the screen shows
// of those chunks, cell for cell, and the "^" stand under the match's cells.
TEST(ListMode, RowsAreTheScreensRowsWithTheMatchMarked) {
  TempDir dir;
  std::string bytes = withText(400, 157, "needle", '\x01');
  bytes.replace(20, 9, "a  b c de");  // a lone character, blanked in the text row
  bytes.replace(230, 3, "\xe9\x01z");
  dir.write("f.bin", bytes);
  const ProcessRun screened = runBinary({"f.bin"});
  ASSERT_TRUE(screened.exitedWith(0));
  const std::vector<std::string> screen = linesOf(screened.out);
  const LocaleForRuns utf8("C.UTF-8");
  const ProcessRun run = runBinary({"f.bin", "--rows=1", "-f", "needle"});
  ASSERT_TRUE(run.exitedWith(0)) << run.status << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  // The line, the block's offset, chunks 0 to 3 (the match in 1 and 2), two of them marked.
  ASSERT_EQ(lines.size(), 2u + 4 * 2 + 2) << run.out;
  EXPECT_EQ(lines[0], "157\tneedle");
  EXPECT_EQ(lines[1], "@0");
  std::vector<std::string> rows;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].find('^') != std::string::npos) continue;
    rows.push_back(lines[i]);
  }
  const auto trimmed = [](std::string row) { return row.erase(row.find_last_not_of(' ') + 1); };
  ASSERT_EQ(rows.size(), 8u);
  std::size_t first = 0;
  while (first < screen.size() && screen[first] != trimmed(rows[0])) ++first;
  ASSERT_LT(first + rows.size(), screen.size()) << "the first image row is not on the screen";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(trimmed(rows[i]), screen[first + i]) << "row " << i;
  }
  EXPECT_EQ(lines[6], std::string(77, ' ') + "^^^");
  EXPECT_EQ(lines[9], "^^^");

  // Under a locale that is not UTF-8 a glyph it lacks is the stand-in, one byte a cell.
  const LocaleForRuns ascii("C");
  const ProcessRun plain = runBinary({"f.bin", "--rows=1", "-f", "needle"});
  ASSERT_TRUE(plain.exitedWith(0)) << plain.status << plain.err;
  const std::vector<std::string> plainLines = linesOf(plain.out);
  ASSERT_EQ(plainLines.size(), lines.size());
  EXPECT_EQ(plainLines[2], std::string(20, '?') + "a  b c de" + std::string(51, '?'));
  EXPECT_EQ(plainLines[3],
            std::string(23, ' ') + "b c de" + std::string(51, ' '));  // "a" stands alone
  EXPECT_EQ(plainLines[6], lines[6]);
}

// A sparse file of 100 GiB with one match at its start: once the reader of the
// list closes it, the scan ends by SIGPIPE though no further match or write
// comes, or with the reason and status 2 where SIGPIPE is ignored.
TEST(ListMode, AReaderThatLeavesEndsTheScanSoon) {
  TempDir dir;
  {
    const int file = ::open("sparse", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    const bool made =
        ::pwrite(file, "needle", 6, 4096) == 6 && ::ftruncate(file, off_t{100} << 30) == 0;
    ::close(file);
    if (!made) GTEST_SKIP() << "no sparse file of 100 GiB here: " << std::strerror(errno);
  }
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const ScratchDir streams;
    const std::string errPath = (streams.path() / "err").string();
    const pid_t pid = spawn({GLIMRA_BINARY, "--list", "-f", "needle", "sparse"}, {}, [&] {
      ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(ends[1], 1);
      ::dup2(err, 2);
    });
    ASSERT_GT(pid, 0);
    ::close(ends[1]);
    std::string first;
    char c = 0;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') first.push_back(c);
    ::close(ends[0]);
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(first, "4096\tneedle");
    int status = 0;
    pid_t done = 0;
    // The whole scan would take minutes; a few seconds allow for a loaded machine.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - closed < std::chrono::seconds(5)) {
      pauseMillis(1);
    }
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the scan went on after its reader left";
      continue;
    }
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed);
    RecordProperty(ignored ? "seconds_ignored" : "seconds", std::to_string(took.count()));
    if (ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
      EXPECT_EQ(readWhole(errPath),
                "glimra: standard output: Broken pipe (the list of the matches is cut short)\n");
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
      EXPECT_EQ(readWhole(errPath), "");
    }
  }
}

// The same while the input is a pipe that stays open with nothing more to
// read: the wait for its data ends when the reader of the list leaves.
TEST(ListMode, AReaderThatLeavesEndsAWaitForTheInput) {
  const HangGuard guard(30);
  int out[2];
  int in[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  const ScratchDir streams;
  const std::string errPath = (streams.path() / "err").string();
  const pid_t pid = spawn({GLIMRA_BINARY, "--list", "-f", "needle"}, {}, [&] {
    ::signal(SIGPIPE, SIG_DFL);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err, 2);
  });
  ASSERT_GT(pid, 0);
  ::close(out[1]);
  ::close(in[0]);
  // A whole chunk, so that the match is known without the input's end.
  const std::string chunk = withText(80, 2, "needle");
  ASSERT_EQ(::write(in[1], chunk.data(), chunk.size()), 80);
  std::string first;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') first.push_back(c);
  EXPECT_EQ(first, "2\tneedle");
  ::close(out[0]);
  int status = 0;
  pid_t done = 0;
  const auto closed = std::chrono::steady_clock::now();
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - closed < std::chrono::seconds(5)) {
    pauseMillis(1);
  }
  ::close(in[1]);
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the scan waited on for its input after its reader left";
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(readWhole(errPath), "");
}

// The peak resident set of a run of the program on arguments, its output to
// /dev/null, in KiB, as /usr/bin/time tells it (whose own small process the
// run is forked from: a run forked from the test would count the test's pages);
// 0 when it did not end with status 0.
long peakOf(const std::vector<std::string>& arguments) {
  const ScratchDir streams;
  const std::string peak = (streams.path() / "peak").string();
  std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", peak, GLIMRA_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const pid_t pid = spawn(argv, {}, [] {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
  });
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return std::atol(readWhole(peak).c_str());
}

// Many matches, at every byte or spread over the file, with a context, cost the
// memory of a run with a few: nothing is kept for them once their lines are out.
TEST(ListMode, ManyMatchesTakeNoMoreMemoryThanAFew) {
  if (kUnderSanitizers) GTEST_SKIP() << "the sanitizers keep memory of their own";
  if (::access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "/usr/bin/time is not installed";
  TempDir dir;
  std::string bytes(8 << 20, '\0');
  for (std::size_t at = 0; at < bytes.size(); at += 64) bytes[at] = 'k';  // 131,072 of them
  for (std::size_t at = 0; at < 8; ++at) bytes[at * 1'000'003 + 7] = 'r';
  dir.write("bytes", bytes);
  const long few = peakOf({"--list", "-C", "64", "-f", "r", "bytes"});
  ASSERT_GT(few, 0);
  for (const char* const pattern : {"--find=k", "--find-bytes=00"}) {
    const long many = peakOf({"--list", "-C", "64", pattern, "bytes"});
    ASSERT_GT(many, 0);
    EXPECT_LT(many, few + 512) << pattern << ", KiB: " << many << " against " << few;
  }
}

// A full disk and the file size limit on standard output end the scan with the
// reason and status 2; a file there keeps whole lines only.
TEST(ListMode, AFailedWriteOfTheListIsItsReasonAndStatusTwo) {
  TempDir dir;
  std::string bytes(4000, 'k');
  dir.write("keys", bytes);
  ProcessOptions full;
  full.outputTo = "/dev/full";
  const ProcessRun noRoom = runBinary({"keys", "--list", "-f", "k"}, full);
  EXPECT_TRUE(noRoom.exitedWith(2)) << noRoom.status;
  EXPECT_EQ(noRoom.err,
            "glimra: standard output: No space left on device (the list of the matches is cut "
            "short)\n");
  // The limit at the end of a line (the 186th), and inside one, whose landed part
  // is cut off again.
  for (const rlim_t limit : {1000, 997}) {
    SCOPED_TRACE(limit);
    ProcessOptions limited;
    limited.outputTo = "list";
    limited.fileSizeLimit = limit;
    const ProcessRun tooLarge = runBinary({"keys", "--list", "-f", "k"}, limited);
    EXPECT_TRUE(tooLarge.exitedWith(2)) << tooLarge.status;
    EXPECT_EQ(tooLarge.err,
              "glimra: standard output: File too large (the list of the matches is cut short)\n");
    const std::string list = dir.read("list");
    ASSERT_FALSE(list.empty());
    EXPECT_LE(list.size(), limit);
    EXPECT_EQ(list.back(), '\n');
    const std::vector<std::string> lines = linesOf(list);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], std::to_string(i) + "\tk");
  }
}

}  // namespace
}  // namespace glimra::testing
