// The names as the user typed them, component by component, and how a name in
// the program's form is spelled back by them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glimra::platform {

class TypedNames {
 public:
  // From the command-line arguments as typed, before upper-casing: each "/" or
  // "\" separated part of each, and of all of them joined with blanks (as a name
  // of several arguments is).
  explicit TypedNames(const std::vector<std::string_view>& arguments = {});

  // The typed component that folds to a component of the program's form; nullptr
  // for none.
  const std::string* asIs(std::string_view component) const;
  // The typed component that a component of the program's form stands for: one
  // that folds to it, else one whose part before its first "." does (as an output
  // name derived from the typed input has); nullptr for none.
  const std::string* spellingOf(std::string_view component) const;
  // How well a directory's entry, which folds as the component does, is spelled
  // as typed: 0 byte for byte, 1 its part before the first ".", 2 not at all.
  int rank(std::string_view entry, std::string_view component) const;
  // A component that names nothing yet, as the file system is to name it: the
  // characters typed in UTF-8 go back to UTF-8 (an output "éTé.GL" made from
  // "été.txt"), every other byte stays as it is.
  std::string asNamed(std::string_view component) const;

 private:
  std::vector<std::string> spellings_;
};

}  // namespace glimra::platform
