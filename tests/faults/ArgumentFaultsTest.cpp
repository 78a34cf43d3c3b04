// The fault matrix for odd command lines: control bytes in names, 100,000 characters, none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "FaultHarness.h"
#include "platform/process/StandardError.h"

namespace glimra::testing {
namespace {

namespace fs = std::filesystem;

// The code points of UTF-8 text; -1 for a byte that is not valid UTF-8.
std::vector<long> codePoints(const std::string& text) {
  std::vector<long> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 0;
    if (length == 0 || i + length > text.size()) return {-1};
    long point = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 2) return {-1};
      point = (point << 6) | (next & 0x3F);
    }
    points.push_back(point);
    i += static_cast<std::size_t>(length);
  }
  return points;
}

// What a terminal could take as a control: C0 (but the line end), DEL, C1.
bool holdsControls(const std::string& text) {
  for (long p : codePoints(text)) {
    if (p < 0 || (p < 32 && p != '\n') || (p >= 0x7F && p <= 0x9F)) return true;
  }
  return false;
}

// Every control byte, ESC among them, and the codes above 127 that read as C1
// controls or as UTF-8 lead bytes when sent raw.
const std::string kOddName =
    std::string("a\x1b[2J\x1b]0;t\x07\x01\x08\x7f\x9b\xc3\xff\x80", 18) + "z.txt";

// A bad value of an option and the one line on standard error it gives.
struct BadValue {
  std::vector<std::string> arguments;
  std::string err;
};

// Each is told in that line alone, with status 2, before anything is shown or opened.
void expectToldBeforeAnything(std::span<const BadValue> cases) {
  for (const BadValue& c : cases) {
    SCOPED_TRACE(c.err);
    const ProcessRun run = runBinary(c.arguments);
    EXPECT_TRUE(run.exitedWith(2)) << run.status;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists("T.GL"));
  }
}

// A bad pace is told in one line on standard error before anything is shown,
// with status 2: no final screen is printed and no file is opened.
TEST(ArgumentFaults, ABadPaceIsOneLineAndStatusTwo) {
  TempDir dir;
  dir.write("t.bin", std::string(800, 't'));
  const std::string range = ": chunks a second, 1 to 1000000 (see glimra --help)\n";
  const BadValue cases[] = {
      {{"t.bin", "/W", "--pace=0"}, "glimra: invalid value '0' for --pace" + range},
      {{"t.bin", "/W", "--pace=abc"}, "glimra: invalid value 'abc' for --pace" + range},
      {{"t.bin", "/W", "--pace="}, "glimra: invalid value '' for --pace" + range},
      {{"t.bin", "/W", "--pace"}, "glimra: option '--pace' needs a value" + range},
      {{"--pace", "t.bin", "/W"}, "glimra: invalid value 't.bin' for --pace" + range},
      {{"t.bin", "/W", "-p", "2e3"}, "glimra: invalid value '2e3' for -p" + range},
      {{"t.bin", "/W", "--pace=\x1b[2J"}, "glimra: invalid value '\u2190[2J' for --pace" + range},
      // The value as typed: its UTF-8 kept, controls and bytes that are no UTF-8 as glyphs.
      {{"t.bin", "--pace=\uff15"}, "glimra: invalid value '\uff15' for --pace" + range},
      {{"t.bin", "-p", "\u00e9\x01\xff"},
       "glimra: invalid value '\u00e9\u263a\u00a0' for -p" + range},
  };
  expectToldBeforeAnything(cases);
}

// So is a bad count of bytes for --skip or --length.
TEST(ArgumentFaults, ABadSkipOrLengthIsOneLineAndStatusTwo) {
  TempDir dir;
  dir.write("t.bin", std::string(800, 't'));
  const std::string wanted =
      ": a count of bytes such as 4096, 0x1F000, 64K or 2MB (see glimra --help)\n";
  const BadValue cases[] = {
      {{"t.bin", "/W", "--skip=1x"}, "glimra: invalid value '1x' for --skip" + wanted},
      {{"t.bin", "/W", "-n", "-5"}, "glimra: invalid value '-5' for -n" + wanted},
      {{"t.bin", "/W", "--length=\x1b[2J"},
       "glimra: invalid value '\u2190[2J' for --length" + wanted},
      {{"t.bin", "/W", "-s"}, "glimra: option '-s' needs a value" + wanted},
      {{"t.bin", "/W", "--skip=99999999999999999999"},
       "glimra: invalid value '99999999999999999999' for --skip" + wanted},
  };
  expectToldBeforeAnything(cases);
}

