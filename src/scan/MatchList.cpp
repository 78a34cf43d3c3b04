// The list printed after the final screen.
#include "scan/MatchList.h"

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

void MatchList::print(platform::Console& console) {
  if (descriptor_ < 0) return;
  if (!buffer_.empty()) flush();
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
  // Printed whole: the temporary file's close loses nothing.
  (void)files_.close(descriptor_);
  descriptor_ = -1;
}

}  // namespace glimra::scan
