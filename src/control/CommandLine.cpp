// Reading the command line into the run's options and display profile.
#include "control/CommandLine.h"

#include "support/StringEdit.h"

namespace glimra::control {

Text commandTail(const std::vector<std::string_view>& arguments) {
  Text joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined.append(arguments[i]);
  }
  std::size_t start = 0;
  while (start < joined.size() && joined[start] == ' ') ++start;
  Text tail;
  for (std::size_t i = start; i < joined.size(); ++i) {
    char c = joined[i];
    if (c == '\r' || c == '\0') break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    tail.push_back(c);
  }
  return tail;
}

DisplayProfile detectProfile(const platform::PlatformData& data) {
  if (data.biosVideoMode == 7) return DisplayProfile{"MDA", 25, 7, 0, 0, 7, 0, 7};
  if (data.egaInfoByte != 0) return DisplayProfile{"EGA", 43, 14, 0, 15, 1, 14, 4};
  return DisplayProfile{"CGA", 25, 14, 0, 15, 1, 14, 4};
}

DisplayProfile monochromeSwitchProfile() { return DisplayProfile{"MDA", 25, 15, 0, 0, 7, 0, 7}; }

Text fileNameOf(std::string_view tail) {
  Text name(tail.substr(0, tail.find('/')));
  const std::size_t newLength = support::removeChar(name, ' ');
  name.resize(newLength);
  return name;
}

void applySwitches(std::string_view tail, DisplayProfile& profile, CommandOptions& options) {
  std::size_t p = 0;  // positions from 0 here
  for (;;) {
    const std::size_t s = tail.find('/', p);
    if (s == std::string_view::npos) return;
    const char c1 = s + 1 < tail.size() ? tail[s + 1] : '\0';
    const char c2 = s + 2 < tail.size() ? tail[s + 2] : '\0';
    if (s + 2 < tail.size() && c1 == '2' && c2 == '5') {
      profile.screenRows = 25;
    } else if (s + 1 < tail.size() && (c1 == 'W' || c1 == 'w')) {
      options.outputWanted = true;
    } else if (s + 1 < tail.size() && (c1 == 'M' || c1 == 'm')) {
      profile = monochromeSwitchProfile();
    }
    p = s + 1;
  }
}

}  // namespace glimra::control
