// glimra on slow terminals: a pseudo-terminal of 80x25 whose other side takes the
// output at a chosen rate, either directly or behind a relay buffer of a chosen size
// (what sshd and TCP hold on a remote link), against the same scan on a terminal
// that takes everything at once. The far end plays the terminal: it answers the
// status and cursor requests once they have reached it, and types Esc at a chosen
// moment. Each scan runs twice: the file by its name, and on standard input ("-").
//
//   usage: glimra_slow_terminal [options] GLIMRA [GLIMRA...]
//     --file=NAME       the file scanned to its end (default a 64 MiB file made in
//                       the working directory, from the system's binaries)
//     --rates=4,16,128  KiB/s the terminal takes
//     --relay=BYTES     the relay buffer (default 2 MiB)
//     --esc-at=SECONDS  when Esc is typed in the runs that stop (default 3)
//     --rounds=N        rounds of every run, reported as medians (default 3)
//     --bare=LOOP       the bare read loop (glimra_bare_loop), timed on the file in
//                       every round: the scan on the fast terminal against it
//   Each GLIMRA is a build of the program, timed side by side with the others.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/PseudoTerminal.h"
#include "support/Spawn.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// How the far end takes the output.
struct Link {
  double rate = 0;        // bytes a second that reach the screen; 0: at once
  std::size_t relay = 0;  // bytes the relay holds between the terminal and the screen; 0: none
};

struct RunResult {
  double scanSeconds = 0;     // from the start until the program closed its input
  double screenSeconds = 0;   // until its ending's bar was on the screen
  double bytesPerSecond = 0;  // taken from the terminal while it scanned
  double escToScreen = -1;    // from Esc until the ending's bar was on the screen
  bool ok = false;
};

// Finds text in a stream that arrives in pieces.
class Watch {
 public:
  explicit Watch(std::string text) : text_(std::move(text)) {}
  // How many times the text ends within bytes.
  int feed(const char* bytes, std::size_t length) {
    int found = 0;
    for (std::size_t i = 0; i < length; ++i) {
      tail_.push_back(bytes[i]);
      if (tail_.size() > text_.size()) tail_.erase(0, 1);
      if (tail_ == text_) ++found;
    }
    return found;
  }

 private:
  std::string text_;
  std::string tail_;
};

// The input's descriptor in the process, from /proc: its name's link.
std::optional<std::string> inputLink(pid_t pid, const fs::path& file) {
  std::error_code error;
  const fs::path target = fs::canonical(file, error);
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code linkError;
    if (fs::read_symlink(entry.path(), linkError) == target && !linkError) {
      return entry.path().string();
    }
  }
  return std::nullopt;
}

// How far the process has read its standard input, from /proc; -1 once it is closed.
long long standardInputRead(pid_t pid) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/0");
  std::string field;
  long long position = -1;
  while (info >> field) {
    if (field == "pos:" && info >> position) break;
  }
  return position;
}

