// Bytes as the match lines write them.
#include "scan/MatchText.h"

#include <charconv>

namespace glimra::scan {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

void appendEscaped(std::string& out, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    if (b == '\\') {
      out.append("\\\\");
    } else if (b >= 32 && b <= 126) {
      out.push_back(static_cast<char>(b));
    } else {
      const char escape[4] = {'\\', 'x', kHexDigits[b >> 4], kHexDigits[b & 15]};
      out.append(escape, sizeof escape);
    }
  }
}

bool isUtf8(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong form
      if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

void appendJsonString(std::string& out, std::span<const std::uint8_t> utf8) {
  out.push_back('"');
  for (const std::uint8_t b : utf8) {
    if (b == '"' || b == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(b));
    } else if (b < 32 || b == 127) {
      const char escape[6] = {'\\', 'u', '0', '0', kHexDigits[b >> 4], kHexDigits[b & 15]};
      out.append(escape, sizeof escape);
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  out.push_back('"');
}

void appendJsonBytes(std::string& out, std::span<const std::uint8_t> bytes) {
  if (isUtf8(bytes)) {
    out.append("{\"text\":");
    appendJsonString(out, bytes);
  } else {
    out.append("{\"bytes\":\"");
    appendBase64(out, bytes);
    out.push_back('"');
  }
  out.push_back('}');
}

void appendBase64(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63],
                          kDigits[v & 63]};
    out.append(quad, sizeof quad);
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const std::uint32_t v = (bytes[i] << 16) | (left == 2 ? bytes[i + 1] << 8 : 0);
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63],
                          left == 2 ? kDigits[(v >> 6) & 63] : '=', '='};
    out.append(quad, sizeof quad);
  }
}

void appendOffset(std::string& out, std::uint64_t offset, control::ListOptions::Radix radix) {
  using Radix = control::ListOptions::Radix;
  char digits[24];
  int base = 10;
  if (radix == Radix::hex) {
    out.append("0x");
    base = 16;
  } else if (radix == Radix::octal) {
    base = 8;
    if (offset != 0) out.push_back('0');
  }
  const auto written = std::to_chars(digits, digits + sizeof digits, offset, base);
  out.append(digits, written.ptr);
}

}  // namespace glimra::scan
