// Every option the command line reads is described wherever options are: the printed
// help, the manual page, the README and the shell completions; and bash completes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Harness.h"
#include "control/CommandLine.h"
#include "control/Help.h"

namespace glimra::testing {
namespace {

namespace fs = std::filesystem;

bool optionCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Whether name stands in text as a whole option: "--find" not inside "--find-bytes",
// "-f" not inside "--find".
bool namesOption(std::string_view text, std::string_view name) {
  for (std::size_t at = text.find(name); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !optionCharacter(text[at - 1])) &&
        (end == text.size() || !optionCharacter(text[end]))) {
      return true;
    }
  }
  return false;
}

// The long options ("--name") that text names.
std::set<std::string> longOptionsIn(std::string_view text) {
  std::set<std::string> names;
  for (std::size_t at = text.find("--"); at != std::string_view::npos; at = text.find("--", at)) {
    std::size_t end = at + 2;
    while (end < text.size() && optionCharacter(text[end])) ++end;
    if ((at == 0 || !optionCharacter(text[at - 1])) && end > at + 2 && text[at + 2] != '-') {
      names.insert(std::string(text.substr(at, end - at)));
    }
    at = end;
  }
  return names;
}

// The part of text from the line that begins with from up to the next line that
// begins with next, or to the end.
std::string section(const std::string& text, const std::string& from, const std::string& next) {
  const std::size_t begin = text.find("\n" + from);
  if (begin == std::string::npos) return {};
  const std::size_t end = text.find("\n" + next, begin + 1);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string printedHelp() {
  std::string text;
  for (const std::string_view line : control::kHelpLines) text += std::string(line) + "\n";
  for (const std::string_view line : control::kPrintedHelpLines) text += std::string(line) + "\n";
  return text;
}

// The manual page's OPTIONS as text: "\-" is a "-", fonts are dropped.
std::string manualOptions() {
  std::string page =
      section(readWhole(fs::path(GLIMRA_SOURCE_DIR) / "doc" / "glimra.1"), ".SH OPTIONS", ".SH ");
  std::string text;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\\' && i + 1 < page.size() && page[i + 1] == '-') {
      text += '-';
      ++i;
    } else if (page[i] == '\\' && i + 2 < page.size() && page[i + 1] == 'f') {
      i += 2;
    } else {
      text += page[i];
    }
  }
  return text;
}

std::string readmeUsage() {
  return section(readWhole(fs::path(GLIMRA_SOURCE_DIR) / "README.md"), "## Usage", "## ");
}

// How each shell's completion file names an option.
std::string fishName(std::string_view name) {
  if (name.starts_with("--")) return "-l " + std::string(name.substr(2));
  return (name.size() == 2 ? "-s " : "-o ") + std::string(name.substr(1));
}

TEST(OptionsAgreement, EveryOptionIsInTheHelpTheManualTheReadmeAndTheCompletions) {
  const std::vector<control::OptionName> options = control::knownOptionNames();
  ASSERT_FALSE(options.empty());
  const fs::path completions = GLIMRA_COMPLETIONS_DIR;
  const std::string bash = readWhole(completions / "glimra");
  const std::string zsh = readWhole(completions / "_glimra");
  const std::string fish = readWhole(completions / "glimra.fish");
  const struct {
    const char* where;
    std::string text;
  } descriptions[] = {
      {"glimra --help", printedHelp()},      {"the manual page's OPTIONS", manualOptions()},
      {"the README's Usage", readmeUsage()}, {"the bash completion", bash},
      {"the zsh completion", zsh},
  };
  for (const auto& d : descriptions) {
    ASSERT_FALSE(d.text.empty()) << d.where << " not found";
    for (const control::OptionName& option : options) {
      EXPECT_TRUE(namesOption(d.text, option.name)) << d.where << " lacks " << option.name;
    }
  }
  for (const control::OptionName& option : options) {
    EXPECT_NE(fish.find("complete -c glimra " + fishName(option.name)), std::string::npos)
        << "the fish completion lacks " << option.name;
  }
}

// And the other way: no long option is described that the program does not read.
TEST(OptionsAgreement, NoLongOptionIsDescribedThatTheProgramDoesNotRead) {
  std::set<std::string> known;
  for (const control::OptionName& option : control::knownOptionNames()) {
    known.insert(std::string(option.name));
  }
  const struct {
    const char* where;
    std::string text;
  } descriptions[] = {
      {"glimra --help", printedHelp()},
      {"the manual page's OPTIONS", manualOptions()},
      {"the README's Usage", readmeUsage()},
  };
  for (const auto& d : descriptions) {
    for (const std::string& name : longOptionsIn(d.text)) {
      EXPECT_TRUE(known.contains(name)) << d.where << " describes " << name;
    }
  }
}

