// The run's shared records: the console and file system it runs on, its display
// profile, its command options and its alert tone.
#pragma once

#include "control/CommandLine.h"
#include "control/DisplayProfile.h"
#include "platform/files/FileSystem.h"
#include "platform/terminal/Console.h"

namespace glimra::control {

// The alert tone, the same at every sounding.
inline constexpr int kToneHz = 2500;
inline constexpr int kToneTicks = 5;

// What every part of one run shares, made once and never reset: start-up fills
// the profile and the options, which then stay as they are; the scan makes the
// file name's later forms in values of its own.
struct Session {
  Session(platform::Console& runConsole, platform::FileSystem& runFiles)
      : console(runConsole), files(runFiles) {}

  platform::TextScreen& screen() { return console.screen(); }
  void alertTone() { console.soundTone(kToneHz, kToneTicks); }

  platform::Console& console;
  platform::FileSystem& files;
  DisplayProfile profile;
  CommandOptions options;
};

}  // namespace glimra::control
