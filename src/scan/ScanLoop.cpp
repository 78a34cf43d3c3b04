// The scan loop.
#include "scan/ScanLoop.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/FileSystem.h"
#include "scan/NumberText.h"

namespace glimra::scan {
namespace {

constexpr std::string_view kScanRight = "[SPACE]=Pause [ESC]=Quit ";

std::string describeError(int error) { return "error " + std::to_string(error); }

// Hands the console the scan's catch-up for the length of the scan, and runs it
// once more as the scan is left, by an exception too, so that the error trap
// shows the screen whole.
class BeforeLookScope {
 public:
  BeforeLookScope(platform::Console& console, const std::function<void()>& bringUpToDate)
      : console_(console), bringUpToDate_(bringUpToDate) {
    console_.setBeforeLook(bringUpToDate_);
  }
  ~BeforeLookScope() {
    console_.setBeforeLook({});
    bringUpToDate_();
  }
  BeforeLookScope(const BeforeLookScope&) = delete;
  BeforeLookScope& operator=(const BeforeLookScope&) = delete;

 private:
  platform::Console& console_;
  std::function<void()> bringUpToDate_;
};

}  // namespace

void Scanner::setUp(control::Session& session) {
  auto& s = session.screen();
  const control::DisplayProfile& p = session.profile;
  control::Text& fileName = session.options.fileName;
  outputWanted_ = session.options.outputWanted;
  files_ = &session.files;

  s.moveCursor(p.screenRows - 1, 1);
  s.setColours(p.barFg, p.barBg);
  if (fileName.size() > 27) {
    if (fileName.size() > 47) fileName = "... " + fileName.substr(fileName.size() - 46);
    s.putText(" ");
    s.putText("GLIMRAing:  ");
    s.putText(fileName);
    session.failureEnding(" Please restrict path to 27 characters or less.");
  }
  session.showMessageBar(" GLIMRAing:  " + fileName, kScanRight);
  s.setColours(p.textFg, p.textBg);
  s.setTextRegion(2, p.screenRows - 2);
  s.putLine("");

  if (outputWanted_) {
    output_.outputName = deriveOutputName(fileName);
    if (output_.outputName == fileName) {
      session.failureEnding(" Input file can not have an .GL extension when output is desired.");
    }
  }

  const platform::LengthResult probe = session.files.probeLength(fileName);
  if (probe.error != 0) {
    throw control::TrappedFailure{"cannot learn the size of the file (" +
                                  describeError(probe.error) + ")"};
  }
  fileSize = static_cast<double>(probe.length);
  bytesShown = 0;

  fileName.push_back('\0');
  if (outputWanted_) output_.prepare();
  chunkBuffer = pending_[pendingNext_].bytes.data();
  std::memset(chunkBuffer, 32, kChunkSize);

  const support::HandleResult opened = support::openFile(session.files, fileName, 0, 0);
  inputHandle = opened.handle;
  inputError = opened.error;
  inputOpen = opened.error == 0;
  if (outputWanted_) output_.create(session.files);
  if (inputError != 0) session.failureEnding(" Unable to open the file:  " + fileName);
  if (outputWanted_ && output_.outputError != 0) {
    session.failureEnding(" Unable to open the file:  " + output_.outputName);
  }

  progress_.setUp(fileName, fileSize);
}

void ProgressLine::setUp(const control::Text& fileName, double fileSize) {
  line_ = " " + fileName + static_cast<char>(175);
  head_ = line_.size();
  tail_ = " of" + numberText(fileSize) + " bytes.";
  line_.reserve(head_ + kNumberTextRoom + tail_.size());
  // The first count whose line would pass the end of its row.
  fitLimit_ = 0;
  if (head_ + tail_.size() + 1 < platform::TextScreen::kColumns) {
    fitLimit_ = 1;
    for (std::size_t digits = platform::TextScreen::kColumns - head_ - tail_.size() - 1;
         digits > 0 && fitLimit_ < 1e17; --digits) {
      fitLimit_ *= 10;
    }
  }
}

std::string_view ProgressLine::text(double bytesShown) {
  char count[kNumberTextRoom];
  line_.resize(head_);
  line_.append(count, writeNumberText(count, bytesShown));
  line_.append(tail_);
  return line_;
}

void ProgressLine::write(platform::TextScreen& s, const control::DisplayProfile& p,
                         double bytesShown) {
  const int savedRow = s.cursorRow();
  const int savedColumn = s.cursorColumn();
  s.resetTextRegion();
  s.moveCursor(p.screenRows - 1, 1);
  s.setColours(p.barFg, p.barBg);
  s.putText(text(bytesShown));
  s.setColours(p.textFg, p.textBg);
  s.setTextRegion(2, p.screenRows - 2);
  s.moveCursor(savedRow, savedColumn);
}

void Scanner::run(control::Session& session) {
  setUp(session);
  auto& s = session.screen();
  const control::DisplayProfile& p = session.profile;
  const control::Text& fileName = session.options.fileName;
  const BeforeLookScope looking(session.console, [&] { catchUp(session); });
  for (;;) {
    support::TransferResult r = support::readFile(*files_, inputHandle, chunkBuffer, kChunkSize);
    if (r.error == support::kNothingYet) [[unlikely]]
      r = readWhenReady(session, r.bytesMoved);
    bytesMoved = r.bytesMoved;
    inputError = r.error;
    bytesShown += 80;
    if (inputError == -1) break;
    if (inputError != 0) {
      catchUp(session);
      session.failureEnding(" Error reading the file:  " + fileName);
    }

    if (bytesShown < deferBelow_) {
      deferChunk(session);
    } else {
      catchUp(session);
      progress_.write(s, p, bytesShown);
      showChunkLines(session,
                     std::string_view(reinterpret_cast<const char*>(chunkBuffer), kChunkSize));
      updateDeferral(session);
    }

    const platform::KeyText key = session.console.pollKey();
    if (key.isEsc()) {
      catchUp(session);
      session.abortEnding();
    }
    if (key.isSpace()) {
      catchUp(session);
      pause(session);
    }
  }

  catchUp(session);
  session.alertTone();
  std::memset(chunkBuffer + bytesMoved, ' ', kChunkSize - bytesMoved);
  showChunkLines(session, std::string_view(reinterpret_cast<const char*>(chunkBuffer), bytesMoved));
  session.completionEnding();
}

[[gnu::noinline]] support::TransferResult Scanner::readWhenReady(control::Session& session,
                                                                 std::uint16_t moved) {
  // A pipe or device with nothing yet is waited for together with the keys.
  for (;;) {
    catchUp(session);
    while (!session.console.waitForKeyOrData(inputHandle)) {
      const platform::KeyText key = session.console.pollKey();
      if (key.isEsc()) session.abortEnding();
      if (key.isSpace()) pause(session);
    }
    const support::TransferResult r = support::readFile(
        *files_, inputHandle, chunkBuffer + moved, static_cast<std::uint16_t>(kChunkSize - moved));
    if (r.error > 0) return {0, r.error};
    moved = static_cast<std::uint16_t>(moved + r.bytesMoved);
    if (r.error != support::kNothingYet) {
      return {moved, static_cast<support::ErrorValue>(moved == kChunkSize ? 0 : -1)};
    }
  }
}

void Scanner::showChunkLines(control::Session& session, std::string_view chunkText) {
  lineRoutine_.showChunkLines(session.screen(), session.console.platformData(), session.profile,
                              chunkText, chunkBuffer);
  if (outputWanted_ &&
      !output_.writeLine(lineRoutine_.textLine(), lineRoutine_.textLineContent())) {
    session.failureEnding(" Error writing to the file:  " + output_.outputName);
  }
}

bool Scanner::deferrable(control::Session& session) const {
  // The screen as the scan keeps it: rows of 80 cells, the region of the chunk
  // rows and the cursor at column 1 inside it (and, tested by the caller, a
  // progress line that fits its row). Each chunk's rows leave it so, which
  // makes the replay in catchUp exact.
  const platform::TextScreen& s = session.screen();
  const int bottom = session.profile.screenRows - 2;
  return session.console.platformData().columnsPerRow == platform::TextScreen::kColumns &&
         s.regionTop() == 2 && s.regionBottom() == bottom && s.cursorColumn() == 1 &&
         s.cursorRow() >= 2 && s.cursorRow() <= bottom;
}

void Scanner::updateDeferral(control::Session& session) {
  deferBelow_ = deferrable(session) ? progress_.fitLimit() : 0;
}

void Scanner::deferChunk(control::Session& session) {
  // The chunk is in the slot already: keep it, and read the next into the slot after.
  PendingChunk& chunk = pending_[pendingNext_];
  chunk.leftContext = lineRoutine_.leftContext();
  chunk.shown = bytesShown;
  if (++pendingNext_ == pending_.size()) pendingNext_ = 0;
  if (pendingCount_ < pending_.size() - 1) ++pendingCount_;
  chunkBuffer = pending_[pendingNext_].bytes.data();
  const std::uint8_t* const bytes = chunk.bytes.data();
  if (!outputWanted_) {
    lineRoutine_.carryPast(bytes);
    return;
  }
  // The text line goes straight into the record.
  const int nonBlanks = lineRoutine_.makeTextLineAt(bytes, output_.record.data());
  if (!output_.writeRecord(nonBlanks)) {
    catchUp(session);
    session.failureEnding(" Error writing to the file:  " + output_.outputName);
  }
}

void Scanner::catchUp(control::Session& session) {
  if (pendingCount_ == 0) return;
  auto& s = session.screen();
  // Every chunk puts two rows in the region from column 1. As many chunks as the
  // region has rows (twice what it takes) bring the cursor to its last row and
  // scroll every row the scan left out of it, wherever the cursor started: older
  // chunks need not be put at all. The progress lines only grow, so the last
  // one covers the others.
  const auto height = static_cast<std::size_t>(s.regionBottom() - s.regionTop() + 1);
  const std::size_t replay = std::min(pendingCount_, height);
  pendingCount_ = 0;
  for (std::size_t k = replay; k > 0; --k) {
    const PendingChunk& chunk = pending_[(pendingNext_ + pending_.size() - k) % pending_.size()];
    lineRoutine_.setLeftContext(chunk.leftContext);
    progress_.write(s, session.profile, chunk.shown);
    lineRoutine_.showChunkLines(
        s, session.console.platformData(), session.profile,
        std::string_view(reinterpret_cast<const char*>(chunk.bytes.data()), kChunkSize),
        chunk.bytes.data());
  }
}

void Scanner::pause(control::Session& session) {
  auto& s = session.screen();
  const control::DisplayProfile& p = session.profile;
  savedRow = s.cursorRow();
  savedColumn = s.cursorColumn();
  s.resetTextRegion();
  s.moveCursor(p.screenRows - 1, 1);
  s.setColours(p.barFg, p.barBg);
  session.showMessageBar(" " + session.options.fileName + "paused by user.", control::kAnyKey);
  session.console.waitForKey();
  s.moveCursor(p.screenRows - 1, 1);
  session.showMessageBar(progress_.text(bytesShown), kScanRight);
  s.setColours(p.textFg, p.textBg);
  s.setTextRegion(2, p.screenRows - 2);
  s.moveCursor(savedRow, savedColumn);
  updateDeferral(session);
}

void Scanner::closeFiles() {
  if (inputOpen) {
    support::closeFile(*files_, inputHandle);
    inputOpen = false;
  }
  output_.close();
}

control::Text Scanner::endingNote(control::Ending ending) const {
  if (!outputWanted_) return {};
  if (ending == control::Ending::completion) return " Wrote file: " + output_.outputName;
  if (ending == control::Ending::abort) return " Wrote partial file:  " + output_.outputName;
  return {};
}

}  // namespace glimra::scan
