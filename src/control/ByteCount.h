// Counts of bytes as the command line gives them: where the scan starts, how much it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace glimra::control {

// The largest count: a file offset the system can seek to.
inline constexpr std::uint64_t kMostBytes = 0x7fff'ffff'ffff'ffff;

// A count typed as decimal digits, or hexadecimal ones after "0x" (or "0X"),
// then maybe a suffix in either case: K, M, G for powers of 1024, KB, MB, GB for
// powers of 1000. Nothing for anything else: no sign, no blank, no digit, or
// more than kMostBytes.
std::optional<std::uint64_t> byteCountOf(std::string_view typed);

}  // namespace glimra::control
