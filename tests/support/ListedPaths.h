// A file system in which just the listed paths exist, for the command line's
// question whether a word is a path.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/FileSystem.h"

namespace glimra::testing {

class ListedPaths final : public platform::FileSystem {
 public:
  explicit ListedPaths(std::vector<std::string> listed = {}) : paths(std::move(listed)) {}
  bool pathExists(std::string_view path) const override {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }

  std::vector<std::string> paths;
};

}  // namespace glimra::testing
