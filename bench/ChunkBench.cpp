// Micro-benchmarks of the per-chunk path, each against a bare 80-byte read of
// a page-cached file in the same run; prints ns per chunk and the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Program.h"
#include "Words.h"
#include "control/DisplayProfile.h"
#include "control/FindPatterns.h"
#include "platform/files/FileSystem.h"
#include "platform/terminal/Console.h"
#include "scan/HyperscanEngine.h"
#include "scan/LineRoutine.h"
#include "scan/LiteralMatcher.h"
#include "scan/MatchEngines.h"
#include "scan/PatternDatabase.h"
#include "scan/ProgressLine.h"
#include "support/ReferenceFilter.h"
#include "support/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using glimra::platform::Console;
using glimra::platform::TextScreen;

constexpr std::size_t kChunk = 80;
constexpr std::size_t kFileBytes = 16u << 20;  // small enough to stay in the page cache

// The file every benchmark reads: GLIMRA_BENCH_FILE, or this program's own
// bytes repeated to 16 MiB in a temporary directory (a mixed binary).
struct BenchFile {
  fs::path directory;
  std::string name;  // upper case, as the program's command line gives it
  std::string bytes;
  bool owned = false;

  BenchFile() {
    if (const char* given = std::getenv("GLIMRA_BENCH_FILE")) {
      const fs::path path = fs::absolute(given);
      directory = path.parent_path();
      name = path.filename().string();
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
      if (bytes.size() > kFileBytes) bytes.resize(kFileBytes);
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "glimra-chunkbench-XXXXXX").string();
    directory = ::mkdtemp(pattern.data());
    owned = true;
    name = "CHUNKS.BIN";
    std::ifstream self("/proc/self/exe", std::ios::binary);
    const std::string image(std::istreambuf_iterator<char>(self), {});
    while (bytes.size() < kFileBytes) bytes += image;
    bytes.resize(kFileBytes);
    std::ofstream(directory / name, std::ios::binary) << bytes;
  }
  ~BenchFile() {
    if (!owned) return;
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }
  std::string path() const { return (directory / name).string(); }
  std::size_t chunks() const { return bytes.size() / kChunk; }
  const std::uint8_t* chunk(std::size_t i) const {
    return reinterpret_cast<const std::uint8_t*>(bytes.data()) + (i % chunks()) * kChunk;
  }
};

BenchFile& benchFile() {
  static BenchFile file;
  return file;
}

int openCached() {
  const int fd = ::open(benchFile().path().c_str(), O_RDONLY);
  if (fd < 0) std::perror("open");
  unsigned char buffer[1 << 16];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// The floor: one read() of 80 bytes, sequential, wrapping at the end.
void BM_Read(benchmark::State& state) {
  const int fd = openCached();
  unsigned char buffer[kChunk];
  for (auto _ : state) {
    const ssize_t n = ::read(fd, buffer, kChunk);
    if (n < static_cast<ssize_t>(kChunk)) ::lseek(fd, 0, SEEK_SET);
    benchmark::DoNotOptimize(buffer);
  }
  ::close(fd);
}
BENCHMARK(BM_Read);

void BM_Pread(benchmark::State& state) {
  const int fd = openCached();
  const auto limit = static_cast<off_t>(benchFile().chunks() * kChunk);
  unsigned char buffer[kChunk];
  off_t offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::pread(fd, buffer, kChunk, offset));
    offset += kChunk;
    if (offset >= limit) offset = 0;
    benchmark::DoNotOptimize(buffer);
  }
  ::close(fd);
}
BENCHMARK(BM_Pread);

// The screen and profile as the scan has them once its frame is drawn.
struct FramedScreen {
  TextScreen screen{25};
  glimra::platform::PlatformData data =
      glimra::platform::platformDataFor(glimra::platform::Adapter::colour);
  glimra::control::DisplayProfile profile = glimra::control::detectProfile(data);
  FramedScreen() {
    screen.setColours(profile.textFg, profile.textBg);
    screen.setTextRegion(glimra::control::DisplayProfile::kRegionTop, profile.regionBottom());
    screen.putLine("");
  }
};

