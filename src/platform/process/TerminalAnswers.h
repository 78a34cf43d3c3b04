// What an answer of the terminal to the request after a frame is, and how long the last
// ones are waited for: one rule for the key decoder and the signal handlers, which
// read the answers still to come when the terminal is given back. Kept here, below
// the terminal part, for the handlers' sake; pure and safe in a signal handler.
#pragma once

#include <cstdint>

namespace glimra::platform {

// How long the answers to requests sent may take, when the terminal is given
// back, before they are given up.
inline constexpr std::int64_t kLastAnswersWait = 200'000'000;  // 200 ms

// What telling a CSI sequence apart needs of its parameter bytes (0x30-0x3F).
struct CsiParameters {
  std::uint8_t marker = 0;  // a private marker (< = > ?) as the first byte, or 0
  bool any = false;         // any parameter byte
  bool inNumber = true;     // every byte so far a digit of the first parameter
  int number = 0;  // the first parameter's leading digits (after the marker), kept below 10000

  void take(std::uint8_t byte) {
    if (!any && byte >= '<') {
      marker = byte;  // the first parameter's digits follow it
      any = true;
      return;
    }
    any = true;
    if (inNumber && byte <= '9') {
      if (number < 1000) number = number * 10 + (byte - '0');
    } else {
      inNumber = false;  // the number ends at ';' and what follows it
    }
  }
};

// Whether a CSI sequence with these parameters and that final byte answers the
// request sent after each frame, the cursor position request (CSI 6 n), which every
// VT100-compatible terminal answers: "CSI row ; column R". The answers to the
// status request (CSI 5 n), "CSI 0 n" (ready) and "CSI 3 n" (malfunction), count too.
constexpr bool answersStatusRequest(const CsiParameters& parameters, std::uint8_t final) {
  if (parameters.marker != 0 || !parameters.any) return false;
  if (final == 'R') return !parameters.inNumber;  // two numbers: a bare "CSI 5 R" is no report
  return final == 'n' && parameters.inNumber && (parameters.number == 0 || parameters.number == 3);
}

}  // namespace glimra::platform
