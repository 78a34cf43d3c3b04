// The prompt for an offset.
#include "scan/OffsetPrompt.h"

#include "control/MessageBar.h"

namespace glimra::scan {
namespace {

constexpr std::string_view kAsk = " Go to offset: ";
constexpr std::string_view kRight = "[Enter]=Go  [Esc]=Cancel ";

}  // namespace

std::optional<std::string> OffsetPrompt::ask(std::string typed, std::string_view problem) {
  for (;;) {
    show(typed, problem);
    const platform::KeyText key = screen_.waitForKey();
    if (key.empty()) return std::nullopt;
    problem = {};
    if (key.length != 1) continue;  // arrow and function keys edit nothing
    const std::uint8_t c = key.bytes[0];
    if (c == 27) return std::nullopt;
    if (c == '\r' || c == '\n') return typed;
    if (c == 127 || c == 8) {
      if (!typed.empty()) typed.pop_back();
    } else if (c >= 0x20 && c < 0x7F && typed.size() < kLongest) {
      typed.push_back(static_cast<char>(c));
    }
  }
}

void OffsetPrompt::show(std::string_view typed, std::string_view problem) {
  platform::TextScreen& s = screen_.draw();
  // A problem said takes the hint's place.
  if (problem.empty()) {
    control::drawBar(s, profile_, profile_.statusRow(), {kAsk, typed}, kRight);
  } else {
    control::drawBar(s, profile_, profile_.statusRow(), {kAsk, typed, "  ", problem}, {});
  }
}

}  // namespace glimra::scan
