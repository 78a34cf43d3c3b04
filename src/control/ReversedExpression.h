// An expression over bytes read from its last byte to its first: it matches
// exactly the matches of the expression, each reversed, so that a search
// backwards over bytes finds where the expression's matches start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glimra::control {

// The reversed expression, or none for one that holds anything whose reversal
// is not plain: an anchor or a word boundary, a back reference, an option
// inside it, a look around, a quoted run, a zero byte, or a form this reading
// does not know.
// Atoms, classes, groups, alternatives and repeats reverse; groups come out
// non-capturing, and a lazy repeat greedy (the same bytes match).
std::optional<std::string> reversedExpression(std::string_view expression);

}  // namespace glimra::control