// Text in single quotes for sh: a quote ends, is escaped, begins again.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The lines a shell command prints, standard error too, and then "status N" when it
// did not end with 0.
std::vector<std::string> linesOf(const std::string& command) {
  std::vector<std::string> lines;
  FILE* out = ::popen((command + " 2>&1").c_str(), "r");
  if (out == nullptr) return {"popen failed"};
  std::string line;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
    if (c != '\n') {
      line += static_cast<char>(c);
    } else if (!line.empty()) {
      lines.push_back(line);
      line.clear();
    }
  }
  const int status = ::pclose(out);
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

std::string completionFile(const char* name) {
  return (fs::path(GLIMRA_COMPLETIONS_DIR) / name).string();
}

// What bash's completion of glimra offers for the words typed, the last one the word
// being completed, in the current directory.
std::vector<std::string> bashCompletes(const std::vector<std::string>& words) {
  std::string script =
      "source " + shellQuoted(completionFile("glimra")) + " && complete -p glimra && COMP_WORDS=(";
  for (const std::string& word : words) script += " " + shellQuoted(word);
  script += " ) && COMP_CWORD=" + std::to_string(words.size() - 1) +
            " && _glimra && printf '%s\\n' \"${COMPREPLY[@]}\"";
  return linesOf("bash --norc --noprofile -c " + shellQuoted(script));
}

// The table's options that begin with prefix, sorted.
std::vector<std::string> optionsBeginning(std::string_view prefix) {
  std::vector<std::string> names;
  for (const control::OptionName& option : control::knownOptionNames()) {
    if (option.name.starts_with(prefix)) names.emplace_back(option.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OptionsAgreement, BashCompletesTheOptionsAndTheFilesThatFollowThem) {
  TempDir dir;
  dir.write("core.bin", "x");
  dir.write("-find.txt", "x");
  // The options bash should offer for --fi: every one of the table's that begins so.
  std::vector<std::string> findOptions = {"complete -o filenames -F _glimra glimra"};
  for (const std::string& name : optionsBeginning("--fi")) findOptions.push_back(name);
  ASSERT_GE(findOptions.size(), 3u) << "--find and --find-bytes";
  const std::vector<std::string> fileOnly = {"complete -o filenames -F _glimra glimra", "core.bin"};
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> offered;  // the line complete -p gives, then COMPREPLY
  } cases[] = {
      {{"glimra", "--fi"}, findOptions},
      {{"glimra", "c"}, fileOnly},
      // A value is a file name, after a blank or after "=" (a word of its own to bash).
      {{"glimra", "-o", "c"}, fileOnly},
      {{"glimra", "--output", "=", "c"}, fileOnly},
      // After "--" a word that begins with "-" is a name, not an option.
      {{"glimra", "--", "-fi"}, {"complete -o filenames -F _glimra glimra", "-find.txt"}},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const std::string& word : c.words) typed += word + " ";
    SCOPED_TRACE(typed);
    std::vector<std::string> offered = bashCompletes(c.words);
    std::sort(offered.begin() + std::min<std::size_t>(1, offered.size()), offered.end());
    std::vector<std::string> expected = c.offered;
    std::sort(expected.begin() + 1, expected.end());
    EXPECT_EQ(offered, expected);
  }
}

// fish completes from its file as bash does, and zsh's file gives _arguments one
// word an option, in the table's order (the values' descriptions hold quotes and
// colons that each shell must be given escaped).
TEST(OptionsAgreement, FishCompletesTheFindOptionsAndZshGetsAWordAnOption) {
  const bool fish = std::system("command -v fish >/dev/null 2>&1") == 0;
  const bool zsh = std::system("command -v zsh >/dev/null 2>&1") == 0;
  if (!fish || !zsh) GTEST_SKIP() << "needs fish and zsh (tools/install-deps tests)";
  const std::string script =
      "source " + shellQuoted(completionFile("glimra.fish")) + "; and complete -C 'glimra --fi'";
  std::vector<std::string> offered;
  for (const std::string& line : linesOf("fish --no-config -c " + shellQuoted(script))) {
    offered.push_back(line.substr(0, line.find('\t')));
  }
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, optionsBeginning("--fi"));

  // _arguments stood in for: each word it is given, on a line of its own.
  const std::vector<std::string> words =
      linesOf("zsh -f -c " + shellQuoted("_arguments() { print -rl -- \"$@\"; }; source " +
                                         shellQuoted(completionFile("_glimra"))));
  const std::vector<control::OptionName> options = control::knownOptionNames();
  ASSERT_EQ(words.size(), options.size() + 2) << ::testing::PrintToString(words);
  EXPECT_EQ(words.front(), "-S");
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& word = words[i + 1];
    const std::string start = "*" + std::string(options[i].name);
    EXPECT_TRUE(word == start || word.starts_with(start + "=:") || word.starts_with(start + "+:"))
        << word;
    EXPECT_EQ(word.ends_with(":_files"), options[i].takesValue) << word;
  }
  EXPECT_EQ(words.back(), "*:file:_files");
}

}  // namespace
}  // namespace glimra::testing
