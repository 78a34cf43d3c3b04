// The scan loop: the file read in 80-byte chunks, each filtered, shown and
// written, with the progress line, the pause and the stop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "control/Endings.h"
#include "control/Outcome.h"
#include "control/Session.h"
#include "scan/ChunkReader.h"
#include "scan/ListOutput.h"
#include "scan/LookBack.h"
#include "scan/MatchEngine.h"
#include "scan/MatchList.h"
#include "scan/MatchSink.h"
#include "scan/MatchStop.h"
#include "scan/OutputFile.h"
#include "scan/Pace.h"
#include "scan/ScanKeys.h"
#include "scan/ScanScreen.h"
#include "support/FileHandles.h"

namespace glimra::scan {

// What went wrong with the output file beside the outcome: the system's error
// codes of a close and of a cut back after a failed write that failed, or 0.
struct OutputTroubles {
  int closeError = 0;
  int cutBackError = 0;
};

// The scan of one file, from its set-up to the outcome that ends it. Chunk by
// chunk it reads, filters, shows, writes and polls a key; it owns the input,
// the output file and the scan's forms of the file name from the set-up on. It
// draws and waits only through its screen.
class Scanner {
 public:
  explicit Scanner(control::Session& session)
      : session_(session),
        reader_(session.files),
        list_(session.files),
        listOutput_(session.files),
        output_(session.files),
        screen_(session.console, session.profile) {}

  // The scan loop: gives the completion, abort, failure or trapped outcome that
  // ends it, with its screen up to date.
  control::Outcome run();

  // Closes whichever of the input and output files are open; what went wrong
  // with the output.
  OutputTroubles closeFiles();

  // The note the ending of outcome writes on the note row; empty for none.
  control::Note endingNote(const control::Outcome& outcome) const;

  // The names of the input and the output file, in the forms they have now.
  control::Names names() const;

  // How many matches of the patterns were found so far, and the list of them
  // printed after the final screen (empty when it is not printed).
  std::uint64_t matchCount() const { return matchCount_; }
  MatchList& matchList() { return list_; }
  // The list mode's lines on standard output, and whether they went out whole.
  const ListOutput& listOutput() const { return listOutput_; }

 private:
  // The set-up in its order: the name on the status row, the output's name, the
  // input looked at and opened, the scan's parts, the skip, the output made.
  control::Outcome setUp();
  control::Outcome showName();
  control::Outcome nameOutput();
  control::Outcome openInput();
  void setUpScan();
  control::Outcome createOutput();
  // The sink for a list of the matches, when there is one: the list mode's on
  // standard output, or the one printed after the final screen.
  void setUpList();
  // How many chunks the history keeps: enough for the lines of the list and the
  // lights of a stop, however late the search reports a match.
  std::size_t historyChunks() const;
  control::Outcome scan();
  // The scan reached the bytes at which the list has lines to write, or its next
  // look at standard output's reader: false when the list mode's output failed.
  bool settleList();
  // Every match held goes to the list, with the summary.
  void finishList();
  // A key taken after a chunk, or in a wait for data: false when it stops the
  // scan; otherwise it pauses the scan, changes its pace or is ignored.
  bool take(platform::KeyText key);
  void pause();
  // Looks back from the newest chunk, acting on key first; lit, when given, is
  // the match of the stop it looks from. False when a key stopped the scan.
  bool look(platform::KeyText key, const Match* lit);
  // The prompt for an offset, and the scan started again there: nothing when it
  // was cancelled, the outcome that ends the scan when the way there failed or
  // was stopped, or goOn.
  std::optional<control::Outcome> goTo();
  // The scan as if it had started at bytesShown_ with a skip; false when the
  // list's lines of what was left could not be written.
  bool startAgain();
  // Reads and drops the input's bytes up to offset (an input that ends first
  // leaves the scan at its end), taking keys between the pieces.
  control::Outcome dropTo(std::uint64_t offset);
  control::Outcome dropBytes(std::uint64_t offset);
  // The outcome of a scan stopped by a key, or the ending a go-to met.
  control::Outcome stopped() const;
  // The work due at bytesShown_ (workDue_): the list's lines and the look for its
  // reader, then a step's hold. The outcome that ends the scan, or nothing.
  std::optional<control::Outcome> doWorkDue();
  // The status row as the scan keeps it: its progress line and key hint.
  void showScanBar();
  // The matches found, for N to go back to: those in the rows kept.
  void remember(std::span<const Match> found);
  // A match found: counted, and kept for the list, unless a stretch scanned
  // before a go-to holds it whole.
  void keep(const Match& match);
  // The matches the search made ready after the chunk just shown, kept; where a
  // key can come, the scan stops at each in turn. False when a key stopped the
  // scan there.
  bool stopAt(std::span<const Match> found);
  // With chunks fed ahead: the matches that end in the chunk just shown, in due_;
  // true when there are any. Feeds the engine on when the chunks fed are all shown.
  bool searchAhead(const ChunkBytes& chunk);
  bool searchOn(const ChunkBytes& chunk);
  // The search starts at bytesShown_, nothing fed or held.
  void searchAfresh();
  // One stop: the match lit and named on the status row until a key, with a look
  // back from there when the key moves through the rows; then the screen as it
  // was. False when a key stopped the scan.
  bool stopAt(const Match& match);
  // Waits for the moment the pace gives the next chunk, or a key.
  void keepPace();
  // A pipe or device that had nothing yet: waits for data or a key, and reads the
  // rest of the want bytes from moved on. Nothing when a key stopped the scan
  // meanwhile.
  std::optional<support::TransferResult> readWhenReady(ChunkBytes& chunk, std::uint16_t moved,
                                                       std::uint16_t want);
  // Waits for data on the input or a key, taking the keys; false when one stopped the scan.
  bool waitForData();
  // Moves the input on by offset bytes before the first chunk: one seek, or on a
  // pipe or device that cannot seek the bytes read and dropped. An input that
  // ends first is scanned as an empty one.
  control::Outcome skipTo(std::uint64_t offset);
  // Fewer bytes than a chunk left to read: the last chunk holds them.
  control::Outcome readLast();
  // The output's write failed: its failure text and the system's reason.
  control::Outcome writeFailure() const;
  // A read that did not move the whole chunk: the end of the file or a failure;
  // these two give goOn when a go-to from the last chunk's stop started the scan
  // again elsewhere.
  control::Outcome readFailure(std::uint16_t bytesMoved, support::ErrorValue error);

