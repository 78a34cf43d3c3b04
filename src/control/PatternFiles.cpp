// Reading the files of patterns.
#include "control/PatternFiles.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace glimra::control {
namespace {

// The whole of a file, or the system's error code.
int readWhole(platform::FileSystem& files, const std::string& path, std::string& text) {
  const platform::Opened opened = files.openNamed(path);
  if (opened.descriptor < 0) return opened.error;
  constexpr std::size_t kPiece = 1 << 16;
  for (;;) {
    const std::size_t had = text.size();
    text.resize(had + kPiece);
    const platform::Transfer got = files.read(opened.descriptor, text.data() + had, kPiece);
    text.resize(had + got.moved);
    if (got.error != 0) {
      // Only read from: the read's error is the one that counts.
      (void)files.close(opened.descriptor);
      return got.error;
    }
    if (got.moved == 0) break;
  }
  return files.close(opened.descriptor);
}

ValueProblem fileProblem(const std::string& path, std::string_view what, std::size_t valueAt = 0,
                         std::size_t valueSize = 0) {
  ValueProblem problem;
  problem.line = "glimra: pattern file '" + path + "'";
  problem.line += what;
  problem.valueAt = valueAt;
  problem.valueSize = valueSize;
  return problem;
}

}  // namespace

ValueProblem readPatternFiles(CommandOptions& options, platform::FileSystem& files) {
  std::vector<FindPattern> all;
  std::size_t taken = 0;  // of the patterns given as options
  for (const CommandOptions::PatternFile& file : options.patternFiles) {
    for (; taken < file.at; ++taken) all.push_back(options.patterns[taken]);
    std::string text;
    if (const int error = readWhole(files, file.path, text); error != 0) {
      return fileProblem(file.path, std::string(": ") + std::strerror(error));
    }
    // Room for a pattern a line, so that the patterns are not moved as they grow.
    all.reserve(all.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                1 + options.patterns.size() - taken);
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string_view line = std::string_view(text).substr(start, end - start);
      start = end + 1;
      ++number;
      PatternLine read = patternOfLine(line);
      if (read.pattern) {
        read.pattern->origin = "pattern file '" + file.path + "', line " + std::to_string(number);
        all.push_back(std::move(*read.pattern));
      } else if (!read.why.empty()) {
        const std::string head = ", line " + std::to_string(number) + ": invalid pattern '";
        const std::string prefix = "glimra: pattern file '" + file.path + "'" + head;
        return fileProblem(file.path, head + std::string(line) + "': " + read.why, prefix.size(),
                           line.size());
      }
    }
  }
  for (; taken < options.patterns.size(); ++taken) all.push_back(options.patterns[taken]);
  options.patterns = std::move(all);
  options.patternFiles.clear();
  return {};
}

}  // namespace glimra::control
