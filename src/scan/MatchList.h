// The matches kept for the list printed after the final screen: their lines go,
// a buffer at a time, to an unnamed temporary file, so that any number of
// matches costs the same memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "control/FindPatterns.h"
#include "platform/files/FileSystem.h"
#include "platform/terminal/Console.h"
#include "scan/Matcher.h"

namespace glimra::scan {

// Where keeping or printing the list failed, with the system's error code.
struct ListTrouble {
  enum class Step : std::uint8_t { none, make, write, read, print };
  Step step = Step::none;
  int error = 0;
};

class MatchList {
 public:
  explicit MatchList(platform::FileSystem& files) : files_(files) {}
  ~MatchList();
  MatchList(const MatchList&) = delete;
  MatchList& operator=(const MatchList&) = delete;

  // Makes the temporary file for the lines "OFFSET: PATTERN" of these patterns.
  // On a failure nothing more is kept, and trouble() says why.
  void open(const std::vector<control::FindPattern>& patterns);

  // The matches that end in a chunk, by offset, the chunk ending at chunkEnd (the
  // file offset after its last byte). A match that ends in a later chunk may start
  // before them, by up to the longest pattern: the lines are put in offset order
  // once no later match can come before them.
  void add(std::span<const Match> found, std::uint64_t chunkEnd);

  // After the scan: every line kept, in offset order, printed after the final
  // screen, a buffer at a time. A list that could not be kept whole prints nothing.
  void print(platform::Console& console);

  // The first thing that kept the list from being printed whole.
  const ListTrouble& trouble() const { return trouble_; }

 private:
  // The held matches that start before `before` go into the buffer.
  void settle(std::uint64_t before);
  void flush();
  void fail(ListTrouble::Step step, int error);

  platform::FileSystem& files_;
  const std::vector<control::FindPattern>* patterns_ = nullptr;
  std::size_t longest_ = 0;
  int descriptor_ = -1;
  std::vector<Match> held_;  // by offset, then pattern
  std::string buffer_;
  ListTrouble trouble_;
};

}  // namespace glimra::scan
