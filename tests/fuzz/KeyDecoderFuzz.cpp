// Fuzzes the key decoder: never more keys than bytes, no key held back past the
// sequence bound, only an ESC waits on the clock (the newest, or one before it that
// may yet begin a key), ESC [ A is always Up, and no report or string between two
// keys ever gives a key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "platform/terminal/KeyDecoder.h"
#include "support/Require.h"

namespace {

using glimra::platform::KeyDecoder;
using glimra::platform::KeyQueue;
using glimra::platform::KeyText;
using glimra::platform::kNoDeadline;
using glimra::testing::require;

struct Run {
  KeyDecoder decoder;
  KeyQueue queue;
  std::uint64_t bytes = 0;
  std::uint64_t keys = 0;
  std::uint64_t held = 0;      // bytes taken that no key has been given for
  std::uint64_t sinceEsc = 0;  // bytes since the newest ESC, that ESC included
  std::int64_t escTime = 0;    // when the newest ESC came
  KeyText last;                // the latest key given

  // Takes what the decoder gave; every key is ordinary or extended, never empty.
  std::uint64_t drain() {
    std::uint64_t given = 0;
    while (!queue.empty()) {
      last = queue.pop();
      require(last.length == 1 || (last.length == 2 && last.bytes[0] == 0));
      ++given;
    }
    keys += given;
    require(keys <= bytes);
    return given;
  }

  // Only an ESC waits on the clock, never longer than the newest would.
  void checkDeadline(std::uint8_t byte, std::int64_t now) const {
    if (byte == 27)
      require(decoder.pending() && decoder.deadline() <= now + KeyDecoder::kLoneEscWait);
    if (decoder.deadline() != kNoDeadline) {
      require(decoder.pending() && decoder.deadline() <= escTime + KeyDecoder::kLoneEscWait);
    }
    if (!decoder.pending()) require(decoder.deadline() == kNoDeadline);
  }

  // After a key: what is left pending is a sequence begun at the newest ESC.
  void noteKeysGiven() { held = decoder.pending() ? sinceEsc : 0; }

  void feed(std::uint8_t byte, std::int64_t now) {
    ++bytes;
    if (byte == 27) {
      sinceEsc = 0;
      escTime = now;
    }
    ++sinceEsc;
    decoder.feed(byte, now, queue);
    if (drain() > 0) {
      noteKeysGiven();
    } else {
      held = decoder.pending() ? held + 1 : 0;
    }
    require(held < KeyDecoder::kMaxSequence);
    checkDeadline(byte, now);
  }

  // Only a waiting ESC is finished by the clock, as Esc, once its deadline is reached.
  void expire(std::int64_t now) {
    const std::int64_t deadline = decoder.deadline();
    const bool wasPending = decoder.pending();
    const std::uint64_t before = keys;
    decoder.expire(now, queue);
    const std::uint64_t given = drain();
    if (deadline <= now) {
      // The ESC, and an ESC after it that has waited as long.
      require(given >= 1 && given <= 2 && last == KeyText::ordinary(27));
      require(decoder.deadline() > now);
      noteKeysGiven();
    } else {
      require(given == 0 && decoder.pending() == wasPending && keys == before);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Run run;
  // Times as the monotonic clock gives them: never backwards, far from overflow.
  std::int64_t now = in.ConsumeIntegralInRange<std::int64_t>(0, std::int64_t{1} << 62);
  const auto gap = [&](std::int64_t most) {
    return in.ConsumeIntegralInRange<std::int64_t>(0, most);
  };
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0: run.expire(now); break;
      case 1: {
        // A lone Esc after anything: it waits its full time, then gives one Esc.
        run.feed(27, now);
        run.expire(now + KeyDecoder::kLoneEscWait - 1);
        now += KeyDecoder::kLoneEscWait + gap(1'000'000);
        run.expire(now);
        require(run.last == KeyText::ordinary(27) && !run.decoder.pending());
        break;
      }
      case 2: {
        // The up arrow on a slow link, after anything: its ESC begins anew, "[" comes
        // before the Esc's wait is over, "A" whenever.
        run.feed(27, now);
        now += gap(KeyDecoder::kLoneEscWait - 1);
        run.expire(now);
        run.feed('[', now);
        now += gap(std::int64_t{1} << 40);
        run.expire(now);
        const std::uint64_t before = run.keys;
        run.feed('A', now);
        // An ESC held before it, if its wait is not over, is given first.
        require(run.keys >= before + 1 && run.keys <= before + 2);
        require(run.last == KeyText::extended(0x48));
        require(!run.decoder.pending());
        break;
      }
      case 3: {
        // Bytes of sequences, so that long and broken ones form.
        static constexpr std::uint8_t kSequenceBytes[] = {
            27,  27,  '[', 'O', '0', '1', ';', '?', ' ', '$',  '~', 'A', '[', 1,   127,
            200, 'n', 'R', 'c', '<', 'M', 27,  ']', 'P', '\\', 7,   24,  'y', 'm', '_'};
        now += gap(2 * KeyDecoder::kLoneEscWait);
        run.feed(
            kSequenceBytes[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kSequenceBytes - 1)],
            now);
        break;
      }
      case 4: {
        // A report between two keys, each of its bytes at any time: no key of its own.
        static constexpr const char* kReports[] = {
            "\x1b[0n",          "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
            "\x1b[M !!",        "\x1b[32;10;5M",
            "\x1b[<0;12;5m",    "\x1b]11;rgb:0/0/0\x07",
            "\x1bP1$r0m\x1b\\", "\x1b[I",
            "\x1b[4;2$y"};
        now += KeyDecoder::kLoneEscWait;
        run.expire(now);
        run.feed(24, now);  // CAN: whatever was begun is over
        now += KeyDecoder::kLoneEscWait;
        run.expire(now);
        require(!run.decoder.pending());
        const std::string report =
            kReports[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kReports) - 1)];
        const std::uint64_t before = run.keys;
        run.feed('a', now);
        for (std::size_t i = 0; i < report.size(); ++i) {
          // A long first parameter, as a cursor report of many digits has.
          if (i == 2 && report[1] == '[' && report[2] >= '0' && report[2] <= '9' &&
              in.ConsumeBool()) {
            for (int n = in.ConsumeIntegralInRange(0, 600); n > 0; --n) run.feed('7', now);
          }
          now += gap(KeyDecoder::kLoneEscWait - 1);
          run.expire(now);
          run.feed(static_cast<std::uint8_t>(report[i]), now);
        }
        run.feed('b', now);
        require(run.keys == before + 2 && run.last == KeyText::ordinary('b'));
        break;
      }
      default:
        now += gap(2 * KeyDecoder::kLoneEscWait);
        run.feed(in.ConsumeIntegral<std::uint8_t>(), now);
        break;
    }
  }
  // The input ends: what is pending is dropped, and no key comes of it.
  const std::uint64_t keys = run.keys;
  run.decoder.drop();
  run.drain();
  require(run.keys == keys);
  require(!run.decoder.pending());
  require(run.decoder.deadline() == kNoDeadline);
  return 0;
}
