// The list printed after the final screen: its lines go, a buffer at a time, to
// an unnamed temporary file, so that any number of matches costs the same memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FileSystem.h"
#include "platform/terminal/Console.h"
#include "scan/MatchSink.h"

namespace glimra::scan {

// Where keeping or printing the list failed, with the system's error code.
struct ListTrouble {
  enum class Step : std::uint8_t { none, make, write, read, print };
  Step step = Step::none;
  int error = 0;
};

class MatchList final : public LineOutlet {
 public:
  explicit MatchList(platform::FileSystem& files) : files_(files) {}
  ~MatchList() override;
  MatchList(const MatchList&) = delete;
  MatchList& operator=(const MatchList&) = delete;

  // Makes the temporary file. On a failure nothing more is kept, and trouble()
  // says why.
  void open();

  // Keeps the lines, in the order they come, and where each piece begins.
  bool put(std::string_view lines) override;
  void piece(std::uint64_t offset) override { pieces_.push_back({offset, size_}); }

  // After the scan: every line kept, printed after the final screen, a buffer at
  // a time, the pieces in offset order (a scan that went back to bytes it had
  // skipped lists their matches where they belong). A list that could not be kept
  // whole prints nothing.
  void print(platform::Console& console);

  // The first thing that kept the list from being printed whole.
  const ListTrouble& trouble() const { return trouble_; }

 private:
  void flush();
  void fail(ListTrouble::Step step, int error);
  // Prints count bytes of the file from where it stands; false on a failure.
  bool printNext(platform::Console& console, std::uint64_t count);

  struct Piece {
    std::uint64_t offset;  // of its first match
    std::uint64_t at;      // where its lines begin among those kept
  };

  platform::FileSystem& files_;
  int descriptor_ = -1;
  std::string buffer_;
  std::uint64_t size_ = 0;  // the bytes of the lines kept
  std::vector<Piece> pieces_;
  ListTrouble trouble_;
};

}  // namespace glimra::scan