void BM_LineRoutine(benchmark::State& state) {
  FramedScreen s;
  glimra::scan::LineRoutine line;
  glimra::scan::TextLine text;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint8_t* chunk = benchFile().chunk(i++);
    line.filter(chunk, text);
    glimra::scan::showChunkLines(s.screen, s.data, s.profile, chunk, text);
    benchmark::DoNotOptimize(text.nonBlanks);
  }
  benchmark::DoNotOptimize(s.screen.cell(23, 1));
}
BENCHMARK(BM_LineRoutine);

// The text line alone, as a /W scan makes it for every chunk.
void BM_TextLine(benchmark::State& state) {
  glimra::scan::LineRoutine line;
  glimra::scan::TextLine text;
  // Chunks the read has just put in the cache, as in the scan; no division on the way.
  const std::uint8_t* const first = benchFile().chunk(0);
  std::size_t offset = 0;
  for (auto _ : state) {
    line.filter(first + offset, text);
    offset = offset == 255 * kChunk ? 0 : offset + kChunk;
    benchmark::DoNotOptimize(text.nonBlanks);
  }
}
BENCHMARK(BM_TextLine);

// The same text line a code at a time, through a table: the yardstick the line
// routine's vectors are measured against (the tests' plain statement of the
// readable codes).
void BM_TextLineScalar(benchmark::State& state) {
  std::array<std::uint8_t, 256> classes;
  for (int code = 0; code < 256; ++code) {
    classes[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(
        glimra::testing::readableOrBlank(static_cast<std::uint8_t>(code)));
  }
  std::uint8_t cells[kChunk + 4] = {'!', '!'};
  cells[kChunk + 2] = cells[kChunk + 3] = '!';
  glimra::scan::TextLine text;
  const std::uint8_t* const first = benchFile().chunk(0);
  std::size_t offset = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kChunk; ++i) cells[i + 2] = classes[first[offset + i]];
    int nonBlanks = 0;
    for (std::size_t i = 2; i < kChunk + 2; ++i) {
      const bool alone =
          cells[i - 2] == ' ' && cells[i - 1] == ' ' && cells[i + 1] == ' ' && cells[i + 2] == ' ';
      text.characters[i - 2] = alone ? ' ' : cells[i];
      nonBlanks += text.characters[i - 2] != ' ';
    }
    cells[0] = text.characters[kChunk - 2];
    cells[1] = text.characters[kChunk - 1];
    text.nonBlanks = nonBlanks;
    offset = offset == 255 * kChunk ? 0 : offset + kChunk;
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_TextLineScalar);

void BM_ProgressLine(benchmark::State& state) {
  FramedScreen s;
  glimra::scan::ProgressLine progress;
  progress.setUp(std::string("MIXED.BIN") + '\0', 1073741824);
  std::uint64_t shown = 0;
  for (auto _ : state) {
    shown += 80;
    progress.write(s.screen, s.profile, shown);
  }
  benchmark::DoNotOptimize(s.screen.cell(24, 30));
}
BENCHMARK(BM_ProgressLine);

// A view that shows nothing, so that pollKey takes the path a real run takes:
// the countdown, the clock about once a millisecond, and the refresh.
class NoView final : public glimra::platform::ScreenView {
 public:
  void present(const TextScreen&, glimra::platform::Presenting) override {}
  void tone(int, int) override {}
  int finish(const TextScreen&) override { return 0; }
};

// A console with no key source that looks at it on every poll and is never due
// to present, as the tests' console is; or one paced as a run in a terminal.
std::unique_ptr<Console> benchConsole(bool lookEveryPoll) {
  glimra::platform::PollTiming timing;
  if (lookEveryPoll) {
    timing = {
        .pollStride = 1, .lookInterval = 0, .frameInterval = glimra::platform::PollTiming::kNever};
  }
  return std::make_unique<Console>(
      std::make_unique<NoView>(), glimra::platform::noKeys(),
      glimra::platform::platformDataFor(glimra::platform::Adapter::colour), timing);
}

// The poll as the scan makes it after every chunk: a refresh when one is due.
void pollLoop(benchmark::State& state, Console& console) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(console.pollKey());
    if (console.presentDue()) console.present();
  }
}

