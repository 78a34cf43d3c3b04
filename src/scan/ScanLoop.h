// The scan loop: the file read in 80-byte chunks, each shown by the line
// routine, with the progress line, the pause and the stop.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "control/Session.h"
#include "scan/LineRoutine.h"
#include "scan/OutputFile.h"
#include "support/FileHandles.h"

namespace glimra::scan {

class Scanner final : public control::ScanProgram {
 public:
  void prepareFilter() override { lineRoutine_.setOuterCells(); }
  void run(control::Session& session) override;
  void closeFiles() override;
  control::Text endingNote(control::Ending ending) const override;

  const LineRoutine& lineRoutine() const { return lineRoutine_; }

 private:
  void setUp(control::Session& session);
  void showChunkLines(control::Session& session, std::string_view chunkText);
  void writeProgressLine(control::Session& session);
  void pause(control::Session& session);
  std::string_view progressLine();

  LineRoutine lineRoutine_;
  OutputFile output_;
  bool outputWanted_ = false;

  double fileSize = 0;
  double bytesShown = 0;
  std::array<std::uint8_t, kChunkSize> chunkBuffer{};
  support::Handle inputHandle = 0;
  bool inputOpen = false;
  support::ErrorValue inputError = 0;
  std::uint16_t bytesMoved = 0;
  int savedRow = 0;
  int savedColumn = 0;

  // The progress line: a fixed head (blank, name, NUL, code 175) and tail
  // (" of", the size, " bytes.") around the count, rebuilt in place per chunk.
  std::string progress_;
  std::size_t progressHead_ = 0;
  std::string progressTail_;
};

}  // namespace glimra::scan
