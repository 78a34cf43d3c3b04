// The program's entry: start-up, dispatch, the endings and the error trap.
#include "Program.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/CommandLine.h"
#include "control/Endings.h"
#include "control/Help.h"
#include "control/Outcome.h"
#include "control/PatternFiles.h"
#include "control/Session.h"
#include "control/Startup.h"
#include "platform/process/StandardError.h"
#include "scan/PatternDatabase.h"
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
                    control::CommandLine& commandLine) {
  if (const Outcome started = control::startUp(session, commandLine); !started.goesOn())
    return started;
  if (session.options.fileName.empty()) return Outcome::help();
  return scanner.run();
}

// The output's name as the file system names it, or as the screen does when
// that cannot be told; one given with -o as it was typed.
std::string outputNamed(const std::string& shown, std::string_view given,
                        const platform::FileSystem& files) {
  if (control::namesStandardOutput(given)) return "standard output";
  if (!given.empty()) return std::string(given);
  platform::MappedName mapped = files.mapName(shown);
  return mapped.error == 0 ? std::move(mapped.path) : shown;
}

// Whether the input's name was joined from several words that each name a file.
bool namesSeveralFiles(const Outcome& outcome, const control::TypedName& typed,
                       const platform::FileSystem& files) {
  if (outcome.subject != control::Subject::input || typed.words.size() < 2) return false;
  for (const std::string_view word : typed.words) {
    if (!files.pathExists(word)) return false;
  }
  return true;
}

// The failure's line for standard error: the name it concerns (the input as it
// was typed, the output as the file system names it), the system's reason where
// there is one, and the failure text. severalFiles: the one-file-at-a-time line
// follows, which tells the cause.
bool reportFailure(const Outcome& outcome, const control::Names& names,
                   const control::CommandLine& commandLine, const platform::FileSystem& files,
                   bool severalFiles) {
  const control::TypedName& typed = commandLine.typed;
  const bool trapped = outcome.how == Outcome::How::trapped;
  const control::ReasonText reason = control::reasonText(outcome.reason);
  std::string text(trapped ? control::kTrapText : reason.text);
  if (!trapped && reason.named) text += names.of(outcome.subject).plain;
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  platform::ReportLine line;
  line.text("glimra: ");
  const std::string subject(names.of(outcome.subject).plain);
  if (outcome.subject == control::Subject::input && !typed.name.empty()) {
    line.typed(typed.name).text(": ");
  } else if (outcome.subject == control::Subject::output && !subject.empty()) {
    line.typed(outputNamed(subject, commandLine.options.outputPath, files)).text(": ");
  } else if (!subject.empty()) {
    line.text(subject).text(": ");
  }
  std::string why;
  if (outcome.systemError != 0) {
    why = std::strerror(outcome.systemError);
  } else if (trapped) {
    why = outcome.what();
  }
  if (why.empty()) {
    line.text(text);
  } else {
    line.text(why).text(" (").text(text).text(")");
  }
  // The limit is the program's own: a nearer directory or a shorter name gets under
  // it, and standard input has no name to count.
  if (outcome.reason == control::Reason::nameTooLong && !severalFiles) {
    const bool inDirectory = typed.name.find_first_of("/\\") != std::string::npos;
    line.text(inDirectory ? "; give the path from a nearer directory (cd there first)"
                          : "; give the file a shorter name (a link will do)");
    line.text("; or glimra - < PATH scans any file whatever its path");
  }
  return line.write();
}

// Several names that each are a file were read as one name: say why it failed.
void hintOneFileAtATime() {
  platform::reportToStandardError(
      "glimra: one file at a time: the names were read as one name; scan each in a run of its "
      "own");
}

