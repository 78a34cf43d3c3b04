// What an answer of the terminal to the status request is, and how long the last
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
  int number = 0;           // the first parameter's leading digits, kept below 10000

  void take(std::uint8_t byte) {
    if (!any && byte >= '<') marker = byte;
    any = true;
    if (inNumber && byte <= '9') {
      if (number < 1000) number = number * 10 + (byte - '0');
    } else {
      inNumber = false;  // the number ends at ';' and what follows it
    }
  }
};

// Whether a CSI sequence with these parameters and that final byte answers the
// status request: "CSI 0 n" (ready) or "CSI 3 n" (malfunction).
constexpr bool answersStatusRequest(const CsiParameters& parameters, std::uint8_t final) {
  return final == 'n' && parameters.marker == 0 && parameters.any && parameters.inNumber &&
         (parameters.number == 0 || parameters.number == 3);
}

}  // namespace glimra::platform
