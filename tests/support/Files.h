// Files the tests make and read: whole-file reads and writes, fresh directories.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace glimra::testing {

// All the bytes of a file; empty when it is missing or cannot be read.
inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file's size; 0 when it is missing.
inline std::uintmax_t sizeOf(const std::filesystem::path& path) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(path, missing);
  return missing ? 0 : size;
}

// Makes or empties the file and writes the bytes, making its directories first.
inline void writeWhole(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A fresh directory, removed with everything in it at the end. By default in the
// temporary directory ($TMPDIR, else /tmp), however long its path.
class ScratchDir {
 public:
  ScratchDir() : ScratchDir(std::filesystem::temp_directory_path(), "glimra-") {}
  // In parent, named prefix and six random characters.
  ScratchDir(const std::filesystem::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a directory " + pattern);
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Names are relative to the directory; a write makes the directories on the way.
  void write(const std::string& name, const std::string& bytes) const {
    writeWhole(path_ / name, bytes);
  }
  std::string read(const std::string& name) const { return readWhole(path_ / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
};

// A fresh directory that is the working directory while the object lives.
class TempDir : public ScratchDir {
 public:
  TempDir() { enter(); }
  TempDir(const std::filesystem::path& parent, const std::string& prefix)
      : ScratchDir(parent, prefix) {
    enter();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  void enter() {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path());
  }

  std::filesystem::path previous_;
};

// A directory of its own right under /tmp, for a case that needs an absolute path
// of a few characters: "/tmp/gl-" and six more, whatever $TMPDIR is.
class ShortTempDir : public TempDir {
 public:
  ShortTempDir() : TempDir("/tmp", "gl-") {}
};

}  // namespace glimra::testing
