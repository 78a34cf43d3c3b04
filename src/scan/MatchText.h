// Bytes as the match lines write them: escaped into one line of printable
// ASCII, or as a JSON value that keeps them exactly; offsets in a radix.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "control/CommandLine.h"

namespace glimra::scan {

// Printable ASCII (32 to 126) as it is but the backslash, which becomes "\\";
// every other byte "\xNN" in small hex digits. The tab is escaped too, so that
// it can part the fields of a line.
void appendEscaped(std::string& out, std::span<const std::uint8_t> bytes);

// Whether the bytes are well-formed UTF-8: no overlong form, no surrogate,
// nothing past U+10FFFF.
bool isUtf8(std::span<const std::uint8_t> bytes);

// A JSON string of well-formed UTF-8, its quotes included.
void appendJsonString(std::string& out, std::span<const std::uint8_t> utf8);

// The bytes as a JSON object that keeps them exactly: {"text":"..."} for
// well-formed UTF-8, {"bytes":"BASE64"} otherwise.
void appendJsonBytes(std::string& out, std::span<const std::uint8_t> bytes);

// Standard base64 with padding.
void appendBase64(std::string& out, std::span<const std::uint8_t> bytes);

// An offset in the radix: decimal digits, "0x" and small hex digits, or a 0 and
// octal digits (0 alone for zero).
void appendOffset(std::string& out, std::uint64_t offset, control::ListOptions::Radix radix);

}  // namespace glimra::scan
