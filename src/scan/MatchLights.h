// The lights of a match on the chunks' rows: its cells lit in the image lines,
// and in the text lines where they are readable.
#pragma once

#include <cstdint>

#include "platform/terminal/TextScreen.h"
#include "scan/Match.h"

namespace glimra::scan {

// Lights match on the rows of the chunks shown: the newest of them starts at
// newestOffset in the file and stands on the two rows above cursorRow, each
// earlier one two rows higher. Bytes on rows scrolled off the region, or in
// chunks not shown yet, are skipped.
void lightMatch(platform::TextScreen& screen, const Match& match, std::uint64_t newestOffset,
                int cursorRow);

}  // namespace glimra::scan
