// Looking back through the history.
#include "scan/LookBack.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "control/MessageBar.h"
#include "scan/MatchLights.h"
#include "scan/NumberText.h"

namespace glimra::scan {
namespace {

namespace codes = platform::scanCodes;

constexpr std::string_view kHeldRight = "[Esc]=Quit  [Enter]=Go on ";

bool extendedKey(platform::KeyText key, std::uint8_t code) {
  return key.length == 2 && key.bytes[0] == 0 && key.bytes[1] == code;
}

}  // namespace

bool LookBack::moves(platform::KeyText key) {
  if (key.length == 1) return key.bytes[0] == 'b' || key.bytes[0] == 'N' || key.bytes[0] == 'p';
  if (key.length != 2 || key.bytes[0] != 0) return false;
  switch (key.bytes[1]) {
    case codes::kPageUp:
    case codes::kUp:
    case codes::kPageDown:
    case codes::kDown:
    case codes::kHome:
    case codes::kEnd: return true;
    default: return false;
  }
}

LookBack::End LookBack::look(platform::KeyText key, const Scene& scene) {
  platform::TextScreen& s = screen_.draw();
  const platform::TextScreen before = s;
  const ChunkHistory& history = screen_.history();
  const std::uint64_t newest = history.count() - 1;
  const std::uint64_t page = screen_.screenChunks();
  // Home shows the oldest rows kept on the first row, or the first screen whole.
  const std::uint64_t home = std::min(newest, std::max(screen_.firstView(), page - 1));
  view_ = newest;
  shown_.reset();
  // The wheel scrolls the rows while they are looked at, and only then.
  screen_.wantWheel(true);
  End end = End::goOn;
  for (;;) {
    barOfShown_ = false;
    note_.clear();
    if (key.length == 1 && (key.bytes[0] == 'N' || key.bytes[0] == 'p')) {
      previousMatch(scene, home);
    } else if (extendedKey(key, codes::kPageUp) || (key.length == 1 && key.bytes[0] == 'b')) {
      view_ = view_ >= home + page ? view_ - page : home;
    } else if (extendedKey(key, codes::kWheelUp)) {
      view_ = view_ > home ? view_ - 1 : home;
    } else if (extendedKey(key, codes::kWheelDown)) {
      view_ = std::min(newest, view_ + 1);
    } else if (extendedKey(key, codes::kUp)) {
      view_ = view_ > home ? view_ - 1 : home;
    } else if (extendedKey(key, codes::kPageDown)) {
      view_ = std::min(newest, view_ + page);
    } else if (extendedKey(key, codes::kDown)) {
      if (view_ == newest && scene.canStep) {
        end = End::step;
        break;
      }
      view_ = std::min(newest, view_ + 1);
    } else if (extendedKey(key, codes::kHome)) {
      view_ = home;
    } else if (extendedKey(key, codes::kEnd)) {
      view_ = newest;
    } else if (!key.empty()) {
      const bool stops =
          key.length == 1 && (key.bytes[0] == 27 || key.bytes[0] == 'q' || key.bytes[0] == 'Q');
      const bool goesTo = key.length == 1 && key.bytes[0] == 'g';
      end = stops ? End::stop : goesTo ? End::goTo : End::goOn;
      break;
    }
    show(scene);
    key = screen_.waitForKey();
    if (key.empty()) break;  // no key can come any more
  }
  screen_.wantWheel(false);
  s = before;
  return end;
}

void LookBack::previousMatch(const Scene& scene, std::uint64_t home) {
  const ChunkHistory& history = screen_.history();
  // From the match shown, or the stop's, or else the end of the rows shown.
  const Match from = shown_                 ? *shown_
                     : scene.lit != nullptr ? *scene.lit
                                            : Match{.offset = history.offsetOf(view_) + kChunkSize};
  const auto at = std::lower_bound(scene.matches.begin(), scene.matches.end(), from);
  if (at == scene.matches.begin()) {
    note_ = " No match before this one.";
    return;
  }
  const Match& before = *(at - 1);
  const std::uint64_t oldest = history.offsetOf(history.oldestShowable());
  if (before.offset < oldest) {
    note_ = " The match before lies before the rows kept, from " + groupedNumber(oldest) + ".";
    return;
  }
  // As its stop showed it: the chunk it ends in the latest.
  const std::uint64_t last = (before.offset + before.length - 1 - history.offsetOf(0)) / kChunkSize;
  view_ = std::min(history.count() - 1, std::max(last, home));
  shown_ = before;
  barOfShown_ = true;
}

void LookBack::show(const Scene& scene) {
  const std::uint64_t top = screen_.showAsAt(view_);
  platform::TextScreen& s = screen_.draw();
  const ChunkHistory& history = screen_.history();
  const Match* lit = shown_ ? &*shown_ : scene.lit;
  if (lit != nullptr) lightMatch(s, *lit, history.offsetOf(view_), s.cursorRow());
  if (barOfShown_) {
    scene.showBar(s, *shown_);
    return;
  }
  const control::OnBar on(s, profile_, profile_.statusRow());
  // Large offsets leave out the key hint, and then where the scan stands.
  const std::string rows =
      groupedNumber(history.offsetOf(top)) + "-" + groupedNumber(history.offsetOf(view_)) + ".";
  const std::string held = " Held at " + groupedNumber(scene.heldAt) + "; rows " + rows;
  constexpr auto kColumns = static_cast<std::size_t>(platform::TextScreen::kColumns);
  if (!note_.empty()) {
    control::showMessageBar(
        s, {note_}, note_.size() + kHeldRight.size() <= kColumns ? kHeldRight : std::string_view{});
  } else if (held.size() + kHeldRight.size() <= kColumns) {
    control::showMessageBar(s, {held}, kHeldRight);
  } else if (held.size() <= kColumns) {
    control::showMessageBar(s, {held}, {});
  } else {
    control::showMessageBar(s, {" Rows ", rows}, {});
  }
}

}  // namespace glimra::scan
