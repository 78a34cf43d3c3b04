// The file refusals in a real terminal (tmux): the key terminal as the input, and an
// output name that is not a regular file, each ends at once with its failure text;
// and runs that run out of memory there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Tmux.h"
#include "support/ScreenRows.h"

namespace glimra::terminal_testing {
namespace {

namespace fs = std::filesystem;
using glimra::testing::kNul;
using glimra::testing::printedRow;

class FileTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed: no terminal to test in";
  }

  // Runs glimra with the arguments (quoted for the shell) in an 80x25 pane; waits
  // until it shows the failure ending with the note and the name on its bar, then
  // ends it with a key.
  void expectFailureEnding(const std::string& arguments, const std::string& note,
                           const std::string& shownName) {
    dir_.write("run.sh", "export TERM=tmux-256color\n" + shellQuoted(GLIMRA_BINARY) + " " +
                             arguments + "\necho $? > status\n: > done\nexec sleep 60\n");
    TmuxPane pane(80, 25, dir_.path(), "run.sh");
    // The name's NUL shows as a blank.
    const std::string bar = printedRow(glimra::testing::bar(" GLIMRAing:  " + shownName + kNul));
    const bool shown = waitUntil([&] {
      const std::vector<std::string> lines = screenLines(pane.text());
      return lines.size() >= 24 && lines[22] == note && lines[23] == bar;
    });
    ASSERT_TRUE(shown) << pane.text();
    EXPECT_EQ(screenLines(pane.text())[2], "") << "something was read";
    // The keys still come from the terminal: one ends the run.
    pane.sendKeys("x");
    ASSERT_TRUE(waitUntil([&] { return dir_.exists("done"); })) << pane.text();
    EXPECT_EQ(dir_.read("status"), "1\n");  // a failure ending
  }

  ScratchDir dir_;
};

TEST_F(FileTerminalTest, TheTerminalTheKeysComeFromIsRefusedAsTheInput) {
  const struct {
    std::string typed;
    std::string shown;
  } cases[] = {{"\\dev\\tty", "\\DEV\\TTY"}, {"\\dev\\stdin", "\\DEV\\STDIN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    expectFailureEnding(shellQuoted(c.typed), " Unable to open the file:  " + c.shown, c.shown);
    fs::remove(dir_.path() / "done");
  }
}

TEST_F(FileTerminalTest, AnOutputNameThatIsAFifoIsRefusedWithoutWaiting) {
  dir_.write("in.txt", "words to write");
  ASSERT_EQ(::mkfifo((dir_.path() / "in.gl").c_str(), 0644), 0);
  expectFailureEnding("in.txt /w", " Unable to open the file:  IN.GL", "IN.TXT");
  EXPECT_TRUE(fs::is_fifo(dir_.path() / "in.gl"));
}

}  // namespace
}  // namespace glimra::terminal_testing

namespace glimra::terminal_testing {
namespace {

TEST(OutOfMemoryInATerminal, EveryRunGivesTheTerminalBackAndNoneAborts) {
  if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed: no terminal to test in";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit";
#endif
#endif
  // In the pane, run after run: the least address space (to 256 KiB) a run takes
  // with the terminal drawn on, then every 8 KiB below it, where memory runs out
  // while the terminal is being set up. Each run's status and first line on
  // standard error go to the log, and so does any run after which the terminal's
  // modes are not as before it. Standard input at its end: the endings do not wait.
  ScratchDir dir;
  dir.write("data.txt", std::string(4000, 'w'));
  dir.write("run.sh", "export TERM=tmux-256color\nstty -g > before\n: > log\ng=" +
                          shellQuoted(GLIMRA_BINARY) +
                          "\n"
                          "run() {\n"
                          "  (ulimit -v $1; exec \"$g\" data.txt </dev/null 2>err)\n"
                          "  echo \"$1 $? $(head -n 1 err)\" >> log\n"
                          "  stty -g > after; cmp -s before after || echo \"$1 modes\" >> log\n"
                          "}\n"
                          "kb=2048\n"
                          "while [ $kb -le 65536 ]; do run $kb; tail -n 1 log | grep -q \"^$kb 0 "
                          "\" && break; kb=$((kb + 256)); done\n"
                          "fine=$((kb - 1024)); : > log\n"
                          "while [ $fine -le $kb ]; do run $fine; fine=$((fine + 8)); done\n"
                          ": > done\nexec sleep 60\n");
  TmuxPane pane(80, 25, dir.path(), "run.sh");
  ASSERT_TRUE(waitUntil([&] { return dir.exists("done"); }, std::chrono::seconds(120)))
      << pane.text();
  std::vector<std::string> lines;
  for (const std::string& line : screenLines(dir.read("log"))) {
    if (!line.empty()) lines.push_back(line);
  }
  ASSERT_FALSE(lines.empty());
  // Past the last run the loader could not start (127), every run is the program's.
  std::size_t first = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(" 127 ") != std::string::npos) first = i + 1;
  }
  int outOfMemory = 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_EQ(line.find(" modes"), std::string::npos)
        << "the terminal was not given back: " << line;
    const std::size_t at = line.find(' ');
    const std::string rest = line.substr(at + 1);
    if (rest == "0" || rest.starts_with("0 ")) continue;
    // The program's own line, or the terminal library's when it ends the run itself.
    const bool own = rest == "1 glimra: out of memory";
    EXPECT_TRUE(own || (rest.starts_with("1 ") && rest.find("Out of memory") != std::string::npos))
        << line;
    if (own) ++outOfMemory;
  }
  EXPECT_GT(outOfMemory, 0) << dir.read("log");
  EXPECT_EQ(pane.format("#{alternate_on}"), "0");
}

}  // namespace
}  // namespace glimra::terminal_testing