// The lines for standard error on what went wrong with the output beside the
// outcome: the screen has no room for them, and closeFile gives it no result.
void reportOutputTroubles(const scan::OutputTroubles& troubles, const control::Names& names,
                          std::string_view outputGiven, const platform::FileSystem& files) {
  const std::string name = outputNamed(std::string(names.output.plain), outputGiven, files);
  const auto report = [&name](int error, std::string_view what) {
    platform::ReportLine line;
    line.text("glimra: ").typed(name).text(": ").text(std::strerror(error)).text(what).write();
  };
  if (troubles.cutBackError != 0) {
    report(troubles.cutBackError,
           " (after the failed write the file could not be cut back to its whole records: it "
           "may end in a partial record)");
  }
  if (troubles.closeError != 0) {
    report(troubles.closeError, " (closing the file failed: what was written may be lost)");
  }
}

// In every scan with patterns, once the terminal is given back: how many matches
// there were, on standard error, and each of them after the final screen where
// that is printed for scripts, "OFFSET: PATTERN" a line. False when the list
// could not be printed whole, which is then said.
bool reportMatches(platform::Console& console, std::uint64_t count, scan::MatchList& list,
                   const platform::FileSystem& files) {
  platform::reportToStandardError(count == 0   ? std::string("glimra: no match")
                                  : count == 1 ? std::string("glimra: 1 match")
                                               : "glimra: " + std::to_string(count) + " matches");
  list.print(console);
  const scan::ListTrouble& trouble = list.trouble();
  using Step = scan::ListTrouble::Step;
  if (trouble.step == Step::none) return true;
  platform::ReportLine line;
  line.text("glimra: the matches cannot be listed: ");
  if (trouble.step == Step::make) {
    line.text("no temporary file to keep them in ").typed(files.temporaryDirectory()).text(": ");
  } else if (trouble.step != Step::print) {
    line.text("the temporary file that keeps them failed: ");
  }
  line.text(std::strerror(trouble.error)).write();
  return false;
}

// The list mode's status, as grep gives it: 0 when something matched, 1 when
// nothing did, 2 for a failure, reported (status: the run's status otherwise).
int listModeStatus(const Outcome& outcome, int status, std::uint64_t matches,
                   const scan::ListOutput& output) {
  if (output.error() != 0) {
    platform::ReportLine line;
    line.text("glimra: standard output: ").text(std::strerror(output.error()));
    line.text(" (the list of the matches is cut short)").write();
    return kStatusUsage;
  }
  if (outcome.how == Outcome::How::help) {
    platform::reportToStandardError(
        "glimra: no file to scan: name one, or pipe the data in (see glimra --help)");
    return kStatusUsage;
  }
  if (status != kStatusDone) return kStatusUsage;
  return matches > 0 ? kStatusDone : kStatusNoMatch;
}

}  // namespace

int runProgram(control::CommandLine commandLine, platform::Console& console,
               platform::FileSystem& files) {
  const control::TypedName& typed = commandLine.typed;
  control::Session session(console, files);
  scan::Scanner scanner(session);
  Outcome outcome = guarded([&] { return startAndRun(session, scanner, commandLine); });
  const scan::OutputTroubles troubles = scanner.closeFiles();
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
    const bool severalFiles = namesSeveralFiles(outcome, typed, files);
    reportFailure(outcome, names, commandLine, files, severalFiles);
    if (severalFiles) hintOneFileAtATime();
    status = kStatusFailed;
  }
  if (troubles.closeError != 0 || troubles.cutBackError != 0) {
    reportOutputTroubles(troubles, names, commandLine.options.outputPath, files);
    status = kStatusFailed;
  }
  if (printError != 0) {
    platform::reportToStandardError(std::string("glimra: the final screen cannot be printed: ") +
                                    std::strerror(printError));
    status = kStatusFailed;
  }
  if (session.options.list.on) {
    return listModeStatus(outcome, status, scanner.matchCount(), scanner.listOutput());
  }
  // The count and the list tell what a scan found, to its end or to a stop: the
  // help screen scans nothing, and after a failure (a file that could not be
  // opened, a read or write that failed part way) the failure is said alone, so
  // that no script takes a file that was never scanned for one without a match.
  const bool scanned =
      outcome.how == Outcome::How::completion || outcome.how == Outcome::How::abort;
  if (!session.options.patterns.empty() && scanned) {
    if (!reportMatches(console, scanner.matchCount(), scanner.matchList(), files)) {
      status = kStatusFailed;
    }
    if (control::namesStandardOutput(commandLine.options.outputPath)) {
      platform::reportToStandardError(
          "glimra: the matches are not listed: standard output holds the records (-o -); "
          "--list with -o FILE lists them");
    }
  }
  return status;
}

