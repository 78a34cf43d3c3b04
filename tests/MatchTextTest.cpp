// Bytes as the match lines write them: what counts as UTF-8 for the JSON
// lines, base64, and the offsets in each radix.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "scan/MatchText.h"

namespace glimra::scan {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(MatchText, OnlyWellFormedUtf8IsText) {
  const struct {
    std::string_view bytes;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain \x01\x7f", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", true},
      {"\xc3", false},              // cut short
      {"\xe2\x82", false},          // cut short
      {"\xc0\xaf", false},          // overlong
      {"\xe0\x80\xaf", false},      // overlong
      {"\xf0\x8f\xbf\xbf", false},  // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\x80", false},  // a continuation alone
      {"\xc3\x28", false},
      {"\xff", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isUtf8(bytesOf(c.bytes)), c.utf8) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(MatchText, JsonKeepsTextAsTextAndAnythingElseAsBase64) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    std::string json;
  } cases[] = {
      {"", R"({"text":""})"},
      {"a\"b\\c\n\x01\x7f\xc3\xa9", R"({"text":"a\"b\\c\u000a\u0001\u007fé"})"},
      // Base64 of each length left over after the threes.
      {"\xff", R"({"bytes":"/w=="})"},
      {"\xff\0"s, R"({"bytes":"/wA="})"},
      {"\xfb\xff\xbf", R"({"bytes":"+/+/"})"},
      {"foob\xe9r", R"({"bytes":"Zm9vYuly"})"},
      {"\0\0\0\xe9"s, R"({"bytes":"AAAA6Q=="})"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendJsonBytes(out, bytesOf(c.bytes));
    EXPECT_EQ(out, c.json) << ::testing::PrintToString(c.bytes);
  }
}

TEST(MatchText, OffsetsInEachRadix) {
  using Radix = control::ListOptions::Radix;
  const struct {
    std::uint64_t offset;
    Radix radix;
    std::string text;
  } cases[] = {
      {0, Radix::decimal, "0"},
      {0, Radix::hex, "0x0"},
      {0, Radix::octal, "0"},
      {31, Radix::hex, "0x1f"},
      {31, Radix::octal, "037"},
      {UINT64_MAX, Radix::decimal, "18446744073709551615"},
      {UINT64_MAX, Radix::hex, "0xffffffffffffffff"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendOffset(out, c.offset, c.radix);
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace
}  // namespace glimra::scan
