// Folding typed names into the program's form.
#include "platform/files/NameFolding.h"

#include "platform/charset/Cp437.h"

namespace glimra::platform {

// Goes through the bytes from left to right, taking a whole UTF-8 character where it has a code
// and a single byte otherwise, so the result is never longer than typed.
std::string foldedName(std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (std::size_t i = 0; i < typed.size();) {
    const Utf8Sequence sequence = utf8SequenceAt(typed.substr(i));
    if (const std::uint8_t code = sequence.length != 0 ? upperCodeOf(sequence.character) : 0) {
      out.push_back(static_cast<char>(code));
      i += sequence.length;
      continue;
    }
    if (typed[i] != ' ') out.push_back(upperCased(typed[i]));
    ++i;
  }
  return out;
}

}  // namespace glimra::platform
