// Matching the program's form of a name against the spellings typed.
#include "platform/files/TypedNames.h"

#include <algorithm>
#include <cstdint>

#include "platform/charset/Cp437.h"
#include "platform/files/NameFolding.h"

namespace glimra::platform {
namespace {

// Without a "." find gives npos and the whole name is the stem; ".txt" has an empty one.
std::string_view stemOf(std::string_view name) { return name.substr(0, name.find('.')); }

}  // namespace

// Searches return the first match, so the parts of single arguments come before those of the
// joined text: "My" and "File.txt" give "My", "File.txt", "My File.txt".
TypedNames::TypedNames(const std::vector<std::string_view>& arguments) {
  // Blanks at the ends of the parts of the joined arguments come from the joining.
  const auto addComponents = [this](std::string_view text, bool trim) {
    std::size_t i = 0;
    // Ends once i has passed the size by one; a separator at the end leaves an empty part, which
    // is dropped.
    while (i <= text.size()) {
      std::size_t j = text.find_first_of("\\/", i);
      if (j == std::string_view::npos) j = text.size();
      std::string_view part = text.substr(i, j - i);
      i = j + 1;
      if (trim) {
        // In a part of blanks alone, min turns npos into the full size and the + 1 below wraps
        // npos to 0, so it ends up empty.
        part.remove_prefix(std::min(part.find_first_not_of(' '), part.size()));
        part = part.substr(0, part.find_last_not_of(' ') + 1);
      }
      if (!part.empty()) spellings_.emplace_back(part);
    }
  };
  std::string joined;
  for (const std::string_view argument : arguments) {
    addComponents(argument, false);
    if (!joined.empty()) joined.push_back(' ');
    joined.append(argument);
  }
  // A lone argument joined is the argument itself, already added.
  if (arguments.size() > 1) addComponents(joined, true);
}

const std::string* TypedNames::asIs(std::string_view component) const {
  const std::string key = foldedName(component);
  for (const std::string& typed : spellings_) {
    if (foldedName(typed) == key) return &typed;
  }
  return nullptr;
}

const std::string* TypedNames::spellingOf(std::string_view component) const {
  if (const std::string* typed = asIs(component)) return typed;
  const std::string stemKey = foldedName(stemOf(component));
  for (const std::string& typed : spellings_) {
    if (foldedName(stemOf(typed)) == stemKey) return &typed;
  }
  return nullptr;
}

int TypedNames::rank(std::string_view entry, std::string_view component) const {
  const std::string* typed = spellingOf(component);
  if (typed == nullptr) return 2;
  if (entry == *typed) return 0;
  // With "Read.txt" typed and READ.GL as the component, the entry "Read.gl" ranks 1 and "READ.GL"
  // ranks 2.
  return stemOf(entry) == stemOf(*typed) ? 1 : 2;
}

std::string TypedNames::asNamed(std::string_view component) const {
  const std::string* typed = spellingOf(component);
  if (typed == nullptr) return std::string(component);
  std::vector<bool> decoded;
  const std::string codes = cp437FromUtf8(*typed, &decoded);
  // Which characters of the typed name, once folded, came from UTF-8; only the part
  // before the "." lines up when just that part matched.
  std::vector<bool> fromUtf8;
  // Folding drops blanks, so their flags go too and index k means the same character in fromUtf8
  // and component.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] != ' ') fromUtf8.push_back(decoded[i]);
  }
  // For "été.txt" and 130 "T" 130 ".GL" aligned is 3: both 130s become UTF-8, and the new ending
  // is left alone.
  const std::size_t aligned =
      foldedName(*typed) == foldedName(component) ? fromUtf8.size() : stemOf(component).size();
  std::string out;
  for (std::size_t k = 0; k < component.size(); ++k) {
    const auto code = static_cast<std::uint8_t>(component[k]);
    if (k < aligned && k < fromUtf8.size() && fromUtf8[k] && code >= 0x80) {
      appendGlyphUtf8(out, code);
    } else {
      out.push_back(component[k]);
    }
  }
  return out;
}

}  // namespace glimra::platform