  control::Session& session_;
  control::FileName input_;  // from the set-up on
  support::Handle inputHandle_ = 0;
  bool inputOpen_ = false;
  bool outputWanted_ = false;
  std::uint64_t fileSize_ = 0;
  std::uint64_t bytesShown_ = 0;                 // the file offset of the end of the latest chunk
  std::uint64_t scanEnd_ = control::kWholeFile;  // the offset past the last byte it may read
  ChunkReader reader_;
  Pace pace_;
  std::unique_ptr<MatchEngine> engine_;  // null when there is nothing to find
  // The chunks one feed of the engine takes: more than 1 when it is fed ahead of
  // the chunks shown; then the end of the bytes fed, the matches they made ready
  // that end in chunks not shown yet (in their order) and the least of those ends,
  // and the matches due at the chunk just shown.
  std::size_t ahead_ = 1;
  std::uint64_t fedTo_ = 0;
  std::vector<Match> held_;
  std::uint64_t heldEnd_ = UINT64_MAX;
  std::vector<Match> due_;
  // The bytes scanned between two looks at whether standard output's reader is
  // still there, in the list mode: a millisecond's scan or two.
  static constexpr std::uint64_t kReaderLook = 16384 * kChunkSize;
  bool listing_ = false;                // the matches go to the sink
  bool listMode_ = false;               // ... and from there to standard output
  std::uint64_t listDue_ = UINT64_MAX;  // bytesShown_ at which settleList has work
  std::uint64_t nextReaderLook_ = 0;
  std::int64_t startedAt_ = 0;
  std::uint64_t matchCount_ = 0;
  MatchSink sink_;
  MatchList list_;
  ListOutput listOutput_;
  OutputFile output_;
  ScanScreen screen_;
  LookBack lookBack_{screen_, session_.profile};
  MatchStop stop_{session_.profile};
  // bytesShown_ at which a look stepped on holds the scan again: its next chunk.
  std::uint64_t holdDue_ = UINT64_MAX;
  // bytesShown_ at which the loop has work besides the chunk: the sooner of the
  // list's and the hold's, so that a chunk tests one offset for both.
  std::uint64_t workDue_ = UINT64_MAX;
  // The matches in the rows kept, in Match order, at most kRecentMatches.
  static constexpr std::size_t kRecentMatches = 65536;
  std::vector<Match> recent_;
  std::vector<Match> stops_;       // the matches of the feed being stopped at
  std::size_t stopping_ = 0;       // the one stopped at now
  std::uint64_t bytesBefore_ = 0;  // scanned before the latest go-to
  bool skipping_ = false;          // bytes are dropped on the way to an offset
  bool restarted_ = false;         // a go-to started the scan again since the chunk's stop began
  // The stretches scanned before each go-to, [from, to): a match wholly in one
  // was found, counted and listed there.
  struct Stretch {
    std::uint64_t from;
    std::uint64_t to;
  };
  std::vector<Stretch> scanned_;
  std::optional<control::Outcome> ending_;  // the ending a go-to met
  bool ended_ = false;                      // the last chunk is read
};

}  // namespace glimra::scan
