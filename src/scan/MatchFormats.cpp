// The forms of a match's line.
#include "scan/MatchFormats.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "control/FindPatterns.h"
#include "platform/charset/Cp437.h"
#include "scan/LineRoutine.h"
#include "scan/MatchText.h"

namespace glimra::scan {
namespace {

using Radix = control::ListOptions::Radix;

// A count or an offset in decimal, whatever radix the offsets of the lines have.
void appendNumber(std::string& out, std::uint64_t value) {
  appendOffset(out, value, Radix::decimal);
}

// The name of a form of a text pattern.
std::string_view formName(std::uint8_t form) {
  switch (form) {
    case control::kUtf16Le: return "utf-16le";
    case control::kUtf16Be: return "utf-16be";
    default: return "text";
  }
}

void appendPattern(std::string& out, const Match& match, PatternField field) {
  appendNumber(out, match.pattern + 1);
  if (field.forms && match.form != control::kAsGiven) out.append(":").append(formName(match.form));
}

class BatchFormat final : public MatchFormat {
 public:
  explicit BatchFormat(PatternField pattern) : pattern_(pattern) {}
  void line(const SettledMatch& m, std::string& out) override {
    appendNumber(out, m.match.offset);
    out.append(": ");
    if (pattern_.shown) {
      appendPattern(out, m.match, pattern_);
      out.append(": ");
    }
    appendEscaped(out, m.bytes);
    out.push_back('\n');
  }

 private:
  PatternField pattern_;
};

class ListFormat final : public MatchFormat {
 public:
  ListFormat(Radix radix, PatternField pattern, bool context)
      : radix_(radix), pattern_(pattern), context_(context) {}
  void line(const SettledMatch& m, std::string& out) override {
    appendOffset(out, m.match.offset, radix_);
    out.push_back('\t');
    if (pattern_.shown) {
      appendPattern(out, m.match, pattern_);
      out.push_back('\t');
    }
    if (context_) {
      appendEscaped(out, m.before);
      out.push_back('\t');
    }
    appendEscaped(out, m.bytes);
    if (context_) {
      out.push_back('\t');
      appendEscaped(out, m.after);
    }
    out.push_back('\n');
  }

 private:
  Radix radix_;
  PatternField pattern_;
  bool context_;
};

class JsonFormat final : public MatchFormat {
 public:
  JsonFormat(bool forms, bool context) : forms_(forms), context_(context) {}
  void line(const SettledMatch& m, std::string& out) override {
    out.append("{\"type\":\"match\",\"offset\":");
    appendNumber(out, m.match.offset);
    out.append(",\"length\":");
    appendNumber(out, m.match.length);
    out.append(",\"pattern\":");
    appendNumber(out, m.match.pattern + 1);
    if (forms_) out.append(",\"form\":\"").append(formName(m.match.form)).append("\"");
    out.append(",\"match\":");
    appendJsonBytes(out, m.bytes);
    if (context_) {
      out.append(",\"before\":");
      appendJsonBytes(out, m.before);
      out.append(",\"after\":");
      appendJsonBytes(out, m.after);
    }
    out.append("}\n");
  }
  void summary(const ScanSummary& s, std::string& out) override {
    out.append("{\"type\":\"summary\",\"matches\":");
    appendNumber(out, s.matches);
    out.append(",\"bytes\":");
    appendNumber(out, s.bytes);
    char seconds[32];
    const int length = std::snprintf(seconds, sizeof seconds, "%.6f", s.seconds);
    out.append(",\"seconds\":").append(seconds, static_cast<std::size_t>(length)).append("}\n");
  }

 private:
  bool forms_;
  bool context_;
};

class RowsFormat final : public MatchFormat {
 public:
  RowsFormat(std::unique_ptr<MatchFormat> lines, const ChunkHistory& history, const RowsLook& look)
      : lines_(std::move(lines)), history_(history), look_(look) {}

