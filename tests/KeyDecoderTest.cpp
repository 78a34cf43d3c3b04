// The key decoder: a lone Esc against the sequences of cursor and function keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/KeyDecoder.h"

namespace glimra::platform {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// Feeds bytes all at time 0, then lets the Esc timeout pass.
std::vector<KeyText> decode(const std::string& bytes, bool letTimeoutPass = true) {
  KeyDecoder decoder;
  KeyQueue queue;
  for (char c : bytes) decoder.feed(static_cast<std::uint8_t>(c), 0, queue);
  if (letTimeoutPass) decoder.expire(KeyDecoder::kEscTimeout, queue);
  std::vector<KeyText> keys;
  while (!queue.empty()) keys.push_back(queue.pop());
  return keys;
}

KeyText ext(std::uint8_t scanCode) { return KeyText::extended(scanCode); }
KeyText key(char c) { return KeyText::ordinary(static_cast<std::uint8_t>(c)); }

TEST(KeyDecoder, SequencesBecomeExtendedKeysInBothCursorKeyModes) {
  const struct {
    std::string bytes;
    std::uint8_t scanCode;
  } cases[] = {
      {"\x1b[A", 0x48},    {"\x1bOA", 0x48},   {"\x1b[B", 0x50},   {"\x1bOB", 0x50},
      {"\x1b[C", 0x4D},    {"\x1bOC", 0x4D},   {"\x1b[D", 0x4B},   {"\x1bOD", 0x4B},
      {"\x1b[H", 0x47},    {"\x1bOH", 0x47},   {"\x1b[1~", 0x47},  {"\x1b[F", 0x4F},
      {"\x1b[4~", 0x4F},   {"\x1b[5~", 0x49},  {"\x1b[6~", 0x51},  {"\x1b[2~", 0x52},
      {"\x1b[3~", 0x53},   {"\x1bOP", 0x3B},   {"\x1bOS", 0x3E},   {"\x1b[11~", 0x3B},
      {"\x1b[15~", 0x3F},  {"\x1b[17~", 0x40}, {"\x1b[21~", 0x44}, {"\x1b[23~", 0x85},
      {"\x1b[24~", 0x86},  {"\x1b[[A", 0x3B},  {"\x1b[[E", 0x3F},  {"\x1b[1;5A", 0x48},
      {"\x1b[3;2~", 0x53},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes), std::vector<KeyText>{ext(c.scanCode)}) << c.bytes.substr(1);
  }
}

TEST(KeyDecoder, LoneEscOnlyAfterTheTimeoutAndNeverFromASequence) {
  KeyDecoder decoder;
  KeyQueue queue;
  decoder.feed(27, 0, queue);
  decoder.expire(24 * kMs, queue);
  EXPECT_TRUE(queue.empty());  // still waiting: it may be an arrow key
  decoder.feed('[', 24 * kMs, queue);
  decoder.expire(40 * kMs, queue);
  EXPECT_TRUE(queue.empty());  // the timeout runs from the latest byte
  decoder.feed('B', 41 * kMs, queue);
  EXPECT_EQ(queue.pop(), ext(0x50));
  decoder.feed(27, 100 * kMs, queue);
  decoder.expire(125 * kMs, queue);
  EXPECT_TRUE(queue.pop().isEsc());
  EXPECT_TRUE(queue.empty());
}

TEST(KeyDecoder, TypedAheadKeysKeepTheirOrder) {
  EXPECT_EQ(decode(" x\x1b[Aq\x1b"),
            (std::vector<KeyText>{key(' '), key('x'), ext(0x48), key('q'), key(27)}));
  EXPECT_EQ(decode("\x1b\x1b[C"), (std::vector<KeyText>{key(27), ext(0x4D)}));
}

TEST(KeyDecoder, CutOrUnknownSequencesAreSomeKeyButNeverEsc) {
  EXPECT_EQ(decode("\x1b["), std::vector<KeyText>{ext(0)});
  EXPECT_EQ(decode("\x1b[99~"), std::vector<KeyText>{ext(0)});
  EXPECT_EQ(decode("\x1bx"), std::vector<KeyText>{ext(0)});  // Alt and a letter
  EXPECT_EQ(decode("\x1b[\x01"), (std::vector<KeyText>{ext(0), key('\x01')}));
  KeyDecoder decoder;
  KeyQueue queue;
  decoder.feed(27, 0, queue);
  decoder.feed('O', 0, queue);
  decoder.flush(queue);  // input ended mid-sequence
  EXPECT_EQ(queue.pop(), ext(0));
}

TEST(KeyDecoder, ExtendedKeyTextIsNulAndScanCode) {
  const KeyText up = decode("\x1b[A").at(0);
  EXPECT_EQ(up.length, 2);
  EXPECT_EQ(up.bytes[0], 0);
  EXPECT_EQ(up.bytes[1], 0x48);
  EXPECT_FALSE(up.isEsc());
  EXPECT_FALSE(up.isSpace());
}

TEST(KeyQueue, HoldsItsCapacityInOrderAndDropsWhatOverflows) {
  KeyQueue q;
  for (std::size_t i = 0; i < KeyQueue::kCapacity + 5; ++i) q.push(key(static_cast<char>(i)));
  EXPECT_EQ(q.size(), KeyQueue::kCapacity);
  for (std::size_t i = 0; i < KeyQueue::kCapacity; ++i) {
    EXPECT_EQ(q.pop(), key(static_cast<char>(i)));
  }
  EXPECT_TRUE(q.pop().empty());
}

}  // namespace
}  // namespace glimra::platform