// So is a pattern that is empty, too long, or no hex bytes for --find-bytes.
TEST(ArgumentFaults, ABadPatternIsOneLineAndStatusTwo) {
  TempDir dir;
  dir.write("t.bin", std::string(800, 't'));
  const std::string text = ": a text of 1 to 256 bytes (see glimra --help)\n";
  const std::string bytes =
      ": bytes in hex such as 'FF D8 ?? FF', '7f:45:4c:46', '4? [2-4] ( 4D | 7F )' or '\"PK\" 03', "
      "at most 4096 (see glimra --help)\n";
  const BadValue cases[] = {
      {{"t.bin", "/W", "--find="}, "glimra: invalid value '' for --find" + text},
      {{"t.bin", "/W", "-f", std::string(257, 'x')},
       "glimra: invalid value '" + std::string(257, 'x') + "' for -f" + text},
      {{"t.bin", "/W", "--find"}, "glimra: option '--find' needs a value" + text},
      {{"t.bin", "/W", "--find-bytes=FF D"},
       "glimra: invalid value 'FF D' for --find-bytes" + bytes},
      {{"t.bin", "--find-bytes", "0x7f"}, "glimra: invalid value '0x7f' for --find-bytes" + bytes},
      {{"t.bin", "--find-bytes= "}, "glimra: invalid value ' ' for --find-bytes" + bytes},
      {{"t.bin", "--find=ok", "--find-bytes=?"},
       "glimra: invalid value '?' for --find-bytes" + bytes},
      {{"t.bin", "--find-bytes=\x1b[2J"},
       "glimra: invalid value '\u2190[2J' for --find-bytes" + bytes},
      {{"t.bin", "--find-bytes=\u00e9"}, "glimra: invalid value '\u00e9' for --find-bytes" + bytes},
      {{"t.bin", "--find-bytes=41 [3-2]"},
       "glimra: invalid value '41 [3-2]' for --find-bytes" + bytes},
      {{"t.bin", "--find-bytes=( 4D | )"},
       "glimra: invalid value '( 4D | )' for --find-bytes" + bytes},
  };
  expectToldBeforeAnything(cases);
}

// An expression the search cannot compile, a pattern file that cannot be read
// and a bad line of one are each told in one line, which names the expression,
// the file and the line, with status 2, before anything is shown or opened.
TEST(ArgumentFaults, ABadExpressionOrPatternFileIsOneLineAndStatusTwo) {
  TempDir dir;
  dir.write("t.bin", std::string(800, 't'));
  dir.write("bad-hex", "# secrets\n\npassword\nhex:GG\n");
  dir.write("bad-re", "hex:4D 5A\r\nre:[a-z]+\r\nre:(ab\r\n");
  dir.write("zero-re", std::string("re:ab\0cd(\n", 10));
  fs::create_directory("dir");
  const BadValue cases[] = {
      {{"t.bin", "/W", "--find-regex=a(b"},
       "glimra: invalid value 'a(b' for --find-regex: Missing close parenthesis for group started "
       "at index 1.\n"},
      {{"t.bin", "/W", "-f", "ok", "-e", "x*"},
       "glimra: invalid value 'x*' for --find-regex: it matches the empty string\n"},
      {{"t.bin", "/W", "-e", "\\b"},
       "glimra: invalid value '\\b' for --find-regex: it matches the empty string\n"},
      {{"t.bin", "/W", "--find-regex="},
       "glimra: invalid value '' for --find-regex: a regular expression over bytes (see glimra "
       "--help)\n"},
      {{"t.bin", "/W", "--find-file=missing"},
       "glimra: pattern file 'missing': No such file or directory\n"},
      {{"t.bin", "/W", "-F", "dir"}, "glimra: pattern file 'dir': Is a directory\n"},
      {{"t.bin", "/W", "-F", "bad-hex"},
       "glimra: pattern file 'bad-hex', line 4: invalid pattern 'hex:GG': 'G' is no hex digit\n"},
      {{"t.bin", "/W", "--find=x", "-F", "bad-re", "--wide"},
       "glimra: pattern file 'bad-re', line 3: invalid pattern 're:(ab': Missing close "
       "parenthesis for group started at index 0.\n"},
      // Not cut short at the zero byte, where the library would stop reading it.
      {{"t.bin", "/W", "-F", "zero-re"},
       "glimra: pattern file 'zero-re', line 1: invalid pattern 're:ab cd(': a zero byte stands "
       "in it: write it \\x00\n"},
  };
  expectToldBeforeAnything(cases);
}

