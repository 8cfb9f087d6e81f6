// The engine driven by a configuration and a sequence of blocks of any length
// (0, negative, below the shortest, above the largest), with NaN, infinities
// and denormals among the samples. Every call's status and count is checked
// against the count rules; nothing may be written behind GetMaximumNofOutputSamples
// nor into the guard zone after any buffer, and the input stays untouched.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "ResampleEngine.h"
#include "Status.h"

namespace {

namespace S = VQStatus;
using fuzz::GuardedBuffer;
using fuzz::SampleRecipe;

// Output buffers beyond this are not worth the fuzzer's time.
constexpr int64_t kMaxOutput = 1 << 17;
// Front-end buffers grow with the largest block times the upward ratio.
constexpr double kMaxFrontEnd = 1 << 22;

// Half the draws come from a table of common rates and boundary values, because a uniformly drawn
// 32-bit number would hardly ever give a usual ratio, zero or the extremes. The other half may be
// any int32_t, so callers must expect zero and negative rates.
int32_t PickRate(FuzzedDataProvider& fdp) {
  static const int32_t kRates[] = {
      8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200,     96000,     192000,  384000,
      1,    2,     7,     1000,  44101, 0,     -1,    INT32_MIN, INT32_MAX, 1000000, 2999999};
  if (fdp.ConsumeBool()) return fdp.PickValueInArray(kRates);
  return fdp.ConsumeIntegral<int32_t>();
}

// The result may be negative, zero or INT32_MAX. Code that adds to it or uses it as the end of a
// range has to widen or clamp it first, as PickLength does.
int32_t PickMaxBlock(FuzzedDataProvider& fdp) {
  static const int32_t kBlocks[] = {0,  -1,  13,  14,  15,   53,   60,       61,
                                    74, 125, 149, 256, 1024, 4096, INT32_MAX};
  if (fdp.ConsumeBool()) return fdp.PickValueInArray(kBlocks);
  return fdp.ConsumeIntegralInRange<int32_t>(-100, 1 << 14);
}

// Pairs the engine with a small model that predicts its answers. The first three plain fields
// mirror the last Initialize that was really made, while primed and clean describe the current
// stream. Each call on the engine must update the model in step, or later checks will blame the
// engine for a stale expectation.
struct Harness {
  CResampleEngine engine;
  bool initialised = false;
  int32_t mode = 0;
  int32_t maxBlock = 0;
  bool primed = false;  // a streaming block was accepted since the stream began
  bool clean = true;    // every sample of the stream so far was finite and small

  // Runs after Initialize, Reset, a flush and a rejected block. Afterwards a flush in a streaming
  // mode is expected to be refused until another block has been accepted.
  void StreamEnded() {
    primed = false;
    clean = true;
  }