// One run of glimra on arguments; Esc at escAt seconds when escAt > 0. fromInput:
// the file is standard input, and the argument "-".
RunResult runOnce(const std::string& glimra, const std::string& argument, const fs::path& file,
                  const Link& link, double escAt, bool fromInput) {
  RunResult result;
  glimra::testing::PseudoTerminal pty;
  if (!pty.opened()) return result;
  const int master = pty.master();
  const std::string& other = pty.otherName();
  const std::string inputName = file.string();
  const std::uintmax_t size = fromInput && fs::is_regular_file(file) ? fs::file_size(file) : 0;
  const auto start = Clock::now();
  const pid_t pid = glimra::testing::spawn({glimra, fromInput ? "-" : argument},
                                           {"TERM=xterm-256color", "LC_ALL=C.UTF-8"}, [&] {
                                             ::setsid();
                                             const int fd = ::open(other.c_str(), O_RDWR);
                                             for (int target = 0; target <= 2; ++target)
                                               ::dup2(fd, target);
                                             if (fd > 2) ::close(fd);
                                             if (fromInput) {
                                               const int in = ::open(inputName.c_str(), O_RDONLY);
                                               if (in < 0 || ::dup2(in, 0) != 0) ::_exit(126);
                                               ::close(in);
                                             }
                                           });
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  Watch request("\x1b[5n");
  Watch cursorRequest("\x1b[6n");
  Watch ending("any key]");
  std::deque<char> relay;  // taken from the terminal, not yet on the screen
  double budget = 0;       // bytes the screen may take now
  auto lastTick = Clock::now();
  std::uint64_t taken = 0;
  std::optional<std::string> input;
  bool scanning = true;
  bool escSent = false;
  double escTime = 0;
  bool endingShown = false;
  bool fastNow = false;  // the ending is on the screen: take the rest at once
  int status = 0;
  bool exited = false;
  const double limit = 600;

  // Bytes that reach the screen: answers to requests, the ending seen.
  const auto show = [&](const char* bytes, std::size_t length) {
    const int requests = request.feed(bytes, length);
    for (int i = 0; i < requests; ++i) {
      [[maybe_unused]] const ssize_t n = ::write(master, "\x1b[0n", 4);
    }
    for (int i = cursorRequest.feed(bytes, length); i > 0; --i) {
      [[maybe_unused]] const ssize_t n = ::write(master, "\x1b[1;1R", 6);
    }
    if (!endingShown && ending.feed(bytes, length) > 0 && (escAt <= 0 || escSent)) {
      endingShown = true;
      result.screenSeconds = secondsSince(start);
      if (escSent) result.escToScreen = result.screenSeconds - escTime;
      [[maybe_unused]] const ssize_t n = ::write(master, "x", 1);
      fastNow = true;
    }
  };

  while (!exited && secondsSince(start) < limit) {
    const auto now = Clock::now();
    const double dt = std::chrono::duration<double>(now - lastTick).count();
    lastTick = now;
    const bool unlimited = link.rate <= 0 || fastNow;
    budget = unlimited ? 1e12 : std::min(budget + link.rate * dt, std::max(4096.0, link.rate / 20));

    // Take from the terminal: as the screen takes it, or into the relay while it has room.
    char buffer[65536];
    for (;;) {
      std::size_t want = sizeof buffer;
      if (link.relay > 0 && !unlimited) {
        want = std::min(want, link.relay - std::min(link.relay, relay.size()));
      } else if (!unlimited) {
        want = std::min<std::size_t>(want, static_cast<std::size_t>(budget));
      }
      if (want == 0) break;
      const ssize_t n = ::read(master, buffer, want);
      if (n <= 0) break;
      taken += static_cast<std::uint64_t>(n);
      if (link.relay > 0 && !unlimited) {
        relay.insert(relay.end(), buffer, buffer + n);
      } else {
        if (!unlimited) budget -= static_cast<double>(n);
        show(buffer, static_cast<std::size_t>(n));
      }
    }
    // The relay gives the screen what the link carries.
    if (!relay.empty()) {
      const std::size_t out =
          unlimited ? relay.size() : std::min(relay.size(), static_cast<std::size_t>(budget));
      std::string piece(relay.begin(), relay.begin() + static_cast<std::ptrdiff_t>(out));
      relay.erase(relay.begin(), relay.begin() + static_cast<std::ptrdiff_t>(out));
      if (!unlimited) budget -= static_cast<double>(out);
      show(piece.data(), piece.size());
    }

    if (!input) input = inputLink(pid, file);
    bool read = input && ::access(input->c_str(), F_OK) != 0;
    if (fromInput && size > 0) {
      const long long at = standardInputRead(pid);
      read = at < 0 || at >= static_cast<long long>(size);
    }
    if (scanning && input && read) {
      scanning = false;
      result.scanSeconds = secondsSince(start);
      result.bytesPerSecond = static_cast<double>(taken) / result.scanSeconds;
    }
    if (escAt > 0 && !escSent && input && secondsSince(start) >= escAt) {
      [[maybe_unused]] const ssize_t n = ::write(master, "\x1b", 1);
      escSent = true;
      escTime = secondsSince(start);
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) exited = true;
    ::usleep(1000);
  }
  if (!exited) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  pty.closeMaster();
  result.ok = exited && WIFEXITED(status) && WEXITSTATUS(status) == 0 && endingShown;
  return result;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

// A file of the system's binaries: every chunk's image line differs.
bool makeFile(const fs::path& path, std::uintmax_t bytes) {
  std::error_code error;
  if (fs::exists(path) && fs::file_size(path, error) == bytes) return true;
  std::ofstream out(path, std::ios::binary);
  std::uintmax_t written = 0;
  std::vector<fs::path> sources;
  for (const char* dir : {"/usr/lib", "/usr/bin"}) {
    for (auto it = fs::recursive_directory_iterator(
             dir, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      std::error_code typeError;
      if (it->is_regular_file(typeError) && !it->is_symlink(typeError) &&
          it->file_size(typeError) > 4096) {
        sources.push_back(it->path());
      }
    }
  }
  std::sort(sources.begin(), sources.end());
  std::vector<char> buffer(1 << 16);
  for (const fs::path& source : sources) {
    std::ifstream in(source, std::ios::binary);
    while (written < bytes &&
           in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())).gcount() > 0) {
      const auto n =
          std::min<std::uintmax_t>(static_cast<std::uintmax_t>(in.gcount()), bytes - written);
      out.write(buffer.data(), static_cast<std::streamsize>(n));
      written += n;
    }
    if (written >= bytes) break;
  }
  return written == bytes;
}