// The search library is loaded only by a run whose patterns need it: one that
// cannot load it is refused in one line before anything is shown, and a run
// with a literal or no pattern goes on without it. A run that a quick check
// refuses is refused before any compile, so without the library.
TEST(ArgumentFaults, ASearchLibraryThatCannotBeLoadedRefusesOnlyTheRunsThatNeedIt) {
  TempDir dir;
  dir.write("t.bin", std::string(800, 't'));
  fs::create_directory("lib");
  dir.write("lib/" GLIMRA_SEARCH_LIBRARY, "not a library");
  ProcessOptions broken;
  broken.libraryPath = (fs::current_path() / "lib").string();
  broken.input = Input::atEnd;
  const ProcessRun refused = runBinary({"t.bin", "/W", "-f", "a", "-f", "b", "-e", "t+"}, broken);
  EXPECT_TRUE(refused.exitedWith(2)) << refused.status;
  EXPECT_EQ(refused.err.rfind("glimra: the search library cannot be used: ", 0), 0u) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(fs::exists("T.GL"));
  const ProcessRun quick =
      runBinary({"t.bin", "--list", "-o", "-", "-f", "a", "-f", "b", "-e", "t+"}, broken);
  EXPECT_TRUE(quick.exitedWith(2)) << quick.status;
  EXPECT_EQ(quick.err,
            "glimra: --list and -o - both write to standard output: give -o a file name, or /W\n");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"t.bin", "/W"}, {"t.bin", "/W", "--find=tt"}}) {
    const ProcessRun run = runBinary(arguments, broken);
    EXPECT_TRUE(run.exitedWith(0)) << run.status << run.err;
    EXPECT_TRUE(fs::exists("T.GL"));
  }
}

