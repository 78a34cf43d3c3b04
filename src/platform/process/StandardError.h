// Reports on standard error, shown so that no control byte reaches the terminal;
// the prints on standard output that are no screen.
#pragma once

#include <string>
#include <string_view>

namespace glimra::platform {

// Writes a line on standard error, every byte that is not printable ASCII shown as
// its glyph (UTF-8); true when the whole line was written.
bool reportToStandardError(std::string_view line);

// Writes text whole on standard output; a write past the file size limit fails
// (EFBIG) instead of ending the process. 0, or the error of the write that failed.
int printToStandardOutput(std::string_view text);

// A report made of parts: the program's own text (shown as reportToStandardError
// shows it) and text as the user typed it (its UTF-8 kept, other bytes as glyphs).
class ReportLine {
 public:
  ReportLine& text(std::string_view programText);
  ReportLine& typed(std::string_view typedText);
  // Writes the line and its line end; true when all of it was written.
  bool write() const;

 private:
  std::string shown_;
};

}  // namespace glimra::platform
