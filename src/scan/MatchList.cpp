// The matches kept for the list.
#include "scan/MatchList.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace glimra::scan {
namespace {

// Lines are written this many bytes at a time or more: a match a byte costs a
// system call every few thousand matches.
constexpr std::size_t kBufferSize = 1 << 16;

bool before(const Match& a, const Match& b) {
  return a.offset != b.offset ? a.offset < b.offset : a.pattern < b.pattern;
}

}  // namespace

MatchList::~MatchList() {
  if (descriptor_ >= 0) (void)files_.close(descriptor_);
}

// Keeps only the address of patterns: the vector must outlive the last add() or print(), in the
// same order, since each match names its pattern by index.
void MatchList::open(const std::vector<control::FindPattern>& patterns) {
  patterns_ = &patterns;
  for (const control::FindPattern& pattern : patterns) {
    longest_ = std::max(longest_, pattern.bytes.size());
  }
  const platform::Opened made = files_.createTemporary();
  if (made.descriptor < 0) return fail(ListTrouble::Step::make, made.error);
  descriptor_ = made.descriptor;
  buffer_.reserve(kBufferSize + 64);
}

// Keeps the first trouble only. The descriptor of -1 it leaves makes later add() and print() calls
// return at once.
void MatchList::fail(ListTrouble::Step step, int error) {
  if (trouble_.step == ListTrouble::Step::none) trouble_ = {step, error};
  if (descriptor_ >= 0) (void)files_.close(descriptor_);
  descriptor_ = -1;
  held_.clear();
  buffer_.clear();
}

void MatchList::add(std::span<const Match> found, std::uint64_t chunkEnd) {
  if (descriptor_ < 0) return;
  // found comes sorted, so comparing the two ends that meet is enough. With held_ ending at offset
  // 100, a longer pattern that started at 90 and ends only in this chunk calls for the sort.
  const bool inOrder = held_.empty() || found.empty() || !before(found.front(), held_.back());
  held_.insert(held_.end(), found.begin(), found.end());
  if (!inOrder) std::stable_sort(held_.begin(), held_.end(), before);
  // A later match ends after chunkEnd, so it starts after chunkEnd - longest_.
  settle(chunkEnd + 1 > longest_ ? chunkEnd + 1 - longest_ : 0);
}

// Equal offsets wait. With chunkEnd 160 and a longest pattern of 5 bytes, add() passes 156: a
// match at 155 is written, while one at 156 stays held because a later chunk may bring another
// that starts there.
void MatchList::settle(std::uint64_t limit) {
  std::size_t done = 0;
  for (; done < held_.size() && held_[done].offset < limit; ++done) {
    const Match& match = held_[done];
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, match.offset);
    buffer_.append(digits, written.ptr);
    buffer_.append(": ");
    buffer_.append((*patterns_)[match.pattern].typed);
    buffer_.push_back('\n');
    if (buffer_.size() >= kBufferSize) {
      flush();
      // fail() has emptied held_, so erasing done entries below would run past its end.
      if (descriptor_ < 0) return;
    }
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(done));
}

void MatchList::flush() {
  const platform::Transfer put = files_.write(descriptor_, buffer_.data(), buffer_.size());
  // A short write is a full disk.
  if (put.error != 0 || put.moved != buffer_.size()) {
    // A short write can come without an error code, so ENOSPC stands in for it.
    return fail(ListTrouble::Step::write, put.error != 0 ? put.error : ENOSPC);
  }
  buffer_.clear();
}

void MatchList::print(platform::Console& console) {
  if (descriptor_ < 0) return;
  settle(UINT64_MAX);
  // settle() may itself have flushed and failed, hence the descriptor checks on both sides of this
  // last partial buffer.
  if (descriptor_ >= 0 && !buffer_.empty()) flush();
  if (descriptor_ < 0) return;
  if (const int error = files_.rewind(descriptor_); error != 0) {
    return fail(ListTrouble::Step::read, error);
  }
  buffer_.resize(kBufferSize);
  for (;;) {
    const platform::Transfer got = files_.read(descriptor_, buffer_.data(), buffer_.size());
    if (got.error != 0) return fail(ListTrouble::Step::read, got.error);
    if (got.moved == 0) break;
    if (const int error = console.printAfterFinalScreen({buffer_.data(), got.moved}); error != 0) {
      return fail(ListTrouble::Step::print, error);
    }
  }
  (void)files_.close(descriptor_);
  descriptor_ = -1;
}

}  // namespace glimra::scan
