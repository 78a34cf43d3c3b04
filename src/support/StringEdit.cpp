// String edit routines.
#include "support/StringEdit.h"

#include <algorithm>

namespace glimra::support {

std::size_t removeChar(std::string& text, char character) {
  // remove only moves the kept characters forward; the erase cuts off the leftover tail, without
  // which the length would not change.
  text.erase(std::remove(text.begin(), text.end(), character), text.end());
  return text.size();
}

std::size_t removeRange(std::string& text, std::uint8_t lo, std::uint8_t hi) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [lo, hi](char c) {
                              // Where char is signed, byte 0x82 would compare as -126; the cast
                              // makes it 130.
                              const auto code = static_cast<std::uint8_t>(c);
                              return code >= lo && code <= hi;
                            }),
             text.end());
  return text.size();
}

}  // namespace glimra::support
