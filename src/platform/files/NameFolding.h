// How what the user types folds into the program's form of a name: the command
// line makes its file name this way, and the file system matches the entries of
// a directory against a name this way.
#pragma once

#include <string>
#include <string_view>

namespace glimra::platform {

// A to z become capitals; every other byte stays as it is.
constexpr char upperCased(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The program's form of a typed name: each UTF-8 character of the upper half of
// the PC character set made its code (é is 130), every character upper-cased as
// above and every blank removed ("My File.txt" gives "MYFILE.TXT", "été" gives
// 130 "T" 130). Bytes that are not well-formed UTF-8 and characters the PC
// character set lacks stay as they are.
std::string foldedName(std::string_view typed);

}  // namespace glimra::platform