// A scan with patterns says on standard error how many matches there were, and
// lists them after the final screen on a standard output that is no terminal,
// each as its offset in the file and the pattern as typed; the status is that
// of the scan. Without a key to press, no match waits.
TEST(ArgumentFaults, TheMatchesAreCountedOnStandardErrorAndListedOnStandardOutput) {
  TempDir dir;
  std::string bytes(1000, '\x01');
  bytes.replace(100, 6, "Passwd");
  bytes.replace(158, 6, "passwd");  // across the boundary of the second and third chunks
  bytes.replace(500, 4,
                "\x7f"
                "ELF");
  dir.write("core", bytes);
  const struct {
    std::vector<std::string> arguments;
    std::string err;
    std::string list;
  } cases[] = {
      {{"core", "--find=passwd"}, "glimra: 1 match\n", "158: passwd\n"},
      {{"core", "-i", "--find=passwd", "--find-bytes=7f:45 ?? 46"},
       "glimra: 3 matches\n",
       "100: 1: Passwd\n158: 1: passwd\n500: 2: \\x7fELF\n"},
      {{"core", "--skip=150", "-f", "passwd", "-f", "ss"},
       "glimra: 2 matches\n",
       "158: 1: passwd\n160: 2: ss\n"},
      {{"core", "--find=shadow"}, "glimra: no match\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const ProcessRun run = runBinary(c.arguments);
    EXPECT_TRUE(run.exitedWith(0)) << run.status;
    EXPECT_EQ(run.err, c.err);
    // The final screen, then the list.
    ASSERT_GE(run.out.size(), c.list.size());
    EXPECT_EQ(run.out.substr(run.out.size() - c.list.size()), c.list);
    EXPECT_NE(run.out.find("Reached end of: "), std::string::npos);
  }
}

// The count tells what a scan found: after a failure, before the first chunk or
// part way, the failure is said alone, and nothing is listed; a scan stopped at a
// match ran, and keeps its count.
TEST(ArgumentFaults, AFailedScanSaysItsFailureAloneAndAStoppedOneItsCount) {
  TempDir dir;
  std::string bytes(1000, '\x01');
  bytes.replace(100, 6, "Passwd");
  bytes.replace(158, 6, "passwd");
  dir.write("core", bytes);
  // Records past the file size limit, which the final screen and the line on
  // standard error stay under.
  dir.write("long", bytes + numberedChunks(60));
  std::filesystem::create_directory("sub");
  const std::string longName = "abcdefghijklmnopqrstuvwxyz0123.bin";
  dir.write(longName, bytes);
  const std::string trap = " (Error Encountered.  Please Check Drive/Path/File.)\n";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string keys;
    rlim_t fileSizeLimit;
    int status;
    std::string err;  // its start, for the name too long; else all of it
  } cases[] = {
      {"a missing file",
       {"missing", "-f", "passwd"},
       "",
       RLIM_INFINITY,
       1,
       "glimra: missing: No such file or directory" + trap},
      {"a directory",
       {"sub", "-f", "passwd"},
       "",
       RLIM_INFINITY,
       1,
       "glimra: sub: Is a directory" + trap},
      {"a name over 27 characters",
       {longName, "-f", "passwd"},
       "",
       RLIM_INFINITY,
       1,
       "glimra: " + longName + ": Please restrict path to 27 characters or less."},
      // The match at 100 is found, then the 37th record's write fails.
      {"a write that fails after a match",
       {"long", "-i", "-f", "passwd", "/w"},
       "",
       3000,
       1,
       "glimra: LONG.GL: File too large (Error writing to the file:  LONG.GL)\n"},
      // A key ignored after the first chunk, then Esc at the stop on the second.
      {"Esc at a stop",
       {"core", "-i", "-f", "passwd"},
       "x\x1b",
       RLIM_INFINITY,
       0,
       "glimra: 1 match\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessOptions o;
    o.input = c.keys.empty() ? Input::atEnd : Input::pipe;
    o.inputBytes = c.keys;
    o.fileSizeLimit = c.fileSizeLimit;
    const ProcessRun run = runBinary(c.arguments, o);
    EXPECT_TRUE(run.exitedWith(c.status)) << "status " << run.status;
    if (c.err.ends_with("\n")) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // After a failure the final screen stands alone; the stopped scan lists its match.
    EXPECT_EQ(run.out.ends_with("\n100: Passwd\n"), c.status == 0) << run.out;
  }
}

// Patterns of every kind, from options and a file, change nothing in the
// records: /W writes them byte for byte as a scan without a pattern does; the
// matches from the file and the options are counted and listed together.
TEST(ArgumentFaults, PatternsLeaveTheRecordsAsTheyAre) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    bytes += "key" + std::to_string(i) + "=value joe@host.org \x01\x02";
    bytes += std::string("p\0a\0s\0s\0", 8) +
             "\x7f"
             "ELF\xff\xfe";
  }
  dir.write("core", bytes);
  dir.write("patterns",
            "# every kind\npass\nhex:7F 45 ( 4C | 4D ) [1-2] FE\nre:[a-z]+@[a-z]+\\.org\n");
  ASSERT_TRUE(runBinary({"core", "/w"}).exitedWith(0));
  const std::string plain = dir.read("CORE.GL");
  ASSERT_FALSE(plain.empty());
  const ProcessRun run = runBinary({"core", "/w", "-F", "patterns", "--wide", "-i", "-e",
                                    "key[0-9]+=[a-z]+", "--find-bytes=?F 45"});
  ASSERT_TRUE(run.exitedWith(0)) << run.err;
  EXPECT_TRUE(dir.read("CORE.GL") == plain) << "the records differ";
  // Each of the 300 pieces: "pass" wide, the bytes, the address, key=value, ?F 45.
  EXPECT_EQ(run.err, "glimra: 1500 matches\n");
}

// A match at every byte keeps the memory of a run without one: the list waits
// in a temporary file, not in memory, and comes whole, in offset order.
TEST(ArgumentFaults, AMatchAtEveryByteIsListedInTheMemoryOfAnyRun) {
  if (kUnderSanitizers) GTEST_SKIP() << "the sanitizers reserve more address space than any limit";
  TempDir dir;
  constexpr std::size_t kBytes = 2 << 20;
  dir.write("zeros", std::string(kBytes, '\0'));
  ProcessOptions limited;
  // Two million matches kept in memory would take 32 MiB; the search library's
  // code takes 10 MiB of the address space.
  limited.addressSpaceLimit = 24 << 20;
  const ProcessRun run = runBinary({"zeros", "--find-bytes=00"}, limited);
  ASSERT_TRUE(run.exitedWith(0)) << run.status << run.err;
  EXPECT_EQ(run.err, "glimra: " + std::to_string(kBytes) + " matches\n");
  const std::size_t listed = run.out.find("\n0: \\x00\n");
  ASSERT_NE(listed, std::string::npos);
  std::string expected;
  for (std::size_t i = 0; i < kBytes; ++i) expected += std::to_string(i) + ": \\x00\n";
  EXPECT_TRUE(run.out.substr(listed + 1) == expected) << "the list differs";
}