void BM_PollKeyHeadless(benchmark::State& state) { pollLoop(state, *benchConsole(true)); }
BENCHMARK(BM_PollKeyHeadless);

void BM_PollKeyNoKeySource(benchmark::State& state) { pollLoop(state, *benchConsole(false)); }
BENCHMARK(BM_PollKeyNoKeySource);

// The search of the chunks the read has just put in the cache, as the scan
// makes it for every chunk with patterns given: through the engine's interface,
// the engine the scan would choose; patterns that the file does not hold, so
// that the figure is the search's own.
void findIn(benchmark::State& state, const std::vector<std::string>& texts) {
  glimra::control::CommandOptions options;
  for (const std::string& text : texts) {
    options.patterns.push_back(*glimra::control::textPattern(text));
  }
  const std::unique_ptr<glimra::scan::MatchEngine> engine =
      glimra::scan::makeMatchEngine(options, 0);
  glimra::scan::MatchEngine& matcher = *engine;
  const std::uint8_t* const first = benchFile().chunk(0);
  std::size_t offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(matcher.feed(first + offset));
    offset = offset == 255 * kChunk ? 0 : offset + kChunk;
  }
}
void BM_Find8(benchmark::State& state) { findIn(state, {"pa55w0rd"}); }
BENCHMARK(BM_Find8);
void BM_Find8Twice(benchmark::State& state) { findIn(state, {"pa55w0rd", "Secret_K"}); }
BENCHMARK(BM_Find8Twice);
// Eight patterns of one length.
void BM_FindEight(benchmark::State& state) {
  findIn(state, {"pa55w0rd", "Secret_K", "qZx7!kWv", "_Jm3@oPq", "Vf9#rTy2", "uN4$eGh8", "Yb6%iLc1",
                 "Kd5^wSz0"});
}
BENCHMARK(BM_FindEight);
void BM_Find64(benchmark::State& state) {
  findIn(state, {"-----BEGIN GLIMRA PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEF"});
}
BENCHMARK(BM_Find64);

// The search library's engine (or the one makeMatchEngine chooses) over the
// same chunks, fed one chunk at a time or eight: literals, made-up words by the
// thousand, expressions, wide text.
glimra::control::CommandOptions patternOptions(int kind, bool wide) {
  glimra::control::CommandOptions options;
  options.wide = wide;
  const auto words = [&](std::size_t n) {
    for (const std::string& w : glimra::bench::madeUpWords(n)) {
      options.patterns.push_back(*glimra::control::textPattern(w));
    }
  };
  switch (kind) {
    case 1: options.patterns.push_back(*glimra::control::textPattern("pa55w0rd")); break;
    case 2: words(2); break;
    case 3: words(3); break;
    case 8: words(8); break;
    case 10: words(10); break;
    case 1000: words(1000); break;
    case 100000: words(100000); break;
    default:
      for (const char* e :
           {"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}", "https?://[A-Za-z0-9./?=&%_-]+",
            "(?:\\d{1,3}\\.){3}\\d{1,3}", "[A-Za-z_][A-Za-z0-9_]{2,}=[^\\s\\x00]{1,64}"}) {
        options.patterns.push_back(*glimra::control::expressionPattern(e));
      }
  }
  return options;
}
// range(0): the patterns; range(1): chunks a call (0: the engine makeMatchEngine
// chooses); range(2): --wide.
void BM_Engine(benchmark::State& state) {
  const auto options = patternOptions(static_cast<int>(state.range(0)), state.range(2) != 0);
  std::unique_ptr<glimra::scan::MatchEngine> engine;
  if (state.range(1) == 0) {
    engine = glimra::scan::makeMatchEngine(options, 0);
  } else {
    std::string problem;
    auto database = glimra::scan::PatternDatabase::compile(options, problem);
    if (!database) {
      state.SkipWithError(problem.c_str());
      return;
    }
    state.counters["compile_ms"] = static_cast<double>(database->compileNanos()) / 1e6;
    engine = std::make_unique<glimra::scan::HyperscanEngine>(
        database, 0, static_cast<std::size_t>(state.range(1)));
  }
  const std::uint8_t* const first = benchFile().chunk(0);
  std::size_t offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine->feed(first + offset));
    offset = offset == 255 * kChunk ? 0 : offset + kChunk;
  }
}
BENCHMARK(BM_Engine)
    ->ArgNames({"patterns", "batch", "wide"})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 8, 0})
    ->Args({2, 0, 0})
    ->Args({2, 8, 0})
    ->Args({3, 0, 0})
    ->Args({3, 8, 0})
    ->Args({8, 0, 0})
    ->Args({8, 1, 0})
    ->Args({8, 8, 0})
    ->Args({1000, 1, 0})
    ->Args({1000, 8, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 8, 0})
    ->Args({4, 1, 0})
    ->Args({4, 8, 0})
    ->Args({10, 1, 1})
    ->Args({10, 8, 1});

