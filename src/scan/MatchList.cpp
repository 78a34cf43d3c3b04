// The list printed after the final screen.
#include "scan/MatchList.h"

#include <algorithm>
#include <cerrno>

namespace glimra::scan {
namespace {

// Lines are written this many bytes at a time or more: a match a byte costs a
// system call every few thousand matches.
constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

MatchList::~MatchList() {
  // An unnamed temporary file: whatever its close says, nothing is lost with it.
  if (descriptor_ >= 0) (void)files_.close(descriptor_);
}

void MatchList::open() {
  const platform::Opened made = files_.createTemporary();
  if (made.descriptor < 0) return fail(ListTrouble::Step::make, made.error);
  descriptor_ = made.descriptor;
  buffer_.reserve(kBufferSize + 1024);
}

void MatchList::fail(ListTrouble::Step step, int error) {
  if (trouble_.step == ListTrouble::Step::none) trouble_ = {step, error};
  // The list has failed already: the close can add nothing to the trouble.
  if (descriptor_ >= 0) (void)files_.close(descriptor_);
  descriptor_ = -1;
  buffer_.clear();
}

bool MatchList::put(std::string_view lines) {
  if (descriptor_ < 0) return false;
  buffer_.append(lines);
  size_ += lines.size();
  if (buffer_.size() >= kBufferSize) flush();
  return descriptor_ >= 0;
}

void MatchList::flush() {
  const platform::Transfer put = files_.write(descriptor_, buffer_.data(), buffer_.size());
  if (const int error = platform::writeError(put, buffer_.size()); error != 0) {
    return fail(ListTrouble::Step::write, error);
  }
  buffer_.clear();
}

bool MatchList::printNext(platform::Console& console, std::uint64_t count) {
  while (count > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer_.size()));
    const platform::Transfer got = files_.read(descriptor_, buffer_.data(), want);
    if (got.error != 0) {
      fail(ListTrouble::Step::read, got.error);
      return false;
    }
    // Shorter than kept: the file lost lines.
    if (got.moved == 0) {
      fail(ListTrouble::Step::read, EIO);
      return false;
    }
    if (const int error = console.printAfterFinalScreen({buffer_.data(), got.moved}); error != 0) {
      fail(ListTrouble::Step::print, error);
      return false;
    }
    count -= got.moved;
  }
  return true;
}

void MatchList::print(platform::Console& console) {
  if (descriptor_ < 0) return;
  if (!buffer_.empty()) flush();
  if (descriptor_ < 0) return;
  if (const int error = files_.rewind(descriptor_); error != 0) {
    return fail(ListTrouble::Step::read, error);
  }
  buffer_.resize(kBufferSize);
  // Each piece's lines are in offset order and below the next piece's first
  // offset: the pieces in the order of their offsets give every line in order.
  // One piece, the list of a scan that never went back, is the file as it stands.
  std::vector<std::size_t> order(pieces_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return pieces_[a].offset < pieces_[b].offset;
  });
  // The lines before the first piece, then each piece; the file is read on where
  // a piece follows the one printed before it.
  std::uint64_t position = pieces_.empty() ? size_ : pieces_.front().at;
  if (!printNext(console, position)) return;
  for (const std::size_t i : order) {
    const std::uint64_t at = pieces_[i].at;
    const std::uint64_t end = i + 1 < pieces_.size() ? pieces_[i + 1].at : size_;
    if (at == end) continue;
    if (at != position) {
      if (const int error = files_.rewind(descriptor_); error != 0) {
        return fail(ListTrouble::Step::read, error);
      }
      if (const int error = files_.skip(descriptor_, at); error != 0) {
        return fail(ListTrouble::Step::read, error);
      }
    }
    if (!printNext(console, end - at)) return;
    position = end;
  }
  // Printed whole: the temporary file's close loses nothing.
  (void)files_.close(descriptor_);
  descriptor_ = -1;
}

}  // namespace glimra::scan