  void line(const SettledMatch& m, std::string& out) override {
    lines_->line(m, out);
    if (history_.count() == 0) return;
    const std::uint64_t start = history_.offsetOf(0);
    const std::uint64_t end = m.match.offset + std::max<std::uint32_t>(m.match.length, 1);
    const std::uint64_t first = (m.match.offset - start) / kChunkSize;
    const std::uint64_t last = (end - 1 - start) / kChunkSize;
    const std::uint32_t rows = look_.rows;
    const std::uint64_t from =
        std::max(first >= rows ? first - rows : 0, history_.oldestShowable());
    const std::uint64_t to = std::min(last + rows, history_.count() - 1);
    out.push_back('@');
    appendOffset(out, history_.offsetOf(from), look_.radix);
    out.push_back('\n');
    // Each chunk's text line is filtered again from its bytes, with the left
    // context that the chunk before it carries.
    LineRoutine routine;
    if (from > 0) routine.pass(history_.chunk(from - 1).data());
    TextLine text;
    for (std::uint64_t chunk = from; chunk <= to; ++chunk) {
      const ChunkBytes& bytes = history_.chunk(chunk);
      routine.filter(bytes.data(), text);
      screen_.moveCursor(1, 1);
      showChunkLines(screen_, look_.data, look_.profile, bytes.data(), text);
      // The match's cells in this chunk, [litFrom, litTo).
      const std::uint64_t chunkStart = history_.offsetOf(chunk);
      const std::uint64_t chunkEnd = chunkStart + kChunkSize;
      const bool touched = m.match.offset < chunkEnd && end > chunkStart;
      const int litFrom =
          touched ? static_cast<int>(std::max(m.match.offset, chunkStart) - chunkStart) : 0;
      const int litTo = touched ? static_cast<int>(std::min(end, chunkEnd) - chunkStart) : 0;
      appendRow(1, true, litFrom, litTo, out);
      appendRow(2, false, litFrom, litTo, out);
      if (touched) {
        out.append(static_cast<std::size_t>(litFrom), ' ');
        out.append(static_cast<std::size_t>(litTo - litFrom), '^');
        out.push_back('\n');
      }
    }
  }
  void summary(const ScanSummary& s, std::string& out) override { lines_->summary(s, out); }

 private:
  // A row of the scratch screen in the locale's glyphs, all 80 cells, so that
  // the "^" line stands under its cells. On a terminal the image row is in
  // reverse video, and the match's cells are lit as the stop lights them: their
  // colours swapped again, bold and underlined (in the text row only where they
  // are readable).
  void appendRow(int row, bool image, int litFrom, int litTo, std::string& out) const {
    const platform::Cell* cells = screen_.rowCells(row);
    const bool colours = look_.colours;
    if (colours && image) out.append("\033[7m");
    for (int c = 0; c < platform::TextScreen::kColumns; ++c) {
      const bool lit = colours && c >= litFrom && c < litTo && (image || cells[c].code != ' ');
      if (lit) out.append(image ? "\033[27;1;4m" : "\033[7;1;4m");
      out.append(look_.glyphs[cells[c].code]);
      if (lit) out.append(image ? "\033[22;24;7m" : "\033[m");
    }
    if (colours && image) out.append("\033[m");
    out.push_back('\n');
  }

  std::unique_ptr<MatchFormat> lines_;
  const ChunkHistory& history_;
  RowsLook look_;
  platform::TextScreen screen_;
};

}  // namespace

std::unique_ptr<MatchFormat> batchFormat(PatternField pattern) {
  return std::make_unique<BatchFormat>(pattern);
}

std::unique_ptr<MatchFormat> listFormat(Radix radix, PatternField pattern, bool withContext) {
  return std::make_unique<ListFormat>(radix, pattern, withContext);
}

std::unique_ptr<MatchFormat> jsonFormat(bool forms, bool withContext) {
  return std::make_unique<JsonFormat>(forms, withContext);
}

std::unique_ptr<MatchFormat> rowsFormat(std::unique_ptr<MatchFormat> lines,
                                        const ChunkHistory& history, const RowsLook& look) {
  return std::make_unique<RowsFormat>(std::move(lines), history, look);
}

}  // namespace glimra::scan