int printHelp() {
  std::string text;
  // The screen's help text without its first, empty row.
  for (std::size_t i = 1; i < control::kHelpLines.size(); ++i) {
    text.append(control::kHelpLines[i]);
    text.push_back('\n');
  }
  for (const std::string_view line : control::kPrintedHelpLines) {
    text.append(line);
    text.push_back('\n');
  }
  if (const int error = platform::printToStandardOutput(text); error != 0) {
    platform::reportToStandardError(std::string("glimra: the help cannot be written: ") +
                                    std::strerror(error));
    return kStatusFailed;
  }
  return kStatusDone;
}

int reportBadOption(const control::Arguments& read) {
  platform::ReportLine line;
  line.text("glimra: unknown option '").typed(read.badOption).text("'");
  line.text(" (see 'glimra --help'; for a file of that name: glimra -- ").typed(read.badOption);
  line.text(")");
  line.write();
  return kStatusUsage;
}

control::ValueProblem readPatterns(control::CommandLine& commandLine, platform::FileSystem& files) {
  return control::readPatternFiles(commandLine.options, files);
}

control::ValueProblem compilePatterns(const control::CommandLine& commandLine) {
  control::ValueProblem problem;
  problem.line = scan::checkPatterns(commandLine.options);
  return problem;
}

int reportBadValue(const control::ValueProblem& problem) {
  const std::string_view text = problem.line;
  const std::size_t valueEnd = problem.valueAt + problem.valueSize;
  platform::ReportLine line;
  line.text(text.substr(0, problem.valueAt));
  line.typed(text.substr(problem.valueAt, problem.valueSize));
  line.text(text.substr(valueEnd));
  line.write();
  return kStatusUsage;
}

bool scansStandardInput(const control::CommandLine& commandLine, platform::FileSystem& files) {
  const control::Text name = control::fileNameOf(commandLine.tail);
  if (name.empty()) return commandLine.namelessInput;
  return control::namesStandardInput(name) || files.namesStandardInput(name);
}

bool namesTerminalInput(const control::CommandLine& commandLine,
                        const platform::FileSystem& files) {
  return control::namesStandardInput(control::fileNameOf(commandLine.tail)) &&
         files.standardInputIsTerminal();
}

bool recordsToTerminal(const control::CommandLine& commandLine, const platform::FileSystem& files) {
  return control::namesStandardOutput(commandLine.options.outputPath) &&
         files.standardOutputIsTerminal();
}

int reportRecordsToTerminal() {
  platform::reportToStandardError(
      "glimra: -o -: standard output is a terminal, which shows the screen: redirect it to a "
      "file or a pipe, or give -o a file name");
  return kStatusUsage;
}

bool listRefused(const control::CommandLine& commandLine) {
  const control::CommandOptions& options = commandLine.options;
  if (!options.list.on) return false;
  if (options.patterns.empty()) {
    platform::reportToStandardError(
        "glimra: --list needs a pattern to find: --find=TEXT or --find-bytes=HEX");
  } else if (control::namesStandardOutput(options.outputPath)) {
    platform::reportToStandardError(
        "glimra: --list and -o - both write to standard output: give -o a file name, or /W");
  } else if (options.list.rowsGiven && options.list.form == control::ListOptions::Form::json) {
    platform::reportToStandardError("glimra: --rows does not go with --json");
  } else {
    return false;
  }
  return true;
}

int reportTerminalInput() {
  platform::reportToStandardError(
      "glimra: standard input is a terminal: pipe the data in or name a file");
  return kStatusUsage;
}

int printVersion() {
  if (const int error = platform::printToStandardOutput("glimra " GLIMRA_VERSION "\n");
      error != 0) {
    platform::reportToStandardError(std::string("glimra: the version cannot be written: ") +
                                    std::strerror(error));
    return kStatusFailed;
  }
  return kStatusDone;
}

}  // namespace glimra
