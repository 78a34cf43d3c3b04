// The program's entry: start-up, dispatch, the endings and the error trap.
#include "Program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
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

// Runs body; an exception it lets out is a trapped failure.
template <typename Body>
auto guarded(Body body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Outcome::failure(control::Reason::outOfMemory);
  } catch (const std::exception& e) {
    return Outcome::unexpected(e.what());
  }
}

Outcome startAndRun(control::Session& session, scan::Scanner& scanner,
                    const std::vector<std::string_view>& arguments) {
  const control::Text tail = control::commandTail(arguments, session.files);
  scanner.prepareFilter();
  if (const Outcome started = control::startUp(session, tail); !started.goesOn()) return started;
  if (control::requestOf(arguments) == control::Request::help) session.options.fileName.clear();
  session.options.pace = control::paceOf(arguments).pace;
  if (session.options.fileName.empty()) return Outcome::help();
  return scanner.run();
}

std::string withoutNuls(std::string_view text) {
  std::string kept(text);
  std::erase(kept, '\0');
  return kept;
}

// The failure's line for standard error: the name it concerns, the system's
// reason where there is one, and the failure text.
std::string reportOf(const Outcome& outcome, const control::Names& names) {
  const bool trapped = outcome.how == Outcome::How::trapped;
  const control::ReasonText reason = control::reasonText(outcome.reason);
  std::string text = withoutNuls(trapped ? control::kTrapText : reason.text);
  if (!trapped && reason.named) text += withoutNuls(names.of(outcome.subject));
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  std::string line = "glimra: ";
  if (const std::string subject = withoutNuls(names.of(outcome.subject)); !subject.empty())
    line += subject + ": ";
  std::string why;
  if (outcome.systemError != 0) {
    why = std::strerror(outcome.systemError);
  } else if (trapped) {
    why = outcome.what();
  }
  if (why.empty()) return line + text;
  return line + why + " (" + text + ")";
}

}  // namespace

int runProgram(const std::vector<std::string_view>& arguments, platform::Console& console,
               platform::FileSystem& files) {
  control::Session session(console, files);
  scan::Scanner scanner(session);
  Outcome outcome = guarded([&] { return startAndRun(session, scanner, arguments); });
  scanner.closeFiles();
  const control::Names names = scanner.names();
  const auto end = [&](const Outcome& how) {
    return guarded(
        [&] { return control::runEnding(session, how, names, scanner.endingNote(how)); });
  };
  // A failed step of an ending goes to the error trap, which runs the failure
  // ending with its own text. The trap is entered at most once: a failure in
  // its own ending stops the program where it stands.
  if (std::optional<Outcome> failed = end(outcome)) {
    if (outcome.how != Outcome::How::trapped) {
      outcome = *failed;
      failed = end(outcome);
    }
    if (failed) {
      console.present();
      console.stop();
      platform::reportToStandardError("glimra: stopped: " + std::string(failed->what()) +
                                      " (after: " + std::string(outcome.what()) + ")");
      return kStatusStopped;
    }
  }
  const int printError = console.stop();
  int status = kStatusDone;
  if (outcome.failed()) {
    platform::reportToStandardError(reportOf(outcome, names));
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
