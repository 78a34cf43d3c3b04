// Reports on standard error.
#include "platform/process/StandardError.h"

#include <string>

#include "platform/charset/Cp437.h"
#include "platform/process/Descriptors.h"
#include "platform/process/Signals.h"

namespace glimra::platform {

// Builds a report by appending parts already converted for display to one string, then hands it,
// newline included, to a single writeAll call.
bool reportToStandardError(std::string_view line) { return ReportLine().text(line).write(); }

int printToStandardOutput(std::string_view text) {
  keepOutputWritesWhole();
  return writeAll(1, text.data(), text.size());
}

ReportLine& ReportLine::text(std::string_view programText) {
  for (char c : programText) {
    // Where char is signed, byte 0x80 would read as -128; the cast makes it 128.
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127) {
      shown_.push_back(c);
    } else {
      appendGlyphUtf8(shown_, code);
    }
  }
  return *this;
}

ReportLine& ReportLine::typed(std::string_view typedText) {
  appendTypedUtf8(shown_, typedText);
  return *this;
}

bool ReportLine::write() const {
  // Works on a copy, so shown_ gains no newline and the report can be extended or written again.
  std::string out = shown_;
  out.push_back('\n');
  return writeAll(2, out.data(), out.size()) == 0;
}

}  // namespace glimra::platform
