// The program's entry: start-up, dispatch, the endings and the error trap.
#include "Program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "control/CommandLine.h"
#include "control/Endings.h"
#include "control/Help.h"
#include "control/Outcome.h"
#include "control/Session.h"
#include "control/Startup.h"
#include "platform/StandardError.h"
#include "scan/ScanLoop.h"

#ifndef GLIMRA_VERSION
#error "GLIMRA_VERSION is set by the build"
#endif

namespace glimra {
namespace {

using control::Outcome;

// Runs body; an exception it lets out is a trapped failure. what keeps the
// exception's text alive for the report.
template <typename Body>
Outcome guarded(Body body, std::string& what) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Outcome::trapped("out of memory");
  } catch (const std::exception& e) {
    what = e.what();
    return Outcome::trapped(what);
  }
}

Outcome startAndRun(control::Session& session, scan::Scanner& scanner,
                    const std::vector<std::string_view>& arguments) {
  const control::Text tail = control::commandTail(arguments, session.files);
  scanner.prepareFilter();
  if (const Outcome started = control::startUp(session, tail); !started.goesOn()) return started;
  if (control::requestOf(arguments) == control::Request::help) session.options.fileName.clear();
  if (session.options.fileName.empty()) return control::showHelp(session);
  return scanner.run();
}

// The failure's line for standard error: the name it concerns, the system's
// reason where there is one, and the failure text.
std::string reportOf(const Outcome& outcome) {
  std::string text(outcome.kind == Outcome::Kind::trapped ? control::kTrapText : outcome.message);
  text.append(outcome.name);
  std::erase(text, '\0');
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  std::string line = "glimra: ";
  std::string subject(outcome.subject);
  std::erase(subject, '\0');
  if (!subject.empty()) line += subject + ": ";
  const std::string reason =
      outcome.systemError != 0 ? std::strerror(outcome.systemError) : std::string(outcome.what);
  if (reason.empty()) return line + text;
  return line + reason + " (" + text + ")";
}

}  // namespace

int runProgram(const std::vector<std::string_view>& arguments, platform::Console& console,
               platform::FileSystem& files) {
  control::Session session(console, files);
  scan::Scanner scanner(session);
  std::string what;
  Outcome outcome = guarded([&] { return startAndRun(session, scanner, arguments); }, what);
  scanner.closeFiles();
  if (outcome.kind != Outcome::Kind::ended && outcome.kind != Outcome::Kind::trapped) {
    const Outcome ending = guarded(
        [&] { return control::runEnding(session, outcome, scanner.endingNote(outcome)); }, what);
    if (ending.kind == Outcome::Kind::trapped) outcome = ending;
  }
  if (outcome.kind == Outcome::Kind::trapped) {
    // The error trap: entered at most once, and its own ending is not trapped again.
    std::string secondWhat;
    const Outcome ending =
        guarded([&] { return control::runEnding(session, outcome, {}); }, secondWhat);
    if (ending.kind != Outcome::Kind::ended) {
      console.present();
      console.stop();
      platform::reportToStandardError("glimra: stopped: " + std::string(ending.what) +
                                      " (after: " + std::string(outcome.what) + ")");
      return kStatusStopped;
    }
  }
  const int printError = console.stop();
  int status = kStatusDone;
  if (outcome.kind == Outcome::Kind::failure || outcome.kind == Outcome::Kind::trapped) {
    platform::reportToStandardError(reportOf(outcome));
    status = kStatusFailed;
  }
  if (printError != 0) {
    platform::reportToStandardError(std::string("glimra: the final screen cannot be printed: ") +
                                    std::strerror(printError));
    status = kStatusFailed;
  }
  return status;
}

int printVersion() {
  if (std::fputs("glimra " GLIMRA_VERSION "\n", stdout) < 0 || std::fflush(stdout) != 0) {
    const int error = errno;
    platform::reportToStandardError(std::string("glimra: the version cannot be written: ") +
                                    std::strerror(error));
    return kStatusFailed;
  }
  return kStatusDone;
}

}  // namespace glimra