  void Initialize(FuzzedDataProvider& fdp) {
    const int32_t in = PickRate(fdp), out = PickRate(fdp);
    // The range brackets the accepted modes 0 to 3 with one bad value on each side; the next line
    // replaces it with an arbitrary value in about one draw of twenty.
    int32_t m = fdp.ConsumeIntegralInRange<int32_t>(-1, 4);
    if (fdp.ConsumeProbability<float>() < 0.05f) m = fdp.ConsumeIntegral<int32_t>();
    const int32_t reserved =
        fdp.ConsumeProbability<float>() < 0.05f ? fdp.ConsumeIntegral<int32_t>() : 0;
    const int32_t maxNof = PickMaxBlock(fdp);
    // Keep the front end's buffers within the fuzzer's memory.
    if (in > 0 && out > 0 && m >= 1 && m <= 3 &&
        static_cast<double>(std::max(maxNof, 1)) * std::max(1.0, 2.0 * out / in) > kMaxFrontEnd)
      return;
    // A configuration skipped above returns before this call, so the previous engine and its model
    // stay in force together. For example, 8000 to 384000 with blocks of 16384 is estimated at
    // 16384 * 96 = 1572864 and runs, while 1 to 384000 with blocks of 6 gives 4608000 and is
    // skipped.
    const int32_t status = engine.Initialize(in, out, m, reserved, maxNof);
    FUZZ_CHECK(status == S::kOk || status == S::kBuildFailed || status == S::kBadArgument,
               "Initialize(%d, %d, %d, %d, %d) = %d", in, out, m, reserved, maxNof, status);
    // The unsigned cast lets one comparison reject both sides: -1 becomes 4294967295, which is
    // above 3. The check works one way, since other arguments may also earn kBadArgument.
    if (in < 1 || out < 1 || static_cast<uint32_t>(m) > 3u || reserved != 0)
      FUZZ_CHECK(status == S::kBadArgument, "Initialize(%d, %d, %d, %d, %d) = %d", in, out, m,
                 reserved, maxNof, status);
    // The model follows the status even after an earlier success: a failed Initialize must leave
    // the engine uninitialised, which the two calls below confirm.
    initialised = status == S::kOk;
    mode = m;
    maxBlock = maxNof;
    StreamEnded();
    if (!initialised) {
      FUZZ_CHECK(engine.GetMinimumNofInputSamples(0) == S::kNotInitialised, "not initialised");
      FUZZ_CHECK(engine.Reset() == S::kNotInitialised, "Reset after a failed Initialize");
      return;
    }
    const int32_t shortest = engine.GetMinimumNofInputSamples(0);
    FUZZ_CHECK(shortest >= CResampleEngine::kTaps, "shortest block %d", shortest);
    // Mode 0 is exempt because it puts no upper limit on a block, so its shortest block may exceed
    // maxBlock.
    FUZZ_CHECK(mode == 0 || shortest <= maxBlock, "shortest %d above the largest %d", shortest,
               maxBlock);
    // The larger of the two lengths is asked for because in mode 0 maxBlock can be zero or
    // negative.
    FUZZ_CHECK(engine.GetMaximumNofOutputSamples(std::max(shortest, maxBlock)) >= 1,
               "no output room");
  }

  void Queries(FuzzedDataProvider& fdp) {
    const int32_t a = fdp.ConsumeIntegral<int32_t>();
    const int32_t b = fdp.ConsumeIntegral<int32_t>();
    // Ordering the two arguments lets the checks below compare the answers directly for monotonic
    // growth.
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    const int32_t minLo = engine.GetMinimumNofInputSamples(lo);
    const int32_t minHi = engine.GetMinimumNofInputSamples(hi);
    const int32_t maxLo = engine.GetMaximumNofOutputSamples(lo);
    const int32_t maxHi = engine.GetMaximumNofOutputSamples(hi);
    if (!initialised) {
      FUZZ_CHECK(minLo == S::kNotInitialised && maxHi == S::kNotInitialised,
                 "queries before Initialize");
      return;
    }
    for (int32_t r : {minLo, minHi, maxLo, maxHi})
      FUZZ_CHECK(r >= 0 || r == S::kBadArgument, "count query gave %d", r);
    if (lo < 0)
      FUZZ_CHECK(minLo == S::kBadArgument, "GetMinimumNofInputSamples(%d) = %d", lo, minLo);
    // Compared only when both answers are counts; a negative error code on one side would break
    // the order without meaning anything.
    if (minLo >= 0 && minHi >= 0)
      FUZZ_CHECK(minLo <= minHi, "GetMinimumNofInputSamples not monotonic: %d -> %d, %d -> %d", lo,
                 minLo, hi, minHi);
    if (maxLo >= 0 && maxHi >= 0)
      FUZZ_CHECK(maxLo <= maxHi, "GetMaximumNofOutputSamples not monotonic: %d -> %d, %d -> %d", lo,
                 maxLo, hi, maxHi);
  }

  // A missing buffer is refused with -5 and changes nothing: the stream
  // goes on as if the call had not been made.
  void MissingBuffers(FuzzedDataProvider& fdp) {
    const int32_t n = fdp.ConsumeIntegralInRange<int32_t>(-1, 2000);
    float x[1] = {0.0f}, y[1] = {0.0f};
    // Starts negative so that both an untouched count and one set to zero pass the check at the
    // end, while a positive count fails.
    int32_t count = -1;
    int32_t status;
    switch (fdp.ConsumeIntegralInRange<int>(0, 2)) {
      case 0: status = engine.DoBlock(n, x, nullptr, y); break;
      case 1: status = engine.DoBlock(n, x, &count, nullptr); break;
      // The length is forced above zero because a null input is legitimate for a flush: n = 0
      // becomes 1 here, whereas the other two cases may keep 0.
      default: status = engine.DoBlock(n > 0 ? n : 1, nullptr, &count, y); break;
    }
    if (!initialised) {
      FUZZ_CHECK(status == S::kNotInitialised, "missing buffer before Initialize = %d", status);
      return;
    }
    // The model is left alone on purpose. If the stream was primed, a later flush is still
    // expected to succeed, which exposes a refused call that disturbed the engine.
    FUZZ_CHECK(status == S::kBadArgument, "missing buffer = %d", status);
    FUZZ_CHECK(count <= 0, "missing buffer reported %d outputs", count);
  }