std::vector<double> parseRates(const std::string& text) {
  std::vector<double> rates;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) rates.push_back(std::stod(item) * 1024);
  return rates;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fileName;
  std::vector<double> rates = parseRates("4,16,128");
  std::size_t relay = 2 << 20;
  double escAt = 3;
  int rounds = 3;
  std::string bareLoop;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&](const char* name) -> std::optional<std::string> {
      const std::string prefix = std::string(name) + "=";
      if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
      return std::nullopt;
    };
    if (auto v = value("--file")) {
      fileName = *v;
    } else if (auto v = value("--rates")) {
      rates = parseRates(*v);
    } else if (auto v = value("--relay")) {
      relay = std::stoul(*v);
    } else if (auto v = value("--esc-at")) {
      escAt = std::stod(*v);
    } else if (auto v = value("--rounds")) {
      rounds = std::stoi(*v);
    } else if (auto v = value("--bare")) {
      bareLoop = fs::absolute(*v).string();
    } else {
      programs.push_back(fs::absolute(a).string());
    }
  }
  if (programs.empty()) {
    std::fprintf(stderr, "usage: glimra_slow_terminal [options] GLIMRA [GLIMRA...]\n");
    return 2;
  }
  if (fileName.empty()) {
    fileName = "SCAN64.BIN";
    if (!makeFile(fileName, 64ull << 20)) {
      std::fprintf(stderr, "glimra_slow_terminal: cannot make %s\n", fileName.c_str());
      return 1;
    }
  }
  const fs::path file = fs::absolute(fileName);
  // The runs that stop scan something that never ends before the Esc.
  const std::string endless = "\\DEV\\URANDOM";
  const fs::path endlessFile = "/dev/urandom";

  struct Key {
    std::size_t program;
    std::size_t rate;  // index into rates; rates.size(): the fast terminal
    bool relayed;
    bool fromInput;  // the file on standard input, "-"
    bool operator<(const Key& o) const {
      return std::tie(program, rate, relayed, fromInput) <
             std::tie(o.program, o.rate, o.relayed, o.fromInput);
    }
  };
  std::map<Key, std::vector<double>> ratio, bytes, esc;
  std::map<Key, int> failed;
  std::map<std::size_t, std::vector<double>> ofBare;  // the bare loop's time / the fast scan's
  for (int round = 0; round < rounds; ++round) {
    double bare = 0;
    if (!bareLoop.empty()) {
      const auto start = Clock::now();
      const std::string command = "'" + bareLoop + "' '" + file.string() + "' >/dev/null";
      if (std::system(command.c_str()) == 0) bare = secondsSince(start);
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
      for (const bool in : {false, true}) {
        const RunResult fast = runOnce(programs[p], fileName, file, {}, 0, in);
        if (bare > 0 && fast.scanSeconds > 0 && !in) ofBare[p].push_back(bare / fast.scanSeconds);
        const Key fastKey{p, rates.size(), false, in};
        if (!fast.ok) ++failed[fastKey];
        bytes[fastKey].push_back(fast.bytesPerSecond);
        ratio[fastKey].push_back(1);
        esc[fastKey].push_back(
            runOnce(programs[p], endless, endlessFile, {}, escAt, in).escToScreen);
        for (std::size_t r = 0; r < rates.size(); ++r) {
          for (const bool relayed : {false, true}) {
            const Link link{rates[r], relayed ? relay : 0};
            const Key key{p, r, relayed, in};
            const RunResult run = runOnce(programs[p], fileName, file, link, 0, in);
            if (!run.ok) ++failed[key];
            ratio[key].push_back(run.scanSeconds / fast.scanSeconds);
            bytes[key].push_back(run.bytesPerSecond);
            const RunResult stop = runOnce(programs[p], endless, endlessFile, link, escAt, in);
            if (!stop.ok) ++failed[key];
            esc[key].push_back(stop.escToScreen);
          }
        }
      }
      std::fprintf(stderr, "round %d of %s done\n", round + 1, programs[p].c_str());
    }
  }

  std::printf(
      "%s (%.0f MiB) scanned to its end; Esc %.1f s into a scan of %s; 80x25, "
      "%d rounds, medians\n",
      fileName.c_str(), static_cast<double>(fs::file_size(file)) / (1 << 20), escAt,
      endlessFile.c_str(), rounds);
  std::printf("%-8s %-6s %-24s %12s %12s %14s\n", "program", "input", "terminal", "scan x fast",
              "bytes/s", "Esc to screen");
  for (std::size_t p = 0; p < programs.size(); ++p) {
    for (std::size_t j = 0; j < 2 * (rates.size() + 1); ++j) {
      const bool in = j > rates.size();
      const std::size_t i = j % (rates.size() + 1);
      const std::size_t r = i == 0 ? rates.size() : i - 1;  // the fast terminal first
      for (const bool relayed : {false, true}) {
        if (r == rates.size() && relayed) continue;
        const Key key{p, r, relayed, in};
        char terminal[64];
        if (r == rates.size()) {
          std::snprintf(terminal, sizeof terminal, "fast");
        } else if (relayed) {
          std::snprintf(terminal, sizeof terminal, "%.0f KiB/s, %zu KiB relay", rates[r] / 1024,
                        relay / 1024);
        } else {
          std::snprintf(terminal, sizeof terminal, "%.0f KiB/s direct", rates[r] / 1024);
        }
        std::printf("%-8zu %-6s %-24s %12.2f %12.0f %13.2fs%s\n", p + 1, in ? "-" : "name",
                    terminal, median(ratio[key]), median(bytes[key]), median(esc[key]),
                    failed[key] > 0 ? "  (a run failed)" : "");
      }
    }
  }
  for (std::size_t p = 0; p < programs.size(); ++p) {
    std::printf("program %zu: %s", p + 1, programs[p].c_str());
    if (!ofBare[p].empty()) {
      std::printf("; on the fast terminal %.3f of the bare read loop's speed", median(ofBare[p]));
    }
    std::printf("\n");
  }
  return 0;
}
