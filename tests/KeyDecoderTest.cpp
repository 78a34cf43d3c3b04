// The key decoder: a lone Esc against the sequences of cursor and function keys,
// however slowly their bytes come, and garbage that must never hold keys back.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/KeyDecoder.h"

namespace glimra::platform {
namespace {

constexpr std::int64_t kMs = 1'000'000;

std::vector<KeyText> drain(KeyQueue& queue) {
  std::vector<KeyText> keys;
  while (!queue.empty()) keys.push_back(queue.pop());
  return keys;
}

// Feeds bytes all at time 0, then lets the lone Esc's wait pass.
std::vector<KeyText> decode(const std::string& bytes) {
  KeyDecoder decoder;
  KeyQueue queue;
  for (char c : bytes) decoder.feed(static_cast<std::uint8_t>(c), 0, queue);
  decoder.expire(KeyDecoder::kLoneEscWait, queue);
  return drain(queue);
}

KeyText ext(std::uint8_t scanCode) { return KeyText::extended(scanCode); }
KeyText key(char c) { return KeyText::ordinary(static_cast<std::uint8_t>(c)); }
const KeyText kEscKey = key(27);
const KeyText kUp = ext(0x48);
const KeyText kUnknown = ext(0);

std::vector<KeyText> ordinaryKeys(const std::string& bytes) {
  std::vector<KeyText> keys;
  for (char c : bytes) keys.push_back(key(c));
  return keys;
}

// A notch of the mouse wheel is a key only while it is wanted, and only as the
// SGR report of a press of button 64 or 65, whatever modifiers it names; every
// other mouse report stays none, and the keys around a notch come in order.
TEST(KeyDecoder, AWheelNotchIsAKeyOnlyWhileWanted) {
  const KeyText up = ext(scanCodes::kWheelUp);
  const KeyText down = ext(scanCodes::kWheelDown);
  const struct {
    std::string bytes;
    std::vector<KeyText> wanted;  // the keys while the wheel is wanted
  } cases[] = {
      {"\x1b[<64;10;5M", {up}},
      {"\x1b[<65;80;25M", {down}},
      {"\x1b[<68;1;1M", {up}},    // with Shift
      {"\x1b[<81;1;1M", {down}},  // with Ctrl
      {"\x1b[<64;10;5m", {}},     // a release: no notch
      {"\x1b[<0;10;5M", {}},      // a button press
      {"\x1b[<66;10;5M", {}},     // a sideways tilt
      {"\x1b[M`!!", {}},          // the old form: never
      {"\x1b[<64M", {}},          // no place: no report of a notch
      {"x\x1b[<65;3;4My", {key('x'), down, key('y')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    for (const bool wanted : {false, true}) {
      KeyDecoder decoder;
      decoder.wantWheel(wanted);
      KeyQueue queue;
      for (char b : c.bytes) decoder.feed(static_cast<std::uint8_t>(b), 0, queue);
      decoder.expire(KeyDecoder::kLoneEscWait, queue);
      std::vector<KeyText> expected;
      for (const KeyText& k : c.wanted) {
        if (wanted || (k != up && k != down)) expected.push_back(k);
      }
      EXPECT_EQ(drain(queue), expected) << (wanted ? "wanted" : "not wanted");
    }
  }
}

TEST(KeyDecoder, SequencesBecomeExtendedKeysInBothCursorKeyModes) {
  const struct {
    std::string bytes;
    std::uint8_t scanCode;
  } cases[] = {
      {"\x1b[A", 0x48},    {"\x1bOA", 0x48},   {"\x1b[B", 0x50},    {"\x1bOB", 0x50},
      {"\x1b[C", 0x4D},    {"\x1bOC", 0x4D},   {"\x1b[D", 0x4B},    {"\x1bOD", 0x4B},
      {"\x1b[H", 0x47},    {"\x1bOH", 0x47},   {"\x1b[1~", 0x47},   {"\x1b[F", 0x4F},
      {"\x1b[4~", 0x4F},   {"\x1b[5~", 0x49},  {"\x1b[6~", 0x51},   {"\x1b[2~", 0x52},
      {"\x1b[3~", 0x53},   {"\x1bOP", 0x3B},   {"\x1bOS", 0x3E},    {"\x1b[11~", 0x3B},
      {"\x1b[15~", 0x3F},  {"\x1b[17~", 0x40}, {"\x1b[21~", 0x44},  {"\x1b[23~", 0x85},
      {"\x1b[24~", 0x86},  {"\x1b[[A", 0x3B},  {"\x1b[[E", 0x3F},   {"\x1b[1;5A", 0x48},
      {"\x1b[3;2~", 0x53}, {"\x1bO5P", 0x3B},  {"\x1bO1;2Q", 0x3C}, {"\x1b[3$", 0x53},
      {"\x1b[Z", 0x0F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes), std::vector<KeyText>{ext(c.scanCode)}) << c.bytes.substr(1);
  }
}

// Bytes as they arrive, and the keys the decoder has given once it has taken them and
// looked at the clock (as the console does: the clock first, then the bytes read).
struct Arrival {
  std::int64_t ms;
  std::string bytes;  // none: only a look at the clock
  std::vector<KeyText> given;
};

struct TimingCase {
  const char* name;
  std::vector<Arrival> arrivals;
};

TEST(KeyDecoder, TheGrammarDecidesAndOnlyALastEscWaitsOnTheClock) {
  const std::string manyParameters = "\x1b[3;1;2;3;4;5;6;7;8;9;10;11;12~";  // Delete, modifiers
  ASSERT_GT(manyParameters.size(), 16u);
  ASSERT_LE(manyParameters.size(), KeyDecoder::kMaxSequence);
  const TimingCase cases[] = {
      {"arrow on a slow link",
       {{0, "\x1b", {}}, {40, "[", {}}, {80, "A", {kUp}}, {10'000, "", {}}}},
      {"begun sequence never times out",
       {{0, "\x1b[1;5", {}}, {60'000, "", {}}, {60'001, "A", {kUp}}}},
      {"Esc then a letter", {{0, "\x1bx", {kEscKey, key('x')}}}},
      {"Esc then the letter later", {{0, "\x1b", {}}, {50, "x", {kEscKey, key('x')}}}},
      {"Esc then Enter, Del, a high byte",
       {{0,
         "\x1b\r\x1b\x7f\x1b\xe9",
         {kEscKey, key('\r'), kEscKey, key('\x7f'), kEscKey, key('\xe9')}}}},
      {"lone Esc after 100 ms and not before",
       {{0, "\x1b", {}}, {1, "", {}}, {99, "", {}}, {100, "", {kEscKey}}, {1000, "", {}}}},
      {"Esc Esc: the second waits from its own arrival",
       {{0, "\x1b", {}},
        {60, "\x1b", {}},
        {100, "", {kEscKey}},
        {159, "", {}},
        {160, "", {kEscKey}}}},
      {"Esc Esc x: both Esc", {{0, "\x1b", {}}, {60, "\x1bx", {kEscKey, kEscKey, key('x')}}}},
      {"an answer between the bytes of a slow arrow key",
       {{0, "\x1b", {}}, {10, "\x1b[0n", {}}, {40, "[A", {kUp}}, {1000, "", {}}}},
      {"an Esc before an answer",
       {{0, "\x1b", {}}, {10, "\x1b[0n", {}}, {99, "", {}}, {100, "", {kEscKey}}}},
      {"an OSC answer between the bytes of a slow arrow key",
       {{0, "\x1b", {}}, {10, "\x1b]11;rgb:0/0/0\x1b\\", {}}, {40, "[A", {kUp}}}},
      {"a mouse report between the bytes of a slow arrow key",
       {{0, "\x1b", {}}, {10, "\x1b[M !!", {}}, {40, "[A", {kUp}}}},
      {"a string's ST split by a slow link", {{0, "\x1b]0;t\x1b", {}}, {90, "\\x", {key('x')}}}},
      {"Esc in a string that never ends is still Esc",
       {{0, "\x1bPab", {}}, {50, "\x1b", {}}, {149, "", {}}, {150, "", {kEscKey}}}},
      {"after the wait, [A is two keys",
       {{0, "\x1b", {}}, {100, "[A", {kEscKey, key('['), key('A')}}}},
      {"Esc into a begun sequence ends it and begins anew",
       {{0, "\x1b[", {}}, {40, "\x1b", {kUnknown}}, {139, "", {}}, {140, "", {kEscKey}}}},
      {"a sequence broken by a control byte", {{0, "\x1b[1\x01", {kUnknown, key('\x01')}}}},
      {"a parameter after an intermediate", {{0, "\x1b[ 1A", {kUnknown, key('1'), key('A')}}}},
      {"SS3 broken by a blank", {{0, "\x1bO ", {kUnknown, key(' ')}}}},
      {"Linux console function key broken", {{0, "\x1b[[\x1b[A", {kUnknown, kUp}}}},
      {"keypad keys", {{0, "\x1bOj\x1bOy\x1bOM", {key('*'), key('9'), key('\r')}}}},
      {"many parameters, one key", {{0, manyParameters, {ext(0x53)}}}},
      {"typed ahead in order",
       {{0, " x\x1b[Aq\x1b", {key(' '), key('x'), kUp, key('q')}}, {100, "", {kEscKey}}}},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    KeyQueue queue;
    for (const Arrival& a : c.arrivals) {
      SCOPED_TRACE("at " + std::to_string(a.ms) + " ms");
      decoder.expire(a.ms * kMs, queue);
      for (char b : a.bytes) decoder.feed(static_cast<std::uint8_t>(b), a.ms * kMs, queue);
      EXPECT_EQ(drain(queue), a.given);
    }
  }
}

TEST(KeyDecoder, OnlyAWaitingEscHasADeadline) {
  KeyDecoder decoder;
  KeyQueue queue;
  EXPECT_FALSE(decoder.pending());
  decoder.feed(27, 7 * kMs, queue);
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.deadline(), 7 * kMs + KeyDecoder::kLoneEscWait);
  decoder.feed('[', 8 * kMs, queue);
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.deadline(), kNoDeadline);
  decoder.expire(kNoDeadline - 1, queue);
  EXPECT_TRUE(queue.empty());
  decoder.feed('B', 9 * kMs, queue);
  EXPECT_EQ(queue.pop(), ext(0x50));
  EXPECT_FALSE(decoder.pending());
}

// A key is waited for while its bytes may still begin one: until the lone Esc's
// wait after the ESC that began them, whatever came after that ESC.
TEST(KeyDecoder, APendingKeyIsWaitedForUntilTheWaitAfterItsEsc) {
  const std::int64_t none = kNoDeadline;
  const std::int64_t wait = KeyDecoder::kLoneEscWait / kMs;
  const struct {
    const char* what;
    std::vector<Arrival> arrivals;  // given: what the bytes gave
    std::int64_t keyDeadlineMs;     // afterwards; none: nothing pending
  } cases[] = {
      {"nothing", {}, none},
      {"a key", {{5, "x", {key('x')}}}, none},
      {"an ESC", {{7, "\x1b", {}}}, 7 + wait},
      {"a sequence begun", {{7, "\x1b", {}}, {8, "[1;", {}}}, 7 + wait},
      {"a sequence begun long ago", {{7, "\x1b[1;", {}}, {5'000, "5", {}}}, 7 + wait},
      {"a sequence ended", {{7, "\x1b[", {}}, {8, "B", {ext(0x50)}}}, none},
      {"Esc Esc: the first", {{0, "\x1b", {}}, {60, "\x1b", {}}}, wait},
      {"an ESC before an answer", {{0, "\x1b", {}}, {10, "\x1b[0n", {}}}, wait},
      {"an answer alone", {{0, "\x1b[0n", {}}}, none},
      {"a string begun, which is never a key", {{0, "\x1b]11;rgb:", {}}}, none},
      {"a mouse report begun", {{0, "\x1b[M ", {}}}, none},
      {"a lone Esc told", {{0, "\x1b", {}}, {wait, "", {kEscKey}}}, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder decoder;
    KeyQueue queue;
    for (const Arrival& a : c.arrivals) {
      decoder.expire(a.ms * kMs, queue);
      for (char b : a.bytes) decoder.feed(static_cast<std::uint8_t>(b), a.ms * kMs, queue);
      EXPECT_EQ(drain(queue), a.given);
    }
    EXPECT_EQ(decoder.keyDeadline(), c.keyDeadlineMs == none ? none : c.keyDeadlineMs * kMs);
  }
}

TEST(KeyDecoder, CutOrUnknownSequencesAreSomeKeyButNeverEsc) {
  EXPECT_EQ(decode("\x1b["), std::vector<KeyText>{});  // waits for the rest
  EXPECT_EQ(decode("\x1b[99~"), std::vector<KeyText>{kUnknown});
  EXPECT_EQ(decode("\x1b[4h"), std::vector<KeyText>{kUnknown});
  // The terminal hung up mid-sequence, or after an ESC: no key, nothing left pending.
  for (const std::string cut : {"\x1b", "\x1b[", "\x1bO", "\x1b[1;", "\x1b[[", "\x1b[1 ", "\x1b[M ",
                                "\x1b]11;rgb", "\x1bP1$r", "\x1b]0;t\x1b"}) {
    KeyDecoder decoder;
    KeyQueue queue;
    for (char c : cut) decoder.feed(static_cast<std::uint8_t>(c), 0, queue);
    decoder.drop();
    decoder.expire(KeyDecoder::kLoneEscWait, queue);
    EXPECT_EQ(drain(queue), std::vector<KeyText>{}) << cut.substr(1);
    EXPECT_FALSE(decoder.pending());
  }
}

// What the terminal sends of its own, between keys: never a key, and only the answers
// to the requests after frames (cursor and status reports) are counted.
TEST(KeyDecoder, ReportsAreNoKeysAndStatusAnswersAreCounted) {
  const struct {
    std::string bytes;
    int statusAnswers;
  } cases[] = {
      {"\x1b[0n", 1},
      {"\x1b[3n", 1},
      {"\x1b[0n\x1b[0n\x1b[0n", 3},
      {"\x1b[?10n", 0},
      {"\x1b[24;80R", 1},  // the answer to the cursor request after a frame
      {"\x1b[?24;80;1R", 0},
      {"\x1b[?62;22c", 0},
      {"\x1b[>41;390;0c", 0},
      {"\x1b[8;25;80t", 0},
      {"\x1b[?1;2$y", 0},
      {"\x1b[2;1;1;128;128;1;0x", 0},
      {"\x1b[I", 0},
      {"\x1b[O", 0},
      {"\x1b[<0;12;5M", 0},
      {"\x1b[<0;12;5m", 0},
      {"\x1b[?1u", 0},
      {"\x1b[5n", 0},
      // Longer than any key: xterm's device attributes, a cursor report of 40 digits.
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", 0},
      {"\x1b[" + std::string(20, '1') + ";" + std::string(20, '2') + "R", 1},
      {"\x1b[?" + std::string(KeyDecoder::kMaxSequence - 8, '1') + "c", 0},
      {"\x1b[4;2$y", 0},  // an ANSI mode report, not rxvt's shifted End
      // Mouse reports: old style (a button-1 press begins with a blank), urxvt's, SGR.
      {"\x1b[M !!", 0},
      {"\x1b[M#\x7f\xff", 0},
      {"\x1b[32;10;5M", 0},
      {"\x1b[<64;200;50M", 0},
      // Strings: OSC ended by BEL or ST, DCS, APC; their text may be UTF-8.
      {"\x1b]11;rgb:0000/0000/0000\x07", 0},
      {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\", 0},
      {"\x1b]l\xc3\xa9t\xc3\xa9 [A title\x1b\\", 0},
      {"\x1bP1$r0;1m\x1b\\", 0},
      {"\x1bP>|xterm(379)\x1b\\", 0},
      {"\x1b_Gi=1;OK\x1b\\", 0},
      {"\x1b]" + std::string(3000, 'x') + "\x07", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(1));
    KeyDecoder decoder;
    KeyQueue queue;
    // Between a blank and an x, each arriving alone and all at once.
    for (const bool apart : {true, false}) {
      std::int64_t now = 0;
      for (char b : " " + c.bytes + "x") {
        if (apart) now += 40 * kMs;  // as over a laggy link, looking at the clock each time
        decoder.expire(now, queue);
        decoder.feed(static_cast<std::uint8_t>(b), now, queue);
      }
      decoder.expire(now + KeyDecoder::kLoneEscWait, queue);
      EXPECT_EQ(drain(queue), ordinaryKeys(" x")) << (apart ? "bytes apart" : "at once");
      EXPECT_EQ(decoder.takeStatusAnswers(), c.statusAnswers);
      EXPECT_EQ(decoder.takeStatusAnswers(), 0) << "counted once";
    }
  }
  // Keys that share a final byte with a report are still keys.
  EXPECT_EQ(decode("\x1bOR\x1b[R\x1b[1;5I"),
            (std::vector<KeyText>{ext(0x3D), ext(0x3D), kUnknown}));
  // An Esc typed just before an answer is still Esc.
  EXPECT_EQ(decode("\x1b\x1b[0n"), std::vector<KeyText>{kEscKey});
  EXPECT_EQ(decode("\x1b\x1b]11;rgb:0/0/0\x1b\\"), std::vector<KeyText>{kEscKey});
  EXPECT_EQ(decode("\x1b\x1b[M !!"), std::vector<KeyText>{kEscKey});
  // A control byte cuts an old-style mouse report short and is a key; CAN and SUB
  // cancel a string.
  EXPECT_EQ(decode("\x1b[M \x01x"), ordinaryKeys("\x01x"));
  EXPECT_EQ(decode("\x1b]0;t\x18x\x1bPq\x1ay"), ordinaryKeys("xy"));
}

TEST(KeyDecoder, AStreamPastTheBoundIsDroppedWholeAndWhatFollowsReadAfresh) {
  const std::string head = "\x1b[" + std::string(KeyDecoder::kMaxSequence - 2, '1');
  EXPECT_EQ(decode(head + "234~"), ordinaryKeys("234~"));
  // One byte short of the bound is still a sequence, read to its final byte.
  EXPECT_EQ(decode(head.substr(0, head.size() - 1) + "~"), std::vector<KeyText>{kUnknown});
  EXPECT_EQ(decode("\x1bO" + std::string(KeyDecoder::kMaxSequence, '5') + "P"),
            ordinaryKeys("55P"));
  EXPECT_EQ(decode("\x1b]" + std::string(KeyDecoder::kMaxSequence - 2, 'x') + "yz\x07"),
            ordinaryKeys("yz\x07"));
  EXPECT_EQ(decode("\x1b]" + std::string(KeyDecoder::kMaxSequence - 3, 'x') + "\x07z"),
            ordinaryKeys("z"));
}

// Checks a stream, byte by byte: never more keys than bytes, never more than
// kMaxSequence - 1 bytes without a key, and an ESC always begins anew.
void expectNeverHeldBack(const std::string& bytes, std::int64_t gapMs) {
  KeyDecoder decoder;
  KeyQueue queue;
  std::size_t keys = 0;
  std::size_t held = 0;  // bytes taken that no key has been given for
  std::int64_t now = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    now += gapMs * kMs;
    decoder.expire(now, queue);
    if (const std::size_t expired = drain(queue).size(); expired > 0) {
      keys += expired;
      held = 0;
    }
    decoder.feed(static_cast<std::uint8_t>(bytes[i]), now, queue);
    const std::size_t given = drain(queue).size();
    keys += given;
    // What is left pending after a key is at most the ESC that broke a sequence.
    held = given > 0 ? (decoder.pending() ? 1 : 0) : (decoder.pending() ? held + 1 : 0);
    ASSERT_LE(keys, i + 1) << "byte " << i;
    ASSERT_LT(held, KeyDecoder::kMaxSequence) << "byte " << i;
  }
  // Whatever came before, ESC [ A is the up arrow.
  for (char c : std::string("\x1b[A")) decoder.feed(static_cast<std::uint8_t>(c), now, queue);
  const std::vector<KeyText> last = drain(queue);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back(), kUp);
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, GarbageNeverHoldsKeysBackPastTheBound) {
  std::string endless = "\x1b[";
  while (endless.size() < 5000) endless += "1;";
  std::string intermediates = "\x1b[1";
  while (intermediates.size() < 5000) intermediates += " ";
  const std::string escapes(500, '\x1b');
  const std::string endlessString = "\x1b]" + std::string(9000, 'x');
  std::string mice;
  while (mice.size() < 9000) mice += "\x1b[M" + std::string(3, static_cast<char>(mice.size()));
  // An ESC that waits for the rest of its key behind answer after answer.
  std::string answers = "\x1b";
  while (answers.size() < 5000) answers += "\x1b[0n";
  std::mt19937 random(12);
  std::string noise;
  for (int i = 0; i < 20000; ++i) noise.push_back(static_cast<char>(random()));
  // Mostly the bytes of sequences, so that long ones form.
  const std::string alphabet = "\x1b\x1b\x1b[[O0123456789;? !$~AZznRcM]P\\\x07\x18\x01\x7f\xff";
  std::string sequences;
  for (int i = 0; i < 20000; ++i) sequences.push_back(alphabet[random() % alphabet.size()]);
  for (const std::int64_t gapMs : {0, 1, 40, 150}) {
    SCOPED_TRACE(std::to_string(gapMs) + " ms between bytes");
    expectNeverHeldBack(endless, gapMs);
    expectNeverHeldBack(intermediates, gapMs);
    expectNeverHeldBack(escapes, gapMs);
    expectNeverHeldBack(endlessString, gapMs);
    expectNeverHeldBack(mice, gapMs);
    expectNeverHeldBack(answers, gapMs);
    expectNeverHeldBack(noise, gapMs);
    expectNeverHeldBack(sequences, gapMs);
  }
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