// Where the list cannot be kept (no temporary file can be made, or one that can
// take no more), the count stays right, standard output holds the final screen
// alone, a line says why and the status is 1.
TEST(ArgumentFaults, AListThatCannotBeKeptIsSaidAndNothingOfItPrinted) {
  TempDir dir;
  dir.write("zeros", std::string(200'000, '\0'));
  const std::string missing = (fs::current_path() / "no-such-dir").string();
  const struct {
    std::string temporaryDirectory;
    rlim_t fileSizeLimit;
    std::string why;
  } cases[] = {
      {missing, RLIM_INFINITY,
       "no temporary file to keep them in " + missing + ": No such file or directory"},
      // The list is about 1.5 MB; the final screen is 2 KB.
      {"", 100'000, "the temporary file that keeps them failed: File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ProcessOptions options;
    options.temporaryDirectory = c.temporaryDirectory;
    options.fileSizeLimit = c.fileSizeLimit;
    const ProcessRun run = runBinary({"zeros", "--find-bytes=00"}, options);
    EXPECT_TRUE(run.exitedWith(1)) << run.status;
    EXPECT_EQ(run.err,
              "glimra: 200000 matches\nglimra: the matches cannot be listed: " + c.why + "\n");
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Reached end of: ZEROS"), std::string::npos) << lines.back();
  }
}

// With the records on standard output (-o -) the matches are counted, and
// standard output holds the records alone: a line on standard error says that
// the list is not printed.
TEST(ArgumentFaults, RecordsOnStandardOutputAreNotFollowedByTheMatches) {
  TempDir dir;
  std::string bytes(1000, '\x01');
  bytes.replace(100, 6, "passwd");
  dir.write("core", bytes);
  const ProcessRun run = runBinary({"core", "-o", "-", "--find=passwd"});
  EXPECT_TRUE(run.exitedWith(0)) << run.status;
  EXPECT_EQ(run.err,
            "glimra: 1 match\nglimra: the matches are not listed: standard output holds the "
            "records (-o -); --list with -o FILE lists them\n");
  EXPECT_EQ(run.out, std::string(80, ' ').replace(100 - 80, 6, "passwd") + "\r\n");
}

TEST(ArgumentFaults, ANameWithControlBytesKeepsItsCodesOnTheScreen) {
  TempDir dir;
  expectFailureEnding(runGlimra({kOddName}), kTrapNote, asShown(kOddName));
}

TEST(ArgumentFaults, ANameWithControlBytesIsPrintedAsGlyphsOnly) {
  TempDir dir;
  const ProcessRun run = runBinary({kOddName});
  ASSERT_TRUE(run.exitedWith(1));
  EXPECT_FALSE(holdsControls(run.err)) << run.err;
  EXPECT_EQ(run.err.rfind("glimra: ", 0), 0u) << run.err;
  EXPECT_FALSE(holdsControls(run.out)) << run.out;
  expectFailureEnding(run, kTrapNote, asShown(kOddName));
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 24u) << run.out;
  EXPECT_NE(
      lines[23].find("\u2190[2J\u2190]0;T\u2022\u263a\u25d8\u2302\u00a2\u251c\u00a0\u00c7Z.TXT"),
      std::string::npos);
}

TEST(ArgumentFaults, AFileNamedWithControlBytesIsScannedAndItsOutputNamedAlike) {
  TempDir dir;
  const std::string name = std::string("e\x1b\x01\x9b", 4) + "x.txt";
  dir.write(name, "words in an oddly named file");
  const ProcessRun run = runBinary({name, "/w"});
  ASSERT_TRUE(run.exitedWith(0));
  EXPECT_FALSE(holdsControls(run.out)) << run.out;
  EXPECT_NE(run.out.find(" Reached end of: E\u2190\u263a\u00a2X.TXT"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" Wrote file: E\u2190\u263a\u00a2X.GL"), std::string::npos) << run.out;
  EXPECT_EQ(dir.read(std::string("E\x1b\x01\x9b", 4) + "X.GL"),
            record("words in an oddly named file"));
}

TEST(ArgumentFaults, TheReportOnStandardErrorHoldsNoControlByte) {
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(platform::reportToStandardError("GLIMRA stopped: " + kOddName));
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(holdsControls(report)) << report;
  EXPECT_EQ(report.back(), '\n');
  EXPECT_NE(report.find("\u2190[2J"), std::string::npos);
}

// A name as typed keeps its UTF-8 in the report; every byte that could steer the
// terminal, C1 controls in UTF-8 among them, and every byte that is no UTF-8 show
// as their glyphs; the program's own text shows its codes as glyphs.
TEST(ArgumentFaults, ANameAsTypedKeepsItsUtf8AndShowsEverythingElseAsGlyphs) {
  const struct {
    std::string typed;
    std::string shown;
  } cases[] = {
      {"\xc3\xa9t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt"},  // été.txt as it is
      {"\xe6\x97\xa5/x", "\xe6\x97\xa5/x"},                // a character it lacks
      {"a\x1b[2J", "a\u2190[2J"},                          // ESC
      {"\xc2\x9b"
       "1m",
       "\u252c\u00a2"
       "1m"},                                  // C1 CSI in UTF-8
      {"\x9b\xc3", "\u00a2\u251c"},            // no UTF-8
      {"\xc0\xaf", "\u2514\u00bb"},            // overlong "/"
      {"\xed\xa0\x80", "\u03c6\u00e1\u00c7"},  // a surrogate
      {std::string("a\0b\x7f", 4), "a b\u2302"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(platform::ReportLine().text("glimra: \x82 ").typed(c.typed).write());
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(report, "glimra: \u00e9 " + c.shown + "\n") << c.shown;
    EXPECT_FALSE(holdsControls(report)) << report;
  }
}

TEST(ArgumentFaults, OddCommandLinesEndWithTheirScreensAndStatuses) {
  TempDir dir;
  std::string manyArguments;
  std::vector<std::string> thousand(1000, "x");
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int row;  // where the text stands, 1-based
    std::string text;
  } cases[] = {
      {"no arguments", {}, 24, kHelpBar},
      {"blanks only", {"   ", " "}, 24, kHelpBar},
      {"empty arguments", {"", ""}, 24, kHelpBar},
      {"100,000 blanks", {std::string(100'000, ' ')}, 24, kHelpBar},
      {"100,000 characters of switches",
       {[] {
         std::string s;
         while (s.size() < 100'000) s += "/W/M/25";
         return s;
       }()},
       24,
       kHelpBar},
      {"a name of 100,000 characters",
       {std::string(99'990, 'n') + "0123456789"},
       23,
       kLengthRefusal},
      {"a name of 100,000 characters and /W",
       {std::string(100'000, 'n'), "/W"},
       23,
       kLengthRefusal},
      {"a thousand arguments", thousand, 23, kLengthRefusal},
  };
  for (const auto& c : cases) {
    const ProcessRun run = runBinary(c.arguments);
    const bool refused = c.text == kLengthRefusal;
    EXPECT_TRUE(run.exitedWith(refused ? 1 : 0)) << c.what << ": status " << run.status;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GE(lines.size(), static_cast<std::size_t>(c.row)) << c.what << "\n" << run.out;
    EXPECT_EQ(lines[static_cast<std::size_t>(c.row - 1)].substr(0, c.text.size()), c.text)
        << c.what;
    if (refused) {
      EXPECT_NE(run.err.find(": " + kLengthRefusal.substr(1) +
                             "; give the file a shorter name (a link will do); or glimra - < "
                             "PATH scans any file whatever its path\n"),
                std::string::npos)
          << c.what;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what;
    } else {
      EXPECT_EQ(run.err, "") << c.what;
    }
  }
  // The refusal shows the name's last 46 characters; nothing was created.
  expectFailureEnding(runGlimra({std::string(99'990, 'n') + "0123456789"}), kLengthRefusal,
                      "... " + std::string(36, 'N') + "0123456789");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace glimra::testing
