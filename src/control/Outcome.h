// How a part of the run ends: it goes on, or the run takes one of its endings.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/FileName.h"

namespace glimra::control {

// Why a run fails. A failure the program tests for itself shows its failure
// text on the note row; one it does not test for goes to the error trap, whose
// text stands there instead. Each has its row in reasonText.
enum class Reason : std::uint8_t {
  none,
  // Tested for: the failure ending with the reason's failure text.
  nameTooLong,
  outputIsInput,
  unableToOpen,
  errorReading,
  errorWriting,
  // Not tested for: the error trap.
  sizeUnknown,
  display25Rows,
  display43Rows,
  barDoesNotFit,
  outOfMemory,
  unexpected,  // an exception the program did not foresee; its text is the detail
};

// What a reason shows and says. A tested failure's text is the failure text,
// followed by the subject's name when named; a trapped one's text says what
// failed, for the report on standard error.
struct ReasonText {
  std::string_view text;
  bool named = false;
  bool trapped = false;
};

static_assert(kLongestName == 27, "the name's failure text below spells it");
constexpr ReasonText reasonText(Reason reason) {
  switch (reason) {
    case Reason::none: return {};
    case Reason::nameTooLong: return {" Please restrict path to 27 characters or less."};
    case Reason::outputIsInput:
      return {" Input file can not have an .GL extension when output is desired."};
    case Reason::unableToOpen: return {" Unable to open the file:  ", true};
    case Reason::errorReading: return {" Error reading the file:  ", true};
    case Reason::errorWriting: return {" Error writing to the file:  ", true};
    case Reason::sizeUnknown: return {"the size of the file cannot be learnt", false, true};
    case Reason::display25Rows: return {"the display cannot show 25 rows", false, true};
    case Reason::display43Rows: return {"the display cannot show 43 rows", false, true};
    case Reason::barDoesNotFit: return {"the ending's bar does not fit on its row", false, true};
    case Reason::outOfMemory: return {"out of memory", false, true};
    case Reason::unexpected: return {"an unexpected failure", false, true};
  }
  return {};
}

// The file a failure concerns; its name is looked up when the failure is shown
// or reported, in the form the screen or the report wants.
enum class Subject : std::uint8_t { none, input, output };

// A short text kept in place, cut to its capacity, so that an outcome carries
// it without taking memory.
template <std::size_t Capacity>
class FixedText {
 public:
  FixedText() = default;
  explicit FixedText(std::string_view text) : size_(std::min(text.size(), Capacity)) {
    std::copy_n(text.data(), size_, chars_.data());
  }
  std::string_view view() const { return {chars_.data(), size_}; }

 private:
  std::array<char, Capacity> chars_{};
  std::size_t size_ = 0;
};

// A value, so that no ending needs an exception (or the memory one takes) to
// reach the program's entry. It holds codes and copies, never views: the texts
// are made from them when the ending runs or the failure is reported.
struct [[nodiscard]] Outcome {
  // How the run ends, or that it goes on.
  enum class How : std::uint8_t {
    goOn,        // nothing ended: the run goes on
    help,        // no file to scan: the help screen
    completion,  // the scan reached the end of the file
    abort,       // Esc was read after a chunk
    failure,     // a failure the program tests for itself, with its failure text
    trapped,     // a failure it does not test for: the error trap takes it
  };
  How how = How::goOn;
  Reason reason = Reason::none;
  Subject subject = Subject::none;
  int systemError = 0;    // the system's error code behind the failure, or 0
  FixedText<120> detail;  // what failed, in words of its own (an exception's text)

  bool goesOn() const { return how == How::goOn; }
  bool failed() const { return how == How::failure || how == How::trapped; }
  // What failed, for the report: the detail, or the reason's text.
  std::string_view what() const {
    return detail.view().empty() ? reasonText(reason).text : detail.view();
  }

  static Outcome goOn() { return {}; }
  static Outcome help() { return of(How::help); }
  static Outcome completion() { return of(How::completion); }
  static Outcome abort() { return of(How::abort); }
  // A failure for the reason, tested for or trapped as the reason is.
  static Outcome failure(Reason reason, Subject subject = Subject::none, int systemError = 0) {
    Outcome outcome = of(reasonText(reason).trapped ? How::trapped : How::failure);
    outcome.reason = reason;
    outcome.subject = subject;
    outcome.systemError = systemError;
    return outcome;
  }
  static Outcome unexpected(std::string_view what) {
    Outcome outcome = failure(Reason::unexpected);
    outcome.detail = FixedText<120>(what);
    return outcome;
  }

 private:
  static Outcome of(How how) {
    Outcome outcome;
    outcome.how = how;
    return outcome;
  }
};

}  // namespace glimra::control
