// Fuzzes the key decoder: never more keys than bytes, and a lone Esc always gives Esc.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "platform/KeyDecoder.h"

namespace {

using glimra::platform::KeyDecoder;
using glimra::platform::KeyQueue;
using glimra::platform::KeyText;

void require(bool condition) {
  if (!condition) std::abort();
}

struct Run {
  KeyDecoder decoder;
  KeyQueue queue;
  std::uint64_t bytes = 0;
  std::uint64_t keys = 0;

  // Takes what the decoder gave; every key is ordinary or extended, never empty.
  void drain() {
    while (!queue.empty()) {
      const KeyText k = queue.pop();
      require(k.length == 1 || (k.length == 2 && k.bytes[0] == 0));
      ++keys;
    }
    require(keys <= bytes);
  }
  void feed(std::uint8_t byte, std::int64_t now) {
    ++bytes;
    decoder.feed(byte, now, queue);
    drain();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Run run;
  // Times as the monotonic clock gives them: never backwards, far from overflow.
  std::int64_t now = in.ConsumeIntegralInRange<std::int64_t>(0, std::int64_t{1} << 62);
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        run.decoder.expire(now, run.queue);
        run.drain();
        break;
      case 1: {
        // A lone Esc: whatever was pending is finished first, then Esc waits.
        run.decoder.flush(run.queue);
        run.drain();
        require(!run.decoder.pending());
        const std::uint64_t before = run.keys;
        run.feed(27, now);
        require(run.decoder.pending());
        run.decoder.expire(now + KeyDecoder::kEscTimeout - 1, run.queue);
        require(run.queue.empty());
        now += KeyDecoder::kEscTimeout + in.ConsumeIntegralInRange<std::int64_t>(0, 1'000'000);
        run.decoder.expire(now, run.queue);
        require(run.queue.size() == 1);
        require(run.queue.pop() == KeyText::ordinary(27));
        ++run.keys;
        require(run.keys == before + 1 && !run.decoder.pending());
        break;
      }
      default:
        now += in.ConsumeIntegralInRange<std::int64_t>(0, 2 * KeyDecoder::kEscTimeout);
        run.feed(in.ConsumeIntegral<std::uint8_t>(), now);
        break;
    }
  }
  run.decoder.flush(run.queue);
  run.drain();
  require(!run.decoder.pending());
  return 0;
}
