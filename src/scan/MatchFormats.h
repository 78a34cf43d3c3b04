// The forms a match's line takes, each a type of its own chosen at set-up: the
// list after the final screen, the list mode's lines, JSON lines, and the rows
// of the screen under a line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "control/CommandLine.h"
#include "control/DisplayProfile.h"
#include "platform/terminal/PlatformData.h"
#include "platform/terminal/TextScreen.h"
#include "scan/ChunkHistory.h"
#include "scan/Match.h"

namespace glimra::scan {

// One match whose line is due: its bytes and the context around it, as far as
// the input holds them (fewer at its start and end).
struct SettledMatch {
  Match match;
  std::span<const std::uint8_t> bytes;
  std::span<const std::uint8_t> before;
  std::span<const std::uint8_t> after;
};

// What the scan tells at its end.
struct ScanSummary {
  std::uint64_t matches = 0;
  std::uint64_t bytes = 0;  // read by the scan, from its first offset on
  double seconds = 0;
};

class MatchFormat {
 public:
  virtual ~MatchFormat() = default;
  // Appends the match's whole lines, each ended by a line feed.
  virtual void line(const SettledMatch& match, std::string& out) = 0;
  // Appends what closes the list, if anything.
  virtual void summary(const ScanSummary&, std::string&) {}
};

// Which pattern matched, for the lines: its number (from 1, in the order
// given) where there are several patterns or forms, and with forms (wide text)
// the form too, as "2", "2:utf-16le" or "2:utf-16be".
struct PatternField {
  bool shown = false;
  bool forms = false;
};

// The list after the final screen: "OFFSET: BYTES" in decimal, "OFFSET: N: BYTES"
// with the pattern field, the bytes escaped.
std::unique_ptr<MatchFormat> batchFormat(PatternField pattern);

// The list mode's lines, fields parted by tabs: the offset in the radix, the
// pattern field where it is shown, and the bytes escaped; with a context, the
// bytes before and after around them.
std::unique_ptr<MatchFormat> listFormat(control::ListOptions::Radix radix, PatternField pattern,
                                        bool withContext);

// One JSON object a match, with its form where there are forms, and a summary
// object at the end.
std::unique_ptr<MatchFormat> jsonFormat(bool forms, bool withContext);

// How the rows under a line look: the chunks either side, the radix of the
// block's offset, the glyph of each screen code as plain text, and whether the
// match is lit in colours (standard output is a terminal).
struct RowsLook {
  std::uint32_t rows = 0;
  control::ListOptions::Radix radix = control::ListOptions::Radix::decimal;
  const control::DisplayProfile& profile;
  const platform::PlatformData& data;
  std::array<std::string, 256> glyphs;
  bool colours = false;
};

// Under each line of lines, the image and text rows of the match's chunks and
// of rows chunks either side, as the screen draws them, a line of "^" under the
// match's cells; the block opens with "@" and the offset of its first chunk.
// The chunks come from the history.
std::unique_ptr<MatchFormat> rowsFormat(std::unique_ptr<MatchFormat> lines,
                                        const ChunkHistory& history, const RowsLook& look);

}  // namespace glimra::scan
