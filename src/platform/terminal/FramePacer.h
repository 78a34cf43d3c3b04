// When the terminal may get its next frame: the one place that decides it, and
// holds a frame that had to wait. It does no input or output: the view tells it
// what left and what came back, with the time as a value, and asks it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/process/Clock.h"

namespace glimra::platform {

// A frame may go once the terminal has taken the last one's bytes, the frames'
// bytes a second stay within the budget, and, while the terminal is asked, it has
// answered the status request sent after the last frame, or that answer's wait
// has run out. A terminal that lets its first request go unanswered is taken for
// one that never answers: frames then go by the budget alone, until it answers
// after all.
class FramePacer {
 public:
  static constexpr std::int64_t kMillisecond = 1'000'000;
  // How long the first request may go unanswered before the terminal is taken for
  // one that never answers: short enough that its first frames are not held back.
  static constexpr std::int64_t kFirstAnswerWait = 200 * kMillisecond;
  // How long a terminal that answers may keep a frame unanswered before the next
  // goes anyway, in case an answer was lost.
  static constexpr std::int64_t kAnswerWait = 3000 * kMillisecond;
  // The most bytes a second the frames may send, whatever the terminal takes: a
  // fast scan changes the whole screen all the time, and more would only load it.
  static constexpr std::int64_t kMostBytesPerSecond = 100'000;

  // Whether the terminal's answers can be read, so that frames wait for them.
  void answersReadable(bool readable) {
    readable_ = readable;
    asking_ = readable;
  }

  // A frame is ready at now; behind: bytes wait that the terminal has not taken.
  // True: it may go (then sent). False: it is owed, and nextLook says when to ask
  // again.
  bool offer(std::int64_t now, bool behind);

  // The frame offered went with that many bytes (none when it changed nothing):
  // true when the status request must follow it. A frame that stays up while the
  // program waits for a key (awaitingKey) asks nothing: the program may end after
  // it, and an answer that came then would reach the shell.
  bool sent(std::int64_t now, std::size_t bytes, bool awaitingKey = false);

  // The output was flushed; behind as for offer.
  void flushed(bool behind) {
    if (!behind) requestUnsent_ = false;
  }

  // The terminal answered that many requests.
  void answered(int count);

  // Whether the frame owed may go now.
  bool due(std::int64_t now, bool behind) { return owed_ && mayGo(now, behind); }

  // When to ask due again for the frame owed; kNoDeadline when none is owed, or
  // while bytes wait: the terminal's taking them is what to wait for then.
  std::int64_t nextLook(bool behind) const;

  bool owed() const { return owed_; }

  // Requests sent and not answered, and whether any of them has left, so that
  // its answer must be read before the terminal is given back.
  int awaited() const { return awaited_; }
  bool awaitsAnswers() const { return readable_ && awaited_ - (requestUnsent_ ? 1 : 0) > 0; }

  // The terminal was given back and taken again, its pending bytes dropped: no
  // answer is awaited any more.
  void restart() {
    awaited_ = 0;
    requestUnsent_ = false;
  }

 private:
  bool mayGo(std::int64_t now, bool behind);
  std::int64_t answerWait() const { return answering_ ? kAnswerWait : kFirstAnswerWait; }

  bool readable_ = false;       // the terminal's answers can be read
  bool asking_ = false;         // frames wait for the answer to a request sent after each
  bool answering_ = false;      // the terminal has answered a request
  int awaited_ = 0;             // requests sent and not answered
  bool requestUnsent_ = false;  // the last request has not all left yet
  std::int64_t askedAt_ = 0;
  std::int64_t nextFrameAt_ = 0;  // not before: the frames' bytes a second stay few
  bool owed_ = false;             // a frame was held back
};

}  // namespace glimra::platform