  // Aims at the edges of the accepted range: zero, negatives, just below the shortest, the
  // shortest, the largest and just above it. Remaining draws are ordinary lengths, with small ones
  // favoured to keep runs quick.
  int32_t PickLength(FuzzedDataProvider& fdp) {
    const int32_t shortest = initialised ? engine.GetMinimumNofInputSamples(0) : 14;
    switch (fdp.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: return 0;
      case 1: return fdp.ConsumeIntegralInRange<int32_t>(INT32_MIN, 0);
      case 2:
        return static_cast<int32_t>(std::max<int64_t>(
            INT32_MIN, int64_t{shortest} - fdp.ConsumeIntegralInRange<int32_t>(1, 3)));
      case 3: return shortest;
      case 4: return maxBlock;
      case 5:
        // Widened to 64 bits because maxBlock may be INT32_MAX, where adding 1 to 3 would
        // overflow; the result is clamped back to INT32_MAX.
        return static_cast<int32_t>(std::min<int64_t>(
            INT32_MAX, int64_t{maxBlock} + fdp.ConsumeIntegralInRange<int32_t>(1, 3)));
      case 6: return fdp.ConsumeIntegralInRange<int32_t>(1, 64);
      case 7:
        // The inner max keeps the range valid when maxBlock is zero or negative, since the
        // provider requires the lower end not to exceed the upper.
        return fdp.ConsumeIntegralInRange<int32_t>(1, std::max(1, std::min(maxBlock, 1 << 14)));
      default: return fdp.ConsumeIntegralInRange<int32_t>(1, std::max(1, std::min(maxBlock, 1024)));
    }
  }

