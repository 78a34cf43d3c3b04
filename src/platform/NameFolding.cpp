// Folding typed names into the program's form.
#include "platform/NameFolding.h"

namespace glimra::platform {

std::string foldedName(std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (const char c : typed) {
    if (c != ' ') out.push_back(upperCased(c));
  }
  return out;
}

}  // namespace glimra::platform
