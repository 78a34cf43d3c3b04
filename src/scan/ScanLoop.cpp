// The scan loop.
#include "scan/ScanLoop.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "control/ByteCount.h"
#include "control/MessageBar.h"
#include "platform/files/FileSystem.h"
#include "platform/terminal/TerminalGlyphs.h"
#include "scan/MatchEngines.h"
#include "scan/NumberText.h"
#include "scan/OffsetPrompt.h"

namespace glimra::scan {
namespace {

using control::Outcome;

constexpr std::string_view kScanRight = "[SPACE]=Pause [ESC]=Quit ";

}  // namespace

Outcome Scanner::setUp() {
  if (const Outcome shown = showName(); !shown.goesOn()) return shown;
  if (const Outcome named = nameOutput(); !named.goesOn()) return named;
  if (const Outcome opened = openInput(); !opened.goesOn()) return opened;
  setUpScan();
  if (session_.options.skip > 0) {
    if (const Outcome skipped = skipTo(session_.options.skip); !skipped.goesOn()) return skipped;
  }
  reader_.endAfter(scanEnd_ - bytesShown_);
  // With a block read ahead, an engine that makes each match ready with its own
  // chunk is fed the chunks the block holds before they are shown.
  ahead_ = engine_ && reader_.readsBlocks() ? engine_->chunksAhead() : 1;
  searchAfresh();
  return createOutput();
}

Outcome Scanner::showName() {
  platform::TextScreen& s = screen_.draw();
  const control::DisplayProfile& p = session_.profile;
  control::Text& name = input_.plain;
  name = session_.options.fileName;
  if (name.size() > control::kLongestName) {
    if (name.size() > control::kShownWhole) {
      name = "... " + name.substr(name.size() - control::kShownTail);
    }
    // The name alone, without the bar's blanks and hint: the ending's bar follows.
    const control::OnBar on(s, p, p.statusRow());
    s.putText(" ");
    s.putText("GLIMRAing:  ");
    s.putText(name);
    return Outcome::failure(control::Reason::nameTooLong, control::Subject::input);
  }
  control::drawBar(s, p, p.statusRow(), {" GLIMRAing:  ", name}, kScanRight);  // at most 40 + 25
  s.setColours(p.textFg, p.textBg);
  s.setTextRegion(control::DisplayProfile::kRegionTop, p.regionBottom());
  s.putLine("");
  return Outcome::goOn();
}

Outcome Scanner::nameOutput() {
  outputWanted_ = session_.options.outputWanted;
  const std::string& outputPath = session_.options.outputPath;
  if (outputWanted_ && !outputPath.empty()) {
    output_.nameGiven(outputPath);
  } else if (outputWanted_) {
    output_.name(input_.plain);
    if (output_.name().plain == input_.plain) {
      return Outcome::failure(control::Reason::outputIsInput, control::Subject::input);
    }
  }
  return Outcome::goOn();
}

Outcome Scanner::openInput() {
  const bool standardInput = session_.options.standardInput;
  const platform::LengthResult probe = standardInput ? session_.files.probeStandardInput()
                                                     : session_.files.probeLength(input_.plain);
  if (probe.error != 0) {
    return Outcome::failure(control::Reason::sizeUnknown, control::Subject::input, probe.error);
  }
  fileSize_ = probe.length;
  bytesShown_ = 0;

  input_.handOver();
  if (outputWanted_) output_.handOver();

  const support::HandleResult opened =
      standardInput ? support::openStandardInput(session_.files)
                    : support::openFile(session_.files, input_.forSystem, support::kReadOnly,
                                        support::kCompatibilityMode);
  inputHandle_ = opened.handle;
  inputOpen_ = opened.error == 0;
  if (opened.error != 0) {
    return Outcome::failure(control::Reason::unableToOpen, control::Subject::input, opened.error);
  }
  return Outcome::goOn();
}

void Scanner::setUpScan() {
  // Every mode, the list mode too, reads one chunk a call unless a read size is
  // given: nothing is read before it is wanted, so a pipe or device keeps what
  // the scan did not take.
  reader_.setUp(inputHandle_, session_.options.readSize);
  pace_ = Pace(session_.options.pace);
  // The offset the scan ends at: the skip and the length, the whole file at most.
  const std::uint64_t skip = session_.options.skip;
  scanEnd_ = session_.options.length > control::kWholeFile - skip ? control::kWholeFile
                                                                  : skip + session_.options.length;
  // Matches are told by their offsets in the file, wherever the scan starts.
  engine_ = makeMatchEngine(session_.options, skip);
  screen_.setUp(input_.forSystem, fileSize_, outputWanted_, historyChunks(), skip);
  startedAt_ = platform::monotonicNanos();
  setUpList();
}

Outcome Scanner::createOutput() {
  // Only once the input is open, looked at and at its first chunk is the output
  // made: the create tells whether the output would be the input, and a skip that
  // fails or is stopped leaves an existing output as it was.
  if (outputWanted_ && output_.create() != 0) {
    return Outcome::failure(control::Reason::unableToOpen, control::Subject::output,
                            output_.error());
  }
  return Outcome::goOn();
}

std::size_t Scanner::historyChunks() const {
  if (!engine_) return ChunkHistory::kLeastChunks;
  // A match's line is written once no earlier match can come: the history then
  // reaches back over the horizon to the context before the match, and holds
  // the rows around it.
  const control::ListOptions& list = session_.options.list;
  const std::uint64_t reach = engine_->horizon() + engine_->longestMatch() + 2ULL * list.context;
  return ChunkHistory::chunksFor(reach) + 2 * std::size_t{list.rows} + 1;
}

void Scanner::setUpList() {
  const control::CommandOptions& options = session_.options;
  const control::ListOptions& list = options.list;
  listMode_ = engine_ && list.on;
  listing_ = listMode_ || (engine_ && session_.console.printsAfterFinalScreen());
  if (!listing_) return;
  // With wide text a pattern matches in several forms: the lines say which.
  const PatternField pattern{.shown = options.patterns.size() > 1 || options.wide,
                             .forms = options.wide};
  MatchReach reach;
  reach.horizon = engine_->horizon();
  reach.firstOffset = options.skip;
  if (!listMode_) {
    list_.open();
    sink_.setUp(batchFormat(pattern), list_, reach);
  } else {
    reach.context = list.context;
    reach.rows = list.rows;
    reach.rowsWanted = list.rowsGiven;
    std::unique_ptr<MatchFormat> format = list.form == control::ListOptions::Form::json
                                              ? jsonFormat(options.wide, list.contextGiven)
                                              : listFormat(list.radix, pattern, list.contextGiven);
    if (list.rowsGiven) {
      const RowsLook look{.rows = list.rows,
                          .radix = list.radix,
                          .profile = session_.profile,
                          .data = session_.console.platformData(),
                          .glyphs = platform::plainGlyphs(),
                          .colours = session_.files.standardOutputIsTerminal()};
      format = rowsFormat(std::move(format), screen_.history(), look);
    }
    listOutput_.begin();
    sink_.setUp(std::move(format), listOutput_, reach);
  }
  nextReaderLook_ = options.skip + kReaderLook;
  listDue_ = listMode_ ? nextReaderLook_ : UINT64_MAX;
  workDue_ = listDue_;
}

[[gnu::noinline]] std::optional<Outcome> Scanner::doWorkDue() {
  if (listing_ && bytesShown_ >= listDue_ && !settleList()) return Outcome::abort();
  if (bytesShown_ >= holdDue_) {
    holdDue_ = UINT64_MAX;
    if (!look({}, nullptr)) return stopped();
  }
  workDue_ = std::min(listDue_, holdDue_);
  return std::nullopt;
}

bool Scanner::settleList() {
  const bool settled = sink_.settle(screen_.history(), bytesShown_);
  listDue_ = sink_.due();
  if (!listMode_) return true;
  // Where no match comes for a long while, the reader is looked for now and then,
  // so that a reader that left ends the scan.
  if (bytesShown_ >= nextReaderLook_) {
    nextReaderLook_ = bytesShown_ + kReaderLook;
    if (!listOutput_.readerThere()) return false;
  }
  listDue_ = std::min(listDue_, nextReaderLook_);
  return settled;
}

void Scanner::finishList() {
  if (!listing_) return;
  const ChunkHistory& history = screen_.history();
  ScanSummary summary;
  summary.matches = matchCount_;
  summary.bytes = bytesBefore_ + (history.endOffset() - history.offsetOf(0));
  summary.seconds = static_cast<double>(platform::monotonicNanos() - startedAt_) / 1e9;
  // A failed outlet keeps its own trouble, which the ending reports.
  (void)sink_.finish(history, summary);
}

Outcome Scanner::run() {
  Outcome outcome;
  // The screen is left up to date however the scan ends, by an exception too.
  try {
    outcome = scan();
    // Every match found is listed, however the scan ended.
    finishList();
  } catch (...) {
    screen_.flush();
    throw;
  }
  screen_.flush();
  return outcome;
}

Outcome Scanner::scan() {
  if (const Outcome set = setUp(); !set.goesOn()) return set;
  for (;;) {
    if (scanEnd_ - bytesShown_ < kChunkSize) [[unlikely]] {
      if (const Outcome last = readLast(); !last.goesOn()) return last;
      continue;  // gone elsewhere from the last chunk's stop
    }
    ChunkBytes& chunk = screen_.next();
    support::TransferResult read = reader_.read(chunk.data(), kChunkSize);
    if (read.error != 0) [[unlikely]] {
      if (read.error == support::kNothingYet) {
        const std::optional<support::TransferResult> rest =
            readWhenReady(chunk, read.bytesMoved, kChunkSize);
        if (!rest) return Outcome::abort();
        read = *rest;
      }
      if (read.error != 0) {
        if (const Outcome last = readFailure(read.bytesMoved, read.error); !last.goesOn()) {
          return last;
        }
        continue;
      }
    }
    bytesShown_ += kChunkSize;
    const TextLine& line = screen_.filter(chunk);
    screen_.show(bytesShown_);
    if (outputWanted_ && !output_.write(line)) [[unlikely]]
      return writeFailure();
    if (engine_ && (ahead_ == 1 ? engine_->feed(chunk.data()) : searchAhead(chunk))) [[unlikely]] {
      if (!stopAt(ahead_ == 1 ? engine_->found() : std::span<const Match>(due_))) return stopped();
    }
    if (bytesShown_ >= workDue_) [[unlikely]] {
      if (const std::optional<Outcome> ended = doWorkDue()) return *ended;
    }
    const platform::KeyText key = screen_.pollKey();
    if (!key.empty()) [[unlikely]] {
      if (!take(key)) return stopped();
    }
    if (pace_.on()) [[unlikely]]
      keepPace();
  }
}

void Scanner::searchAfresh() {
  fedTo_ = bytesShown_;
  held_.clear();
  heldEnd_ = UINT64_MAX;
}

bool Scanner::searchAhead(const ChunkBytes& chunk) {
  if (fedTo_ >= bytesShown_ && heldEnd_ > bytesShown_) [[likely]]
    return false;
  return searchOn(chunk);
}

[[gnu::noinline]] bool Scanner::searchOn(const ChunkBytes& chunk) {
  if (fedTo_ < bytesShown_) {
    // Every chunk fed before is shown: the chunk just shown and the whole chunks
    // after it in the block go in one call.
    const std::span<const std::uint8_t> held = reader_.chunkAndAhead();
    const std::size_t count = held.empty() ? 1 : std::min(ahead_, held.size() / kChunkSize);
    if (engine_->feedChunks(held.empty() ? chunk.data() : held.data(), count)) {
      // Matches still held (due with a batch that the chunks fed before did not
      // finish) and the new ones, in one order.
      const std::span<const Match> found = engine_->found();
      const auto older = static_cast<std::ptrdiff_t>(held_.size());
      held_.insert(held_.end(), found.begin(), found.end());
      std::inplace_merge(held_.begin(), held_.begin() + older, held_.end());
    }
    fedTo_ += count * kChunkSize;
  }
  // The matches due at the chunk just shown, in their order; the rest wait for
  // theirs.
  due_.clear();
  heldEnd_ = UINT64_MAX;
  std::erase_if(held_, [this](const Match& m) {
    const std::uint64_t due = engine_->dueAt(m);
    if (due <= bytesShown_) {
      due_.push_back(m);
      return true;
    }
    heldEnd_ = std::min(heldEnd_, due);
    return false;
  });
  return !due_.empty();
}

bool Scanner::take(platform::KeyText key) {
  KeyAction action = keyAction(key);
  // Before the first chunk, and while bytes are dropped on the way to an offset,
  // there are no rows to look at and no going elsewhere.
  if ((action == KeyAction::look || action == KeyAction::goTo) &&
      (screen_.history().count() == 0 || skipping_)) {
    action = KeyAction::none;
  }
  switch (action) {
    case KeyAction::stop: return false;
    case KeyAction::pause: pause(); break;
    case KeyAction::faster: pace_.faster(); break;
    case KeyAction::slower: pace_.slower(); break;
    case KeyAction::fullSpeed: pace_.fullSpeed(); break;
    case KeyAction::look: return look(key, nullptr);
    case KeyAction::goTo: {
      const std::optional<Outcome> went = goTo();
      return !went || went->goesOn();
    }
    case KeyAction::none: break;
  }
  return true;
}

bool Scanner::look(platform::KeyText key, const Match* lit) {
  LookBack::Scene scene;
  scene.heldAt = bytesShown_;
  scene.lit = lit;
  scene.canStep = !ended_;  // after the last chunk none is left to step on to
  scene.matches = recent_;
  scene.showBar = [this](platform::TextScreen& s, const Match& match) {
    stop_.showBar(s, match, session_.options.patterns[match.pattern]);
  };
  LookBack::End end = lookBack_.look(key, scene);
  while (end == LookBack::End::goTo) {
    const std::optional<Outcome> went = goTo();
    if (went) return went->goesOn();
    end = lookBack_.look({}, scene);  // cancelled: looking again
  }
  pace_.restart();
  if (end == LookBack::End::step) {
    // Held again once the next chunk is shown, and its matches stopped at.
    holdDue_ = bytesShown_ + kChunkSize;
    workDue_ = std::min(workDue_, holdDue_);
  }
  return end != LookBack::End::stop;
}

[[gnu::noinline]] void Scanner::keepPace() {
  const std::int64_t moment = pace_.shown(platform::monotonicNanos());
  if (moment == 0) return;
  // Only a key that acts cuts the wait short, so that it acts at once, with the
  // keys typed before it taken on the way, one a chunk. A key the scan ignores
  // waits for its own chunk: no stream of keys runs the scan faster than its pace.
  std::size_t looked = 0;
  while (screen_.waitForKeyUntil(moment, looked)) {
    const platform::KeyQueue& ahead = screen_.keysAhead();
    for (; looked < ahead.size(); ++looked) {
      if (keyAction(ahead.at(looked)) != KeyAction::none) return;
    }
  }
}

bool Scanner::waitForData() {
  // A list mode's reader that leaves while the input has nothing yet ends the scan.
  const int watched = listMode_ ? listOutput_.descriptor() : -1;
  while (!screen_.waitForKeyOrData(inputHandle_, watched)) {
    if (!take(screen_.pollKey())) return false;
  }
  if (listMode_ && !listOutput_.readerThere()) return false;
  pace_.restart();
  return true;
}

[[gnu::noinline]] std::optional<support::TransferResult> Scanner::readWhenReady(
    ChunkBytes& chunk, std::uint16_t moved, std::uint16_t want) {
  for (;;) {
    if (!waitForData()) return std::nullopt;
    const support::TransferResult r =
        reader_.read(chunk.data() + moved, static_cast<std::uint16_t>(want - moved));
    if (r.error > 0) return r;
    moved = static_cast<std::uint16_t>(moved + r.bytesMoved);
    if (r.error != support::kNothingYet) return support::transferResult({moved, 0}, want);
  }
}

Outcome Scanner::skipTo(std::uint64_t offset) {
  const support::ErrorValue sought = reader_.skip(offset);
  if (sought == 0 || sought != ESPIPE) bytesShown_ = offset;
  if (sought == 0) return Outcome::goOn();
  if (sought != ESPIPE) {
    return Outcome::failure(control::Reason::errorReading, control::Subject::input, sought);
  }
  return dropTo(offset);
}

Outcome Scanner::dropTo(std::uint64_t offset) {
  skipping_ = true;
  const Outcome dropped = dropBytes(offset);
  skipping_ = false;
  return dropped;
}

Outcome Scanner::dropBytes(std::uint64_t offset) {
  // Read in large pieces: a skip of gigabytes costs what reading them costs.
  std::array<std::uint8_t, 32768> dropped;
  while (bytesShown_ < offset) {
    const auto want =
        static_cast<std::uint16_t>(std::min<std::uint64_t>(offset - bytesShown_, dropped.size()));
    const support::TransferResult r = reader_.read(dropped.data(), want);
    // A pause shows how far the skip has come.
    bytesShown_ += r.bytesMoved;
    if (r.error == support::kShortTransfer)
      break;  // the input ended first: the first read finds its end
    if (r.error == support::kNothingYet) {
      if (!waitForData()) return Outcome::abort();
    } else if (r.error != 0) {
      return Outcome::failure(control::Reason::errorReading, control::Subject::input, r.error);
    }
    // The keys act during a long skip as during the scan: a pause, a stop.
    const platform::KeyText key = screen_.pollKey();
    if (!key.empty() && !take(key)) return Outcome::abort();
  }
  bytesShown_ = offset;
  return Outcome::goOn();
}

std::optional<Outcome> Scanner::goTo() {
  constexpr std::string_view kNotAnOffset = "Not an offset (4096, 0x1F000, 64K, 2MB)";
  constexpr std::string_view kOnlyForward = "A pipe goes only forward.";
  constexpr std::string_view kCannotSeek = "The input cannot go there.";
  OffsetPrompt prompt(screen_, session_.profile);
  std::string typed;
  std::string_view problem;
  for (;;) {
    const std::optional<std::string> answer = prompt.ask(typed, problem);
    if (!answer) {
      showScanBar();
      return std::nullopt;
    }
    typed = *answer;
    const std::optional<std::uint64_t> offset = control::byteCountOf(typed);
    if (!offset) {
      problem = kNotAnOffset;
      continue;
    }
    // No further than the scan may read: the length given ends it there.
    const std::uint64_t target = std::min(*offset, scanEnd_);
    const support::ErrorValue sought = reader_.seekTo(target);
    if (sought != 0 && sought != ESPIPE) {
      problem = kCannotSeek;
      continue;
    }
    if (sought == ESPIPE && target < bytesShown_) {
      problem = kOnlyForward;
      continue;
    }
    showScanBar();
    if (sought == 0) {
      bytesShown_ = target;
    } else if (const Outcome dropped = dropTo(target); !dropped.goesOn()) {
      ending_ = dropped;
      return dropped;
    }
    // A list whose reader left ends the scan, as it does between chunks.
    const bool listed = startAgain();
    showScanBar();
    if (!listed) ending_ = Outcome::abort();
    return ending_ ? *ending_ : Outcome::goOn();
  }
}

bool Scanner::startAgain() {
  // As a scan that started here with a skip: the left context, the history and
  // the search begin afresh; the records and the list go on, the list's lines
  // of the bytes left behind written first, while the history holds them.
  const ChunkHistory& history = screen_.history();
  // The matches the search still holds in the bytes left behind are counted and
  // listed; what was scanned up to here is counted and listed once, whichever way
  // the scan goes.
  for (std::size_t k = stopping_ + 1; k < stops_.size(); ++k) keep(stops_[k]);
  if (engine_ && !ended_ && engine_->feedLast(screen_.next().data(), 0)) {
    for (const Match& match : engine_->found()) keep(match);
  }
  scanned_.push_back({history.offsetOf(0), history.endOffset()});
  bytesBefore_ += history.endOffset() - history.offsetOf(0);
  const bool listed = !listing_ || sink_.flush(history);
  sink_.restart();
  if (listing_) listDue_ = listMode_ ? std::min(sink_.due(), nextReaderLook_) : sink_.due();
  holdDue_ = UINT64_MAX;
  workDue_ = listDue_;
  screen_.restart(bytesShown_);
  recent_.clear();
  reader_.endAfter(scanEnd_ - bytesShown_);
  if (engine_) engine_ = makeMatchEngine(session_.options, bytesShown_);
  searchAfresh();
  ended_ = false;
  restarted_ = true;
  pace_.restart();
  return listed;
}

Outcome Scanner::stopped() const { return ending_ ? *ending_ : Outcome::abort(); }

[[gnu::noinline]] Outcome Scanner::readLast() {
  const auto want = static_cast<std::uint16_t>(scanEnd_ - bytesShown_);
  support::TransferResult read;
  if (want > 0) {
    ChunkBytes& chunk = screen_.next();
    read = reader_.read(chunk.data(), want);
    if (read.error == support::kNothingYet) {
      const std::optional<support::TransferResult> rest =
          readWhenReady(chunk, read.bytesMoved, want);
      if (!rest) return Outcome::abort();
      read = *rest;
    }
    if (read.error > 0) return readFailure(0, read.error);
  }
  // The length ends the file here, whatever follows.
  return readFailure(read.bytesMoved, support::kShortTransfer);
}

Outcome Scanner::readFailure(std::uint16_t bytesMoved, support::ErrorValue error) {
  if (error != support::kShortTransfer) {
    return Outcome::failure(control::Reason::errorReading, control::Subject::input, error);
  }
  // The end of the file: the last chunk, its missing positions blanks.
  session_.alertTone();
  ended_ = true;
  ChunkBytes& last = screen_.next();
  // Only the bytes of the file are searched, not the blanks that pad them.
  bool found = engine_ && engine_->feedLast(last.data(), bytesMoved);
  std::span<const Match> matches = found ? engine_->found() : std::span<const Match>();
  if (!held_.empty()) {
    // Fed ahead: the matches still held come with the last chunk's, as the last
    // feed would have made them ready together.
    due_.clear();
    std::merge(held_.begin(), held_.end(), matches.begin(), matches.end(),
               std::back_inserter(due_));
    held_.clear();
    matches = due_;
    found = true;
  }
  std::memset(last.data() + bytesMoved, ' ', kChunkSize - bytesMoved);
  const TextLine& line = screen_.showLast(bytesMoved);
  if (outputWanted_ && !output_.write(line)) return writeFailure();
  if (found && !stopAt(matches)) return stopped();
  // A go-to from the last chunk's stop scans on from there.
  return found && restarted_ ? Outcome::goOn() : Outcome::completion();
}

Outcome Scanner::writeFailure() const {
  const support::ErrorValue error = output_.error();
  return Outcome::failure(control::Reason::errorWriting, control::Subject::output,
                          error > 0 ? error : platform::kShortWriteError);
}

void Scanner::pause() {
  platform::TextScreen& s = screen_.draw();
  const control::DisplayProfile& p = session_.profile;
  {
    // The key is waited for at the end of the bar.
    const control::OnBar on(s, p, p.statusRow());
    // Where the rows stand: the offset of the newest chunk shown, where it fits.
    const ChunkHistory& history = screen_.history();
    const std::string row =
        history.count() > 0 ? groupedNumber(history.offsetOf(history.count() - 1)) : std::string();
    constexpr std::string_view kRowAt = "paused by user; last row at ";
    const std::size_t length = 1 + input_.shown().size() + kRowAt.size() + row.size() + 1;
    if (!row.empty() && length + control::kAnyKey.size() <= platform::TextScreen::kColumns) {
      control::showMessageBar(s, {" ", input_.shown(), kRowAt, row, "."}, control::kAnyKey);
    } else {
      control::showMessageBar(s, {" ", input_.shown(), "paused by user."},
                              control::kAnyKey);  // at most 44 + 16
    }
    screen_.waitForKey();
  }
  showScanBar();
  pace_.restart();
}

void Scanner::showScanBar() {
  platform::TextScreen& s = screen_.draw();
  const control::DisplayProfile& p = session_.profile;
  const std::string_view line = screen_.progressLine(bytesShown_);
  // A long name and a large file: when the progress line and the key hint do not
  // fit together, the line stands alone and the scan goes on.
  const bool hintFits = line.size() + kScanRight.size() <= platform::TextScreen::kColumns;
  control::drawBar(s, p, p.statusRow(), {line}, hintFits ? kScanRight : std::string_view{});
}

bool Scanner::stopAt(std::span<const Match> found) {
  // A copy: a go-to from a stop starts a new search, and the matches after that
  // stop, found already, are still counted and listed.
  stops_.assign(found.begin(), found.end());
  // The list mode has no rows to look back on, where the matches would be lit.
  if (!listMode_) remember(found);
  restarted_ = false;
  bool goesOn = true;
  for (stopping_ = 0; stopping_ < stops_.size(); ++stopping_) {
    keep(stops_[stopping_]);
    // Where no key can come, the scan runs on past every match.
    if (screen_.keysCanCome() && !stopAt(stops_[stopping_])) {
      goesOn = false;
      break;
    }
    if (restarted_) break;  // gone elsewhere from the stop
  }
  stops_.clear();
  pace_.restart();
  return goesOn;
}

void Scanner::remember(std::span<const Match> found) {
  const ChunkHistory& history = screen_.history();
  if (recent_.size() >= kRecentMatches) {
    // The matches before the rows kept are dropped but the latest of them, which
    // tells that there was one.
    const auto gone =
        std::lower_bound(recent_.begin(), recent_.end(), Match{.offset = history.oldestOffset()});
    if (gone - recent_.begin() > 1) recent_.erase(recent_.begin(), gone - 1);
    if (recent_.size() >= kRecentMatches)
      recent_.erase(recent_.begin(), recent_.begin() + kRecentMatches / 2);
  }
  // An engine may report a match late: each goes where it belongs in Match order.
  for (const Match& match : found) {
    recent_.insert(std::upper_bound(recent_.begin(), recent_.end(), match), match);
  }
}

void Scanner::keep(const Match& match) {
  // Bytes scanned again after a go-to back: their matches are stopped at, not
  // counted or listed again. A match that a go-to cut (begun before the scan left,
  // ended after) or that lies in bytes a go-to forward skipped is new.
  if (!scanned_.empty() && std::any_of(scanned_.begin(), scanned_.end(), [&](const Stretch& s) {
        return match.offset >= s.from && match.offset + match.length <= s.to;
      }))
    return;
  ++matchCount_;
  // The list orders the matches it holds; the lines due go out once the whole
  // feed is in.
  if (listing_) {
    sink_.add({&match, 1});
    listDue_ = std::min(listDue_, sink_.due());
    workDue_ = std::min(workDue_, listDue_);
  }
}

bool Scanner::stopAt(const Match& match) {
  platform::TextScreen& s = screen_.draw();
  const ChunkHistory& history = screen_.history();
  const control::FindPattern& pattern = session_.options.patterns[match.pattern];
  stop_.show(s, match, pattern, history.offsetOf(history.count() - 1));
  // A stop waited on ends a step's hold: its key says whether the scan goes on.
  holdDue_ = UINT64_MAX;
  bool goesOn = true;
  for (;;) {
    const platform::KeyText key = screen_.waitForKey();
    if (keyAction(key) != KeyAction::goTo) {
      goesOn = LookBack::moves(key) ? look(key, &match) : keyAction(key) != KeyAction::stop;
      break;
    }
    const std::optional<Outcome> went = goTo();
    if (went) {
      goesOn = went->goesOn();
      break;
    }
    stop_.showBar(screen_.draw(), match, pattern);  // cancelled: the stop again
  }
  if (restarted_) {
    // Elsewhere now: the rows of the stop are gone with its lights.
    stop_.leave(s);
    return goesOn;
  }
  stop_.putBack(s);
  return goesOn;
}

OutputTroubles Scanner::closeFiles() {
  if (inputOpen_) {
    // Nothing was written through it: a failure to close it loses nothing.
    (void)support::closeFile(session_.files, inputHandle_);
    inputOpen_ = false;
  }
  const support::ErrorValue closed = output_.close();
  return {closed, output_.cutBackError()};
}

control::Note Scanner::endingNote(const Outcome& outcome) const {
  // A scan stopped before the output was made wrote nothing.
  if (!outputWanted_ || !output_.created()) return {};
  if (outcome.how == Outcome::How::completion) return {" Wrote file: ", output_.name().shown()};
  if (outcome.how == Outcome::How::abort) return {" Wrote partial file:  ", output_.name().shown()};
  return {};
}

control::Names Scanner::names() const {
  // Before the scan took the name, the ending shows it as start-up read it.
  const control::NameForms input = input_.plain.empty()
                                       ? control::NameForms::of(session_.options.fileName)
                                       : control::NameForms::of(input_);
  return {input, control::NameForms::of(output_.name())};
}

}  // namespace glimra::scan
