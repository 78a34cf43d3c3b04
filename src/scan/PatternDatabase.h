// The patterns compiled for the search library: one database that a stream of
// the file runs through, reporting where matches end, and for each expression
// the databases that find where its matches start in the bytes kept, compiled
// the first time one of its ends is settled.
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
  bool reverses = false;  // it has a reversed expression, which finds a start quickly
};

// The databases that find one sought's starts.
struct StartFinders {
  // Its starts (backwards: of its reversed expression; anchored: of it anchored).
  hs_database* starts = nullptr;
  // For an expression: the same behind any one byte, for a look that begins after
  // the first byte searched and reads the byte before it too, which may decide
  // a boundary or an anchor at the start. Else null.
  hs_database* startsAfter = nullptr;
  // Its reversed expression as it stands, searched backwards over kept bytes:
  // where the leftmost match among them starts, so that a look for starts need
  // begin no earlier. Null where it has none.
  hs_database* leftmost = nullptr;
  // Where it has that: the expression anchored at the first byte, which gives
  // the ends of its matches from one start. Else null.
  hs_database* fromStart = nullptr;
  // And its reversed expression anchored at the first byte: searched backwards
  // from an end, the starts of the matches that end there. Else null.
  hs_database* toEnd = nullptr;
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
  // Sought i's start finders, each compiled the first time it is asked for (a
  // run rarely meets every expression, and each costs milliseconds to compile),
  // the database's scratch grown for them; a scratch cloned before must be grown
  // too. Not for one that counts every place, nor for two threads at once.
  // The quick ones (leftmost, fromStart, toEnd), which settle most ends; each
  // null where it does not compile.
  const StartFinders& quickFinders(std::size_t i) const;
  // And the rest, for the whole look: null, with why, when not even the slowest
  // way to find its starts compiles.
  const StartFinders* lookFinders(std::size_t i, std::string& why) const;
  // A scratch space big enough for the stream and every start finder compiled so
  // far, to clone.
  const hs_scratch* scratch() const { return scratch_; }
  // The longest match it reports, and the longest it waits for before it knows
  // the longest match from a start.
  std::size_t longestMatch() const { return longest_; }
  std::size_t longestWait() const { return wait_; }
  // How long the compile took, in nanoseconds.
  std::int64_t compileNanos() const { return compileNanos_; }

 private:
  PatternDatabase() = default;

  // What a sought's start finders compile from.
  struct Source {
    std::string expression;  // over bytes, as the library reads it
    unsigned flags = 0;
    bool context = false;  // an expression, which may read the byte before a start
    std::string reversed;  // the pattern's; empty where it has none
    std::string typed;     // the pattern as typed, to name it should none compile
  };
  void compileQuick(std::size_t i, StartFinders& into) const;
  bool compileLook(std::size_t i, StartFinders& into, std::string& why) const;

  std::vector<Sought> sought_;
  std::vector<Source> sources_;
  hs_database* stream_ = nullptr;
  // The start finders compiled so far; for each sought, how far (0 none, 1 the
  // quick ones, 2 all); why the look's did not compile.
  mutable std::vector<StartFinders> finders_;
  mutable std::vector<std::uint8_t> stage_;
  mutable std::vector<std::string> refused_;
  mutable hs_scratch* scratch_ = nullptr;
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
