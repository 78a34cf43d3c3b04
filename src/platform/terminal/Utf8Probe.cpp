// Asking the terminal whether it decodes UTF-8.
#include "platform/terminal/Utf8Probe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/process/Clock.h"
#include "platform/terminal/TerminalOutput.h"

namespace glimra::platform {
namespace {

// The column of the cursor report that begins at answers[at] (ESC [ row ; column R),
// or -1, with at moved past what was read.
int reportedColumn(std::string_view answers, std::size_t& at) {
  if (answers.compare(at, 2, "\033[") != 0) return -1;
  std::size_t i = at + 2;
  int numbers[2] = {0, 0};
  for (int which = 0; which < 2; ++which) {
    const std::size_t first = i;
    while (i < answers.size() && answers[i] >= '0' && answers[i] <= '9') {
      if (numbers[which] < 100000) numbers[which] = numbers[which] * 10 + (answers[i] - '0');
      ++i;
    }
    if (i == first || i >= answers.size() || answers[i] != (which == 0 ? ';' : 'R')) return -1;
    ++i;
  }
  at = i;
  return numbers[1];
}

// The columns of the first two cursor reports among the answers; the count found.
int reportedColumns(std::string_view answers, int (&columns)[2]) {
  int found = 0;
  for (std::size_t at = 0; at < answers.size() && found < 2;) {
    const int column = reportedColumn(answers, at);
    if (column < 0) {
      ++at;
    } else {
      columns[found++] = column;
    }
  }
  return found;
}

// Whether the answers end inside a cursor report: ESC, then "[", digits and ";".
bool inReport(std::string_view answers) {
  const std::size_t esc = answers.rfind('\033');
  if (esc == std::string_view::npos) return false;
  const std::string_view rest = answers.substr(esc + 1);
  return rest.empty() ||
         (rest[0] == '[' && rest.find_first_not_of("0123456789;", 1) == std::string_view::npos);
}

// How long past the deadline a report that has begun to come is read to its end:
// its rest would otherwise come as keys.
constexpr std::int64_t kReportEndWait = 500'000'000;

}  // namespace

int reportsIn(std::string_view answers) {
  int columns[2] = {-1, -1};
  return reportedColumns(answers, columns);
}

std::optional<TerminalDecoding> decodingFromAnswers(std::string_view answers) {
  int columns[2] = {-1, -1};
  if (reportedColumns(answers, columns) < 2) return std::nullopt;
  switch (columns[1] - columns[0]) {
    case 1: return TerminalDecoding::utf8;
    case 2: return TerminalDecoding::eightBit;
    default: return TerminalDecoding::unknown;
  }
}

TerminalDecoding probeDecoding(TerminalOutput& output, int in, std::int64_t deadline,
                               int& reportsOwed) {
  output.append(kUtf8Probe);
  output.flush();
  std::string answers;
  reportsOwed = 2;
  for (;;) {
    const std::int64_t until = inReport(answers) ? deadline + kReportEndWait : deadline;
    const std::int64_t left = until - monotonicNanos();
    if (left <= 0 || output.gone()) break;
    pollfd p[2] = {{in, POLLIN, 0}, {output.behind() ? output.terminal() : -1, POLLOUT, 0}};
    const int ready = ::poll(p, 2, static_cast<int>(left / 1'000'000 + 1));
    if (ready < 0 && errno != EINTR) break;
    output.flush();
    if (!(p[0].revents & POLLIN)) {
      if (p[0].revents != 0) break;  // the terminal hung up
      continue;
    }
    // A byte at a time: the keys typed after the answers stay for the program.
    char byte = 0;
    if (::read(in, &byte, 1) != 1) break;
    answers.push_back(byte);
    if (const std::optional<TerminalDecoding> decoding = decodingFromAnswers(answers)) {
      reportsOwed = 0;
      return *decoding;
    }
    if (answers.size() > 4096) break;
  }
  reportsOwed = 2 - reportsIn(answers);
  return TerminalDecoding::unknown;
}

}  // namespace glimra::platform