// The literal matcher in each of its vectors: range(0) the patterns (made-up
// words, as BM_Engine has them), range(1) 0 for the 16-byte vectors any
// processor has, 1 for the widest this one has.
void BM_Literal(benchmark::State& state) {
  using glimra::scan::LiteralMatcher;
  const auto options = patternOptions(static_cast<int>(state.range(0)), false);
  const LiteralMatcher::Vectors vectors =
      state.range(1) == 0 ? LiteralMatcher::Vectors::portable : LiteralMatcher::fastest();
  LiteralMatcher matcher(options.patterns, false, 0, vectors);
  const std::uint8_t* const first = benchFile().chunk(0);
  std::size_t offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(matcher.feed(first + offset));
    offset = offset == 255 * kChunk ? 0 : offset + kChunk;
  }
}
BENCHMARK(BM_Literal)->ArgNames({"patterns", "widest"})->ArgsProduct({{1, 2, 3, 8}, {0, 1}});

// The whole program on the file; one iteration is a whole run, and the figure
// is per chunk. The test console takes the slow poll every chunk; the other
// polls as a run in a terminal does, with a view that draws nothing. Neither has
// a key source.
void wholeRun(benchmark::State& state, bool output, bool testConsole) {
  const BenchFile& file = benchFile();
  const fs::path previous = fs::current_path();
  fs::current_path(file.directory);
  std::vector<std::string_view> arguments = {file.name};
  if (output) arguments.push_back("/W");
  ::close(openCached());
  for (auto _ : state) {
    auto console = benchConsole(testConsole);
    glimra::platform::FileSystem files;
    benchmark::DoNotOptimize(glimra::testing::runArguments(arguments, *console, files));
  }
  fs::current_path(previous);
  const double chunks = static_cast<double>(file.bytes.size() / kChunk + 1);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * chunks));
  state.counters["chunks"] = chunks;
}

void BM_WholeLoop(benchmark::State& state) { wholeRun(state, false, false); }
BENCHMARK(BM_WholeLoop)->Unit(benchmark::kMillisecond);

void BM_WholeLoopWithOutput(benchmark::State& state) { wholeRun(state, true, false); }
BENCHMARK(BM_WholeLoopWithOutput)->Unit(benchmark::kMillisecond);

void BM_WholeLoopTestConsole(benchmark::State& state) { wholeRun(state, false, true); }
BENCHMARK(BM_WholeLoopTestConsole)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's ns per chunk for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
      if (run.error_occurred) continue;
      double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      if (const auto c = run.counters.find("chunks"); c != run.counters.end()) ns /= c->second;
      perChunk_[run.run_name.function_name] = ns;
    }
  }
  void print() const {
    const auto read = perChunk_.find("BM_Read");
    std::printf("\n%-24s %12s %10s\n", "per chunk", "ns", "x read");
    for (const auto& [name, ns] : perChunk_) {
      const double ratio = read != perChunk_.end() ? ns / read->second : 0;
      std::printf("%-24s %12.1f %10.3f\n", name.c_str(), ns, ratio);
    }
  }

 private:
  std::map<std::string, double> perChunk_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchFile();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print();
  benchmark::Shutdown();
  return 0;
}
