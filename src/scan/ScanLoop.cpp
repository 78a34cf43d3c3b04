// The scan loop.
#include "scan/ScanLoop.h"

#include <cstring>

#include "platform/FileSystem.h"
#include "scan/NumberText.h"

namespace glimra::scan {
namespace {

constexpr std::string_view kScanRight = "[SPACE]=Pause [ESC]=Quit ";

std::string describeError(int error) { return "error " + std::to_string(error); }

// Adds 80 to a number's decimal digits in place: 8 to the tens, carried to the
// left. False when the carry leaves the first digit (the digits are then scratch).
bool addEighty(char* digits, std::size_t count) {
  if (count < 2) return false;
  int carry = 8;
  for (std::size_t i = count - 1; i-- > 0 && carry != 0;) {
    const int d = digits[i] - '0' + carry;
    digits[i] = static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  return carry == 0;
}

}  // namespace

void Scanner::setUp(control::Session& session) {
  auto& s = session.screen();
  const control::DisplayProfile& p = session.profile;
  control::Text& fileName = session.options.fileName;
  outputWanted_ = session.options.outputWanted;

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

  const platform::LengthResult probe = platform::probeLength(fileName);
  if (probe.error != 0) {
    throw control::TrappedFailure{"cannot learn the size of the file (" +
                                  describeError(probe.error) + ")"};
  }
  fileSize = static_cast<double>(probe.length);
  bytesShown = 0;

  fileName.push_back('\0');
  if (outputWanted_) output_.prepare();
  chunkBuffer.fill(32);

  const support::HandleResult opened = support::openFile(fileName, 0, 0);
  inputHandle = opened.handle;
  inputError = opened.error;
  inputOpen = opened.error == 0;
  if (outputWanted_) output_.create();
  if (inputError != 0) session.failureEnding(" Unable to open the file:  " + fileName);
  if (outputWanted_ && output_.outputError != 0) {
    session.failureEnding(" Unable to open the file:  " + output_.outputName);
  }

  progress_.setUp(fileName, fileSize);
}

void ProgressLine::setUp(const control::Text& fileName, double fileSize) {
  const std::string head = " " + fileName + static_cast<char>(175);
  const std::string tail = " of" + numberText(fileSize) + " bytes.";
  head_ = head.size();
  tailLength_ = tail.size();
  // Room for the count and for a tail copy of fixed length, past the longest line.
  line_.assign(head_ + kNumberTextRoom + kTailRoom, ' ');
  line_.replace(0, head_, head);
  tail_.assign(kTailRoom, ' ');
  tail_.replace(0, tailLength_, tail);
  counted_ = false;
}

std::string_view ProgressLine::text(double bytesShown) {
  char* count = line_.data() + head_;
  // The count grows by a chunk at a time: its digits are added to in place, and
  // written anew only when it takes a digit more or jumps.
  if (!(counted_ && bytesShown == shown_ + 80 && addEighty(count + 1, countLength_ - 1))) {
    countLength_ = writeNumberText(count, bytesShown);
    std::memcpy(count + countLength_, tail_.data(), kTailRoom);
  }
  counted_ = true;
  shown_ = bytesShown;
  return std::string_view(line_.data(), head_ + countLength_ + tailLength_);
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
  // A pipe or device with nothing yet is waited for together with the keys.
  const platform::ReadWaitScope waiting([&](int descriptor) {
    while (!session.console.waitForKeyOrData(descriptor)) {
      const platform::KeyText key = session.console.pollKey();
      if (key.isEsc()) session.abortEnding();
      if (key.isSpace()) pause(session);
    }
  });

  for (;;) {
    const support::TransferResult r =
        support::readFile(inputHandle, chunkBuffer.data(), kChunkSize);
    bytesMoved = r.bytesMoved;
    inputError = r.error;
    bytesShown += 80;
    if (inputError == -1) break;
    if (inputError != 0) session.failureEnding(" Error reading the file:  " + fileName);

    progress_.write(s, p, bytesShown);
    showChunkLines(session,
                   std::string_view(reinterpret_cast<const char*>(chunkBuffer.data()), kChunkSize));

    const platform::KeyText key = session.console.pollKey();
    if (key.isEsc()) session.abortEnding();
    if (key.isSpace()) pause(session);
  }

  session.alertTone();
  std::memset(chunkBuffer.data() + bytesMoved, ' ', kChunkSize - bytesMoved);
  showChunkLines(session,
                 std::string_view(reinterpret_cast<const char*>(chunkBuffer.data()), bytesMoved));
  session.completionEnding();
}

void Scanner::showChunkLines(control::Session& session, std::string_view chunkText) {
  lineRoutine_.showChunkLines(session.screen(), session.console.platformData(), session.profile,
                              chunkText, chunkBuffer.data());
  if (outputWanted_ &&
      !output_.writeLine(lineRoutine_.textLine(), lineRoutine_.textLineContent())) {
    session.failureEnding(" Error writing to the file:  " + output_.outputName);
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
}

void Scanner::closeFiles() {
  if (inputOpen) {
    support::closeFile(inputHandle);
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
