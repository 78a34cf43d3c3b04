// The shell completions of bash, zsh and fish, made at build time from the command
// line's table of options so that they offer every option the program reads and no other.
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "control/CommandLine.h"

namespace {

using glimra::control::OptionName;

// Text inside single quotes, for bash and zsh: a quote ends, is escaped, begins again.
std::string singleQuotedPosix(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string bash(const std::vector<OptionName>& options) {
  std::string all;
  std::string valued;
  for (const OptionName& option : options) {
    if (!all.empty()) all += ' ';
    all += option.name;
    if (!option.takesValue) continue;
    if (!valued.empty()) valued += " | ";
    valued += option.name;
  }
  std::string text =
      "# bash completion for glimra: its options, made from the program's own table of them.\n"
      "_glimra() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} i\n"
      "  COMPREPLY=()\n"
      "  # After \"--\" every word is a file name.\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    if [[ ${COMP_WORDS[i]} == -- ]]; then\n"
      "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      "      return 0\n"
      "    fi\n"
      "  done\n"
      "  # The value of an option that takes one, after a blank or after its \"=\".\n"
      "  if ((COMP_CWORD > 1)); then\n"
      "    case ${COMP_WORDS[COMP_CWORD - 1]} in\n";
  if (!valued.empty()) {
    text += "      " + valued +
            " | =)\n"
            "        [[ $cur == = ]] && cur=\n"
            "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
            "        return 0\n"
            "        ;;\n";
  }
  text +=
      "    esac\n"
      "  fi\n"
      "  if [[ $cur == -?* ]]; then\n"
      "    mapfile -t COMPREPLY < <(compgen -W " +
      singleQuotedPosix(all) +
      " -- \"$cur\")\n"
      "  else\n"
      "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      "  fi\n"
      "}\n"
      "complete -o filenames -F _glimra glimra\n";
  return text;
}

// A message of zsh's _arguments: its colons separate the fields of an option's word.
std::string zshMessage(std::string_view text) {
  std::string message;
  for (const char c : text) {
    if (c == ':' || c == '\\') message += '\\';
    message += c;
  }
  return message;
}

std::string zsh(const std::vector<OptionName>& options) {
  std::string text =
      "#compdef glimra\n"
      "# zsh completion for glimra: its options, made from the program's own table of them.\n"
      "_arguments -S \\\n";
  for (const OptionName& option : options) {
    // Every option may come again (the patterns add up, the last value counts).
    std::string word = "*" + std::string(option.name);
    if (option.takesValue) {
      const bool longOption = option.name.starts_with("--");
      word += std::string(longOption ? "=" : "+") + ":" + zshMessage(option.takes) + ":_files";
    }
    text += "  " + singleQuotedPosix(word) + " \\\n";
  }
  text += "  '*:file:_files'\n";
  return text;
}

std::string fishQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

std::string fish(const std::vector<OptionName>& options) {
  std::string text =
      "# fish completion for glimra: its options, made from the program's own table of "
      "them.\n";
  for (const OptionName& option : options) {
    std::string line = "complete -c glimra ";
    if (option.name.starts_with("--")) {
      line += "-l " + std::string(option.name.substr(2));
    } else if (option.name.size() == 2) {
      line += "-s " + std::string(option.name.substr(1));
    } else {
      line += "-o " + std::string(option.name.substr(1));
    }
    if (option.takesValue) line += " -r -F -d " + fishQuoted(option.takes);
    text += line + "\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: glimra_completions bash|zsh|fish FILE\n";
    return 2;
  }
  const std::string_view shell = argv[1];
  const std::vector<OptionName> options = glimra::control::knownOptionNames();
  std::string text;
  if (shell == "bash") {
    text = bash(options);
  } else if (shell == "zsh") {
    text = zsh(options);
  } else if (shell == "fish") {
    text = fish(options);
  } else {
    std::cerr << "glimra_completions: no shell " << shell << "\n";
    return 2;
  }
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::cerr << "glimra_completions: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
