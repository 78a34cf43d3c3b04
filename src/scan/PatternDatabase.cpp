// Compiling the patterns for the search library.
#include "scan/PatternDatabase.h"

#include <hs.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process/Clock.h"
#include "platform/process/FreedMemory.h"
#include "scan/LiteralMatcher.h"
#include "scan/SearchLibrary.h"

namespace glimra::scan {
namespace {

// The line that names a pattern the library refused, with its reason.
std::string refusal(const control::FindPattern& pattern, std::string_view reason) {
  // The library's own words name a flag of its interface.
  if (reason.starts_with("Pattern matches empty buffer")) reason = "it matches the empty string";
  const std::string what = pattern.kind == control::PatternKind::expression ? "--find-regex"
                           : pattern.kind == control::PatternKind::bytes    ? "--find-bytes"
                                                                            : "--find";
  if (!pattern.origin.empty()) {
    const std::string prefix = pattern.kind == control::PatternKind::expression ? "re:"
                               : pattern.kind == control::PatternKind::bytes    ? "hex:"
                                                                                : "";
    return "glimra: " + pattern.origin + ": invalid pattern '" + prefix + pattern.typed +
           "': " + std::string(reason);
  }
  return "glimra: invalid value '" + pattern.typed + "' for " + what + ": " + std::string(reason);
}

// What a database is compiled from, written out: the options that change how
// the patterns compile, then each pattern's kind and what it seeks (a text's
// bytes; the expression of any other, which its bytes, masks, lengths and its
// reversed expression all follow from), each with its length before it. Much
// smaller than a copy of the patterns, which also hold how they were typed.
std::string keyOf(const control::CommandOptions& options) {
  const auto sought = [](const control::FindPattern& p) -> const std::string& {
    return p.kind == control::PatternKind::text ? p.bytes : p.expression;
  };
  std::size_t size = 2;
  for (const control::FindPattern& p : options.patterns) size += 1 + 4 + sought(p).size();
  std::string key;
  key.reserve(size);
  key.push_back(static_cast<char>(options.ignoreCase));
  key.push_back(static_cast<char>(options.wide));
  for (const control::FindPattern& p : options.patterns) {
    const std::string& field = sought(p);
    const auto length = static_cast<std::uint32_t>(field.size());
    key.push_back(static_cast<char>(p.kind));
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    key.append(field);
  }
  return key;
}

struct Kept {
  std::string key;
  std::shared_ptr<const PatternDatabase> database;
};
// The database the check before the run compiled, for the run to take.
Kept& kept() {
  static Kept k;
  return k;
}

// One form of a pattern as the compile takes it.
struct Compiled {
  // Over bytes, as the library reads it: the pattern's own, or for a literal
  // one written from its bytes once they are all known.
  const std::string* expression = nullptr;
  std::string_view literal;  // its bytes, when it is one literal: the pattern's, or a wide form's
  unsigned flags = 0;
};

}  // namespace

PatternDatabase::~PatternDatabase() {
  searchLibrary().freeDatabase(stream_);
  for (hs_database* d : starts_) searchLibrary().freeDatabase(d);
  for (hs_database* d : startsAfter_) searchLibrary().freeDatabase(d);
  for (hs_database* d : leftmost_) searchLibrary().freeDatabase(d);
  for (hs_database* d : fromStart_) searchLibrary().freeDatabase(d);
  for (hs_database* d : toEnd_) searchLibrary().freeDatabase(d);
  searchLibrary().freeScratch(scratch_);
}

std::shared_ptr<const PatternDatabase> PatternDatabase::compile(
    const control::CommandOptions& options, std::string& problem) {
  const std::int64_t began = platform::monotonicNanos();
  std::string why;
  if (openSearchLibrary(why) == nullptr) {
    problem = "glimra: " + why;
    return nullptr;
  }
  std::shared_ptr<PatternDatabase> d(new PatternDatabase());
  const std::size_t forms = options.wide ? 3 : 1;
  std::vector<Compiled> compiled;
  compiled.reserve(forms * options.patterns.size());
  d->sought_.reserve(forms * options.patterns.size());
  // The wide forms' bytes and the literals written as expressions, where each
  // stays while the compile views it.
  std::deque<std::string> written;
  const unsigned caseless = options.ignoreCase ? HS_FLAG_CASELESS : 0;
  for (std::size_t i = 0; i < options.patterns.size(); ++i) {
    const control::FindPattern& p = options.patterns[i];
    Sought s;
    s.pattern = static_cast<std::uint32_t>(i);
    Compiled c;
    c.flags = HS_FLAG_DOTALL;
    if (p.kind == control::PatternKind::text) {
      c.flags |= caseless;
      s.everyPlace = true;
      for (const control::PatternForm form :
           {control::kAsGiven, control::kUtf16Le, control::kUtf16Be}) {
        if (form != control::kAsGiven && !options.wide) break;
        c.literal = form == control::kAsGiven
                        ? std::string_view(p.bytes)
                        : std::string_view(written.emplace_back(control::formBytes(p, form)));
        s.form = form;
        s.width = static_cast<std::uint32_t>(c.literal.size());
        d->sought_.push_back(s);
        compiled.push_back(c);
      }
      continue;
    }
    if (p.kind == control::PatternKind::bytes) {
      s.everyPlace = p.everyPlace();
      s.width = p.longest;
      s.wait = s.everyPlace ? 0 : s.width;
      if (!p.bytes.empty() &&
          std::all_of(p.masks.begin(), p.masks.end(), [](std::uint8_t m) { return m == 0xFF; })) {
        c.literal = p.bytes;
      } else {
        c.expression = &p.expression;
      }
    } else {
      c.expression = &p.expression;
      c.flags |= caseless;
      // The library reads an expression up to its first zero byte: one would cut it short.
      if (p.expression.find('\0') != std::string::npos) {
        problem = refusal(p, "a zero byte stands in it: write it \\x00");
        return nullptr;
      }
      hs_expr_info_t* info = nullptr;
      hs_compile_error_t* error = nullptr;
      if (searchLibrary().expressionInfo(p.expression.c_str(), c.flags, &info, &error) !=
          HS_SUCCESS) {
        problem = refusal(p, error != nullptr ? error->message : "not compiled");
        searchLibrary().freeCompileError(error);
        return nullptr;
      }
      // A match of no bytes (a word boundary alone, say) has nothing to light or list.
      if (info->min_width == 0) {
        std::free(info);
        problem = refusal(p, "it matches the empty string");
        return nullptr;
      }
      s.width = static_cast<std::uint32_t>(
          std::min<std::size_t>(info->max_width, control::kLongestMatch));
      s.cut = info->max_width > control::kLongestMatch;
      s.wait = s.width + 1;
      std::free(info);
    }
    d->sought_.push_back(s);
    compiled.push_back(std::move(c));
  }

  // Literals too are compiled as expressions, each byte written "\xNN": the
  // library's call for literals alone can fail its scans (an unknown error, the
  // matches after it lost) on some sets of long literals, and builds the same
  // database only some 10% faster.
  std::vector<const char*> expressions;
  std::vector<unsigned> flags, ids;
  expressions.reserve(compiled.size());
  flags.reserve(compiled.size());
  ids.reserve(compiled.size());
  for (std::size_t i = 0; i < compiled.size(); ++i) {
    Compiled& c = compiled[i];
    if (c.expression == nullptr)
      c.expression = &written.emplace_back(control::escapedBytes(c.literal));
    expressions.push_back(c.expression->c_str());
    flags.push_back(c.flags);
    ids.push_back(static_cast<unsigned>(i));
  }
  hs_compile_error_t* error = nullptr;
  const hs_error_t built = searchLibrary().compileMulti(
      expressions.data(), flags.data(), ids.data(), static_cast<unsigned>(expressions.size()),
      HS_MODE_STREAM, nullptr, &d->stream_, &error);
  if (built != HS_SUCCESS) {
    const int at = error != nullptr ? error->expression : -1;
    const std::string reason = error != nullptr ? error->message : "not compiled";
    searchLibrary().freeCompileError(error);
    problem =
        at >= 0 && static_cast<std::size_t>(at) < d->sought_.size()
            ? refusal(options.patterns[d->sought_[static_cast<std::size_t>(at)].pattern], reason)
            : "glimra: the patterns cannot be compiled: " + reason;
    return nullptr;
  }
  if (searchLibrary().allocScratch(d->stream_, &d->scratch_) != HS_SUCCESS) {
    problem = "glimra: the patterns cannot be compiled: no memory for the search";
    return nullptr;
  }
  d->starts_.assign(d->sought_.size(), nullptr);
  d->startsAfter_.assign(d->sought_.size(), nullptr);
  d->leftmost_.assign(d->sought_.size(), nullptr);
  d->fromStart_.assign(d->sought_.size(), nullptr);
  d->toEnd_.assign(d->sought_.size(), nullptr);
  for (std::size_t i = 0; i < d->sought_.size(); ++i) {
    Sought& s = d->sought_[i];
    d->longest_ = std::max<std::size_t>(d->longest_, s.width);
    d->wait_ = std::max<std::size_t>(d->wait_, s.wait);
    if (s.everyPlace) continue;
    const Compiled& c = compiled[i];
    hs_error_t started =
        searchLibrary().compile(c.expression->c_str(), c.flags | HS_FLAG_SOM_LEFTMOST,
                                HS_MODE_BLOCK, nullptr, &d->starts_[i], &error);
    const std::string& reversed = options.patterns[s.pattern].reversed;
    // Else backwards where it reverses, or else tried at each place.
    for (const bool backwards : {true, false}) {
      if (started == HS_SUCCESS) break;
      if (backwards && reversed.empty()) continue;
      searchLibrary().freeCompileError(error);
      error = nullptr;
      s.backwards = backwards;
      s.anchored = !backwards;
      const std::string& e = backwards ? reversed : *c.expression;
      started = searchLibrary().compile(("^(?:" + e + ")").c_str(), c.flags, HS_MODE_BLOCK, nullptr,
                                        &d->starts_[i], &error);
    }
    if (started != HS_SUCCESS ||
        searchLibrary().allocScratch(d->starts_[i], &d->scratch_) != HS_SUCCESS) {
      problem =
          refusal(options.patterns[s.pattern], error != nullptr ? error->message : "no memory");
      searchLibrary().freeCompileError(error);
      return nullptr;
    }
    // An expression's start may hang on the byte before it (a word boundary): a
    // look that begins after the first byte searched reads that byte too, through
    // the expression behind any one byte, so that it reads as in the file. The
    // library takes no start anchor behind a byte: such an expression's looks
    // read from their first byte. Byte patterns hold no boundary.
    if (options.patterns[s.pattern].kind == control::PatternKind::expression) {
      const std::string after = (s.anchored ? "^(?s:.)(?:" : "(?s:.)(?:") + *c.expression + ")";
      const unsigned flags = s.anchored ? c.flags : c.flags | HS_FLAG_SOM_LEFTMOST;
      if (searchLibrary().compile(after.c_str(), flags, HS_MODE_BLOCK, nullptr, &d->startsAfter_[i],
                                  &error) != HS_SUCCESS ||
          searchLibrary().allocScratch(d->startsAfter_[i], &d->scratch_) != HS_SUCCESS) {
        searchLibrary().freeCompileError(error);
        error = nullptr;
        searchLibrary().freeDatabase(d->startsAfter_[i]);
        d->startsAfter_[i] = nullptr;
      }
    }
    // Without these the looks for starts take longer, and find the same.
    const auto extra = [&](const std::string& e, hs_database*& into) {
      if (searchLibrary().compile(e.c_str(), c.flags, HS_MODE_BLOCK, nullptr, &into, &error) !=
              HS_SUCCESS ||
          searchLibrary().allocScratch(into, &d->scratch_) != HS_SUCCESS) {
        searchLibrary().freeCompileError(error);
        error = nullptr;
        searchLibrary().freeDatabase(into);
        into = nullptr;
      }
    };
    if (!reversed.empty()) extra(reversed, d->leftmost_[i]);
    if (d->leftmost_[i] != nullptr) {
      extra("^(?:" + *c.expression + ")", d->fromStart_[i]);
      if (s.cut) extra("^(?:" + reversed + ")", d->toEnd_[i]);
    }
  }
  d->compileNanos_ = platform::monotonicNanos() - began;
  return d;
}

bool needsPatternDatabase(const control::CommandOptions& options) {
  if (options.patterns.empty()) return false;
  if (options.wide || options.patterns.size() > LiteralMatcher::mostPatterns()) return true;
  return std::any_of(options.patterns.begin(), options.patterns.end(),
                     [](const control::FindPattern& p) {
                       return p.kind == control::PatternKind::expression || p.bytes.empty() ||
                              p.bytes.size() > control::kLongestPattern;
                     });
}

namespace {

// Compiled, and kept under its key (written once the compile is done, so that
// the compile does not hold it too); the memory the compile took and freed given
// back, so that the scan does not keep it.
std::shared_ptr<const PatternDatabase> compileAndKeep(const control::CommandOptions& options,
                                                      std::string& problem) {
  kept() = {};
  std::shared_ptr<const PatternDatabase> database = PatternDatabase::compile(options, problem);
  if (database) kept() = {keyOf(options), database};
  platform::returnFreedMemory();
  return database;
}

}  // namespace

std::string checkPatterns(const control::CommandOptions& options) {
  if (!needsPatternDatabase(options)) return {};
  std::string problem;
  compileAndKeep(options, problem);
  return problem;
}

std::shared_ptr<const PatternDatabase> patternDatabase(const control::CommandOptions& options,
                                                       std::string& problem) {
  if (kept().database && kept().key == keyOf(options)) return kept().database;
  return compileAndKeep(options, problem);
}

}  // namespace glimra::scan