  // Makes one DoBlock call and compares status, count, written samples and input with the model.
  // Both early returns for oversized work come before the call, so they leave engine and model
  // unchanged.
  void Block(FuzzedDataProvider& fdp) {
    const int32_t n = PickLength(fdp);
    const SampleRecipe recipe = SampleRecipe::From(fdp);
    if (n > (1 << 20)) return;

    // Room the rules promise is enough: GetMaximumNofOutputSamples of the
    // block, of the flush block for a flush, and for a block below the
    // shortest (which a primed stream may still take) that of the shortest.
    int64_t room = 0;
    const int32_t shortest = initialised ? engine.GetMinimumNofInputSamples(0) : -1;
    if (initialised) {
      // With a shortest block of 53 and a largest of 256, a block of 20 is sized as 53, and a
      // flush as 53 in mode 0 or 256 in the other modes.
      int32_t sizing = n;
      if (n == 0) sizing = mode == 0 ? shortest : maxBlock;
      if (sizing < shortest) sizing = shortest;
      const int32_t bound = engine.GetMaximumNofOutputSamples(sizing);
      FUZZ_CHECK(bound >= 0 || n > maxBlock, "GetMaximumNofOutputSamples(%d) = %d", sizing, bound);
      // An error code becomes zero room, so a block above the largest must not write a single
      // sample.
      room = std::max(bound, 0);
    }
    if (room > kMaxOutput) return;

    // The extra samples behind the block are filled too, so there is valid storage even for a
    // negative length, and the comparison with the copy covers them.
    std::vector<float> input(static_cast<size_t>(std::max(n, 0)) + GuardedBuffer::kGuard);
    recipe.Fill(input.data(), static_cast<int64_t>(input.size()));
    const std::vector<float> inputCopy = input;
    GuardedBuffer out(room);
    // An impossible count, so a call that leaves it unset fails the range check below.
    int32_t count = -12345;
    const bool nullInput = n == 0 && fdp.ConsumeBool();
    const int32_t status =
        engine.DoBlock(n, nullInput ? nullptr : input.data(), &count, out.data());

    FUZZ_CHECK(status == S::kOk || status == S::kBlockRejected || status == S::kNotInitialised,
               "DoBlock(%d) = %d", n, status);
    // Compares bytes rather than values, because a NaN sample would differ from itself.
    FUZZ_CHECK(std::memcmp(input.data(), inputCopy.data(), input.size() * sizeof(float)) == 0,
               "DoBlock(%d) changed its input", n);
    FUZZ_CHECK(count >= 0 && count <= room, "DoBlock(%d) = %d wrote %d outputs, room %lld", n,
               status, count, static_cast<long long>(room));
    if (status != S::kOk)
      FUZZ_CHECK(count == 0, "failed DoBlock(%d) = %d reported %d outputs", n, status, count);
    // Starts at the reported count, not at the end of the room. With room for 100 and a count of
    // 40, positions 40 to 163 must still hold the pattern.
    const int64_t touched = out.FirstTouched(count);
    FUZZ_CHECK(touched < 0, "DoBlock(%d) wrote at %lld behind its %d outputs (room %lld)", n,
               static_cast<long long>(touched), count, static_cast<long long>(room));

    if (!initialised) {
      FUZZ_CHECK(status == S::kNotInitialised, "DoBlock before Initialize = %d", status);
      return;
    }
    FUZZ_CHECK(status != S::kNotInitialised, "initialised engine said not initialised");
    // Modes 0 and 3 carry history from block to block; the other two treat each block as one
    // period and have nothing to flush.
    const bool streaming = mode == 0 || mode == 3;

    if (n == 0) {
      // A flush: refused before the stream is primed, otherwise accepted.
      const int32_t expected = (!streaming || primed) ? S::kOk : S::kBlockRejected;
      FUZZ_CHECK(status == expected, "flush = %d, expected %d (mode %d)", status, expected, mode);
      if (!streaming) FUZZ_CHECK(count == 0, "block-periodic flush gave %d outputs", count);
      StreamEnded();
      return;
    }

    // A block between the shortest and the largest is always accepted.
    const bool fits = n >= shortest && (mode == 0 || n <= maxBlock);
    if (fits)
      FUZZ_CHECK(status == S::kOk, "DoBlock(%d) = %d; shortest %d, largest %d, mode %d", n, status,
                 shortest, maxBlock, mode);
    // Lengths from 1 to just below the shortest fall in neither check, since a primed stream may
    // take them. With limits 53 and 256 outside mode 0, 53 to 256 must pass, -1 and 257 must fail,
    // and 52 may do either.
    if (n < 0 || (mode != 0 && n > maxBlock))
      FUZZ_CHECK(status == S::kBlockRejected, "DoBlock(%d) = %d; largest %d", n, status, maxBlock);
    if (status != S::kOk) {
      StreamEnded();
      return;
    }
    // A block-periodic result depends on its own block alone, so earlier samples are forgotten. In
    // a stream one bad sample keeps clean false until the stream ends.
    if (!streaming) clean = true;
    clean = clean && recipe.Clean();
    if (streaming) primed = true;
    if (clean) {
      // The bound also catches NaN, because the comparison is then false and the check fails.
      for (int32_t i = 0; i < count; ++i)
        FUZZ_CHECK(std::fabs(out.data()[i]) <= 64.0f, "output %d of a clean block is %g", i,
                   static_cast<double>(out.data()[i]));
    }
  }
};

}  // namespace

// Always starts with an Initialize, then makes up to 32 calls while input remains. Eight of the
// twelve choices go to Block, where most of the engine's state changes happen.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  Harness h;
  h.Initialize(fdp);
  for (int call = 0; call < 32 && fdp.remaining_bytes() > 0; ++call) {
    switch (fdp.ConsumeIntegralInRange<int>(0, 11)) {
      case 0: h.Initialize(fdp); break;
      case 1: {
        const int32_t status = h.engine.Reset();
        FUZZ_CHECK(status == (h.initialised ? S::kOk : S::kNotInitialised), "Reset = %d", status);
        h.StreamEnded();
        break;
      }
      case 2: h.Queries(fdp); break;
      case 3: h.MissingBuffers(fdp); break;
      default: h.Block(fdp); break;
    }
  }
  return 0;
}
