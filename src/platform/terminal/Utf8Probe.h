// Whether a terminal decodes UTF-8, found out by asking it where a two-byte
// character leaves the cursor: the usual case of a locale that is not UTF-8 (C over
// ssh) on a terminal that is, against a terminal of 8-bit characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace glimra::platform {

class TerminalOutput;

enum class TerminalDecoding {
  utf8,      // the character took one column
  eightBit,  // two: each byte is a character, and 0x80-0x9F are controls
  unknown,   // no answer in time, or none that tells
};

// The cursor saved, its place asked, "é" in UTF-8 (no byte of it a control in
// either kind of terminal), the place asked again, the cursor put back and the
// line cleared from there of what the probe drew.
inline constexpr std::string_view kUtf8Probe = "\0337\033[6n\xc3\xa9\033[6n\0338\033[K";

// The decoding the terminal's answers to the probe tell (two cursor reports; bytes
// before and between them are passed over), or nullopt while they have not both come.
std::optional<TerminalDecoding> decodingFromAnswers(std::string_view answers);

// The whole cursor reports among the answers, at most the probe's two.
int reportsIn(std::string_view answers);

// Sends the probe through output and reads the answers from in (a descriptor of
// the same terminal, in non-canonical mode without echo) until deadline (steady
// clock nanoseconds). Reads no byte past the second answer. reportsOwed: how many
// of the two reports had not come by then, which a slow link still brings.
TerminalDecoding probeDecoding(TerminalOutput& output, int in, std::int64_t deadline,
                               int& reportsOwed);

}  // namespace glimra::platform
