// How a part of the run ends: it goes on, or the run takes one of its endings.
#pragma once

#include <string_view>

namespace glimra::control {

// A value, so that no ending needs an exception (or the memory one takes) to
// reach the program's entry. The texts it names are literals or names that live
// for the whole run.
struct Outcome {
  enum class Kind {
    goOn,        // nothing ended: the run goes on
    ended,       // the help screen or an ending ran to its last step
    completion,  // the scan reached the end of the file
    abort,       // Esc was read after a chunk
    failure,     // a failure the program tests for itself, with its failure text
    trapped,     // a failure it does not test for: the error trap takes it
  };
  Kind kind = Kind::goOn;
  // The failure text is message followed by name (either may be empty); a
  // trapped failure shows the error trap's text and keeps name for the report.
  std::string_view message;
  std::string_view name;
  int systemError = 0;       // the system's error code behind the failure, or 0
  std::string_view subject;  // the name the failure concerns, for its report
  std::string_view what;     // a trapped failure: what failed, for the report

  bool goesOn() const { return kind == Kind::goOn; }

  static Outcome of(Kind kind) {
    Outcome outcome;
    outcome.kind = kind;
    return outcome;
  }

  static Outcome goOn() { return {}; }
  static Outcome ended() { return of(Kind::ended); }
  static Outcome completion() { return of(Kind::completion); }
  static Outcome abort() { return of(Kind::abort); }
  // A failure text that ends in the name it concerns.
  static Outcome failure(std::string_view message, std::string_view name, int systemError) {
    return {Kind::failure, message, name, systemError, name, {}};
  }
  // A failure text without a name, about the file subject.
  static Outcome failureAbout(std::string_view message, std::string_view subject) {
    return {Kind::failure, message, {}, 0, subject, {}};
  }
  static Outcome trapped(std::string_view what, std::string_view subject = {},
                         int systemError = 0) {
    return {Kind::trapped, {}, {}, systemError, subject, what};
  }
};

}  // namespace glimra::control
