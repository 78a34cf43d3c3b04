// The file refusals in a real terminal (tmux): the key terminal as the input, and an
// output name that is not a regular file, each ends at once with its failure text.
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
