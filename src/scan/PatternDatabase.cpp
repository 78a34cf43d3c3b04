// Compiling the patterns for the search library.
#include "scan/PatternDatabase.h"

#include <hs.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/process/Clock.h"
#include "scan/SearchLibrary.h"

namespace glimra::scan {
namespace {

constexpr std::size_t kMostLiteralPatterns = 2;

std::string escaped(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string e;
  e.reserve(4 * bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    e += "\\x";
    e.push_back(kDigits[b >> 4]);
    e.push_back(kDigits[b & 15]);
  }
  return e;
}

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

// What a database is compiled from: the patterns and the options that change how
// they compile.
struct Key {
  bool ignoreCase = false, wide = false;
  std::vector<control::FindPattern> patterns;
  bool operator==(const Key&) const = default;
};

Key keyOf(const control::CommandOptions& options) {
  return {options.ignoreCase, options.wide, options.patterns};
}

struct Kept {
  Key key;
  std::shared_ptr<const PatternDatabase> database;
};
// The database the check before the run compiled, for the run to take.
Kept& kept() {
  static Kept k;
  return k;
}

}  // namespace

PatternDatabase::~PatternDatabase() {
  searchLibrary().freeDatabase(stream_);
  for (hs_database* d : starts_) searchLibrary().freeDatabase(d);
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
  const unsigned caseless = options.ignoreCase ? HS_FLAG_CASELESS : 0;
  for (std::size_t i = 0; i < options.patterns.size(); ++i) {
    const control::FindPattern& p = options.patterns[i];
    Sought s;
    s.pattern = static_cast<std::uint32_t>(i);
    s.flags = HS_FLAG_DOTALL;
    if (p.kind == control::PatternKind::text) {
      s.flags |= caseless;
      s.everyPlace = true;
      for (const control::PatternForm form :
           {control::kAsGiven, control::kUtf16Le, control::kUtf16Be}) {
        if (form != control::kAsGiven && !options.wide) break;
        const std::string bytes = control::formBytes(p, form);
        s.form = form;
        s.width = static_cast<std::uint32_t>(bytes.size());
        s.expression = escaped(bytes);
        s.literal = bytes;
        d->sought_.push_back(s);
      }
      continue;
    }
    s.expression = p.expression;
    if (p.kind == control::PatternKind::bytes) {
      s.everyPlace = p.everyPlace();
      s.width = p.longest;
      if (!p.bytes.empty() &&
          std::all_of(p.masks.begin(), p.masks.end(), [](std::uint8_t m) { return m == 0xFF; })) {
        s.literal = p.bytes;
      }
    } else {
      s.flags |= caseless;
      hs_expr_info_t* info = nullptr;
      hs_compile_error_t* error = nullptr;
      if (searchLibrary().expressionInfo(s.expression.c_str(), s.flags, &info, &error) !=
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
      std::free(info);
    }
    d->sought_.push_back(s);
  }

  std::vector<const char*> expressions;
  std::vector<unsigned> flags, ids;
  for (std::size_t i = 0; i < d->sought_.size(); ++i) {
    expressions.push_back(d->sought_[i].expression.c_str());
    flags.push_back(d->sought_[i].flags);
    ids.push_back(static_cast<unsigned>(i));
  }
  hs_compile_error_t* error = nullptr;
  // Literals alone compile many times faster as such.
  const bool literals = std::all_of(d->sought_.begin(), d->sought_.end(),
                                    [](const Sought& s) { return !s.literal.empty(); });
  std::vector<std::size_t> lengths;
  if (literals) {
    for (std::size_t i = 0; i < d->sought_.size(); ++i) {
      expressions[i] = d->sought_[i].literal.data();
      lengths.push_back(d->sought_[i].literal.size());
      flags[i] &= HS_FLAG_CASELESS;
    }
  }
  const hs_error_t compiled =
      literals ? searchLibrary().compileLiteralMulti(expressions.data(), flags.data(), ids.data(),
                                                     lengths.data(),
                                                     static_cast<unsigned>(expressions.size()),
                                                     HS_MODE_STREAM, nullptr, &d->stream_, &error)
               : searchLibrary().compileMulti(expressions.data(), flags.data(), ids.data(),
                                              static_cast<unsigned>(expressions.size()),
                                              HS_MODE_STREAM, nullptr, &d->stream_, &error);
  if (compiled != HS_SUCCESS) {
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
  for (std::size_t i = 0; i < d->sought_.size(); ++i) {
    Sought& s = d->sought_[i];
    d->longest_ = std::max<std::size_t>(d->longest_, s.width);
    d->wait_ = std::max<std::size_t>(d->wait_, s.everyPlace ? 0 : s.width);
    if (s.everyPlace) continue;
    hs_error_t compiled =
        searchLibrary().compile(s.expression.c_str(), s.flags | HS_FLAG_SOM_LEFTMOST, HS_MODE_BLOCK,
                                nullptr, &d->starts_[i], &error);
    const std::string& reversed = options.patterns[s.pattern].reversed;
    if (compiled != HS_SUCCESS) {
      searchLibrary().freeCompileError(error);
      error = nullptr;
      s.backwards = !reversed.empty();
      s.anchored = !s.backwards;
      const std::string& e = s.backwards ? reversed : s.expression;
      compiled = searchLibrary().compile(("^(?:" + e + ")").c_str(), s.flags, HS_MODE_BLOCK,
                                         nullptr, &d->starts_[i], &error);
    }
    if (compiled != HS_SUCCESS ||
        searchLibrary().allocScratch(d->starts_[i], &d->scratch_) != HS_SUCCESS) {
      problem =
          refusal(options.patterns[s.pattern], error != nullptr ? error->message : "no memory");
      searchLibrary().freeCompileError(error);
      return nullptr;
    }
  }
  d->compileNanos_ = platform::monotonicNanos() - began;
  return d;
}

bool needsPatternDatabase(const control::CommandOptions& options) {
  if (options.patterns.empty()) return false;
  if (options.wide || options.patterns.size() > kMostLiteralPatterns) return true;
  return std::any_of(options.patterns.begin(), options.patterns.end(),
                     [](const control::FindPattern& p) {
                       return p.kind == control::PatternKind::expression || p.bytes.empty() ||
                              p.bytes.size() > control::kLongestPattern;
                     });
}

std::string checkPatterns(const control::CommandOptions& options) {
  if (!needsPatternDatabase(options)) return {};
  std::string problem;
  std::shared_ptr<const PatternDatabase> database = PatternDatabase::compile(options, problem);
  if (database) kept() = {keyOf(options), std::move(database)};
  return problem;
}

std::shared_ptr<const PatternDatabase> patternDatabase(const control::CommandOptions& options,
                                                       std::string& problem) {
  Key key = keyOf(options);
  if (kept().database && kept().key == key) return kept().database;
  std::shared_ptr<const PatternDatabase> database = PatternDatabase::compile(options, problem);
  if (database) kept() = {std::move(key), database};
  return database;
}

}  // namespace glimra::scan
