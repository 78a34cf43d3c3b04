// Reports on standard error.
#include "platform/StandardError.h"

#include <string>

#include "platform/Cp437.h"
#include "platform/Descriptors.h"

namespace glimra::platform {

// A newline inside the text becomes a glyph too (code 10 gives U+25D9), so one call makes exactly
// one line, built whole and handed to writeAll once.
bool reportToStandardError(std::string_view line) {
  std::string out;
  for (char c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127) {
      out.push_back(c);
    } else {
      appendGlyphUtf8(out, code);
    }
  }
  out.push_back('\n');
  return writeAll(2, out.data(), out.size()) == 0;
}

}  // namespace glimra::platform
