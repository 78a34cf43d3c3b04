// Where the virtual text screen is shown: a real terminal, plain text at the
// end, or nowhere.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/process/Clock.h"
#include "platform/terminal/TextScreen.h"

namespace glimra::platform {

// What the program does while the screen presented stays up.
enum class Presenting {
  running,       // a refresh while the program runs on
  awaitingKey,   // the program waits for a key; nothing changes until one comes
  awaitingData,  // the program waits for its input or a key
};

class ScreenView {
 public:
  virtual ~ScreenView() = default;
  // Brings the view up to date with the video memory, or, while its display is
  // behind, holds the frame back until it has caught up (see catchUp).
  virtual void present(const TextScreen& screen, Presenting moment) = 0;
  virtual void tone(int hz, int ticks) = 0;
  // Whether the display can take a screen of that many rows.
  virtual bool canShow(int rows) const { return rows > 0 && rows <= TextScreen::kMaxRows; }
  // A descriptor that becomes readable when the view needs attention (a resize), or -1.
  virtual int wakeDescriptor() const { return -1; }
  // Handles what made wakeDescriptor readable; true when the view must be presented again.
  virtual bool handleWake() { return false; }
  // A view that may hold a frame back while its display is behind (its pacer
  // decides): the descriptor to wait on for writing while it has bytes the display
  // has not taken (-1 for none), and when to look again in any case (kNoDeadline
  // for never).
  virtual int outputDescriptor() const { return -1; }
  virtual std::int64_t nextLook() const { return kNoDeadline; }
  // Sends what the display takes now, the display having answered that many status
  // requests since the last call; true when a frame was held back that can now be
  // shown: the view must be presented again.
  virtual bool catchUp(int) { return false; }
  // The terminal that keys are read from (a descriptor, -1 for none): where the
  // display's answers to its requests come back, if it is the same terminal.
  virtual void answersComeFrom(int) {}
  // Whether requests sent wait for their answers, which must be read before the
  // terminal is given back.
  virtual bool awaitsAnswers() const { return false; }
  // Ends the view: the terminal given back, or the final screen printed.
  // Idempotent; 0, or the errno of a print that failed.
  virtual int finish(const TextScreen& finalScreen) = 0;
  // Once finished: lines for scripts after the final screen, printed where it
  // was printed on something other than a terminal, and nowhere else. 0, or the
  // errno of a print that failed.
  virtual int printAfter(std::string_view) { return 0; }
  // Whether printAfter prints anything.
  virtual bool printsAfter() const { return false; }
};

}  // namespace glimra::platform
