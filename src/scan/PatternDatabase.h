// The patterns compiled for the search library: one database that a stream of
// the file runs through, reporting where matches end, and for each expression a
// database that finds where its matches start in the bytes kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/CommandLine.h"
#include "control/FindPatterns.h"

struct hs_database;
struct hs_scratch;

namespace glimra::scan {

// What is sought: one form of one pattern.
struct Sought {
  std::uint32_t pattern = 0;
  std::uint8_t form = 0;
  bool everyPlace = false;  // every match is width bytes long, overlaps count
  std::uint32_t width = 0;  // every place: the match's length; else the longest match it can make
  bool cut = false;         // its matches may be longer than the longest a match is reported
  // How far past a start the stream must be before the match from it is settled:
  // the longest match, and for an expression a byte more, which may decide a
  // boundary at its end. Every place: 0.
  std::uint32_t wait = 0;
  // Its starts are found backwards from each end, by the reversed expression
  // anchored there (the library cannot find the starts of some long gaps).
  bool backwards = false;
  // Its starts are found by trying each place with the expression anchored there
  // (the library cannot find the starts of some bounded repeats).
  bool anchored = false;
};

class PatternDatabase {
 public:
  ~PatternDatabase();
  PatternDatabase(const PatternDatabase&) = delete;
  PatternDatabase& operator=(const PatternDatabase&) = delete;

  // The patterns compiled, or null and why: the line for standard error, which
  // names the pattern the library refused and gives its reason.
  static std::shared_ptr<const PatternDatabase> compile(const control::CommandOptions& options,
                                                        std::string& problem);

  const std::vector<Sought>& sought() const { return sought_; }
  const hs_database* stream() const { return stream_; }
  // The start-finding database of sought i (backwards: of its reversed
  // expression; anchored: of it anchored); null for one that counts every place.
  const hs_database* starts(std::size_t i) const { return starts_[i]; }
  // For an expression: the same behind any one byte, for a look that begins after
  // the first byte searched and reads the byte before it too, which may decide
  // a boundary or an anchor at the start. Else null.
  const hs_database* startsAfter(std::size_t i) const { return startsAfter_[i]; }
  // Sought i's reversed expression as it stands, searched backwards over kept
  // bytes: where the leftmost match among them starts, so that a look for
  // starts need begin no earlier. Null where it has none.
  const hs_database* leftmost(std::size_t i) const { return leftmost_[i]; }
  // Where it has that: sought i's expression anchored at the first byte, which
  // gives the ends of its matches from one start. Else null.
  const hs_database* fromStart(std::size_t i) const { return fromStart_[i]; }
  // And its reversed expression anchored at the first byte: searched backwards
  // from an end, the starts of the matches that end there. Else null.
  const hs_database* toEnd(std::size_t i) const { return toEnd_[i]; }
  // A scratch space big enough for every database, to clone.
  const hs_scratch* scratch() const { return scratch_; }
  // The longest match it reports, and the longest it waits for before it knows
  // the longest match from a start.
  std::size_t longestMatch() const { return longest_; }
  std::size_t longestWait() const { return wait_; }
  // How long the compile took, in nanoseconds.
  std::int64_t compileNanos() const { return compileNanos_; }

 private:
  PatternDatabase() = default;

  std::vector<Sought> sought_;
  hs_database* stream_ = nullptr;
  std::vector<hs_database*> starts_;
  std::vector<hs_database*> startsAfter_;
  std::vector<hs_database*> leftmost_;
  std::vector<hs_database*> fromStart_;
  std::vector<hs_database*> toEnd_;
  hs_scratch* scratch_ = nullptr;
  std::size_t longest_ = 0;
  std::size_t wait_ = 0;
  std::int64_t compileNanos_ = 0;
};

// Whether the patterns need the search library: the literal matcher finds a
// few short text and byte patterns of one length more cheaply.
bool needsPatternDatabase(const control::CommandOptions& options);

// The patterns compiled once before the run and kept for it: the problem line
// when they cannot be; empty when they were, or need no compile.
std::string checkPatterns(const control::CommandOptions& options);

// The database compiled for these options, from the check when it compiled the
// same patterns; else compiled now. Null only when they cannot be compiled.
std::shared_ptr<const PatternDatabase> patternDatabase(const control::CommandOptions& options,
                                                       std::string& problem);

}  // namespace glimra::scan
