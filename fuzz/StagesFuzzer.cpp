// The filter stages and the octave chain with any arguments and block
// lengths: each call's status and count against the stage's rules, outputs
// only within the room the rules give, block-periodic blocks independent of
// each other, and a streaming stage's output independent of how its input
// was split into blocks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "DownSampleMultiPrecision.h"
#include "FuzzSupport.h"
#include "LowpassFirFilter.h"
#include "Status.h"
#include "UpDownSampleChain.h"
#include "UpDownSampleMultiPrecisionBase.h"
#include "UpSampleMultiPrecision.h"

namespace {

using fuzz::Bits;
using fuzz::GuardedBuffer;
using fuzz::SampleRecipe;

enum Kind { kLowpass, kDown, kUp, kBase, kChain, kKinds };

constexpr int64_t kMaxSamples = 1 << 18;

// One stage of any kind behind one interface, with its count model.
struct Stage {
  Kind kind = kBase;
  std::unique_ptr<CLowpassFirFilter> lowpass;
  std::unique_ptr<CUpDownSampleMultiPrecisionBase> two;  // decimator, interpolator or base
  std::unique_ptr<CUpDownSampleChain> chain;
  bool configured = false;
  bool streaming = false;
  bool primed = false;
  int32_t leftover = 0;
  int32_t stages = 1, up = 0, down = 0, maxBlock = 0;

  int32_t Initialize(Kind k, float cutoff, int32_t mode, int32_t reserved, int32_t nUp,
                     int32_t nDown, int32_t max) {
    kind = k;
    int32_t status = 0;
    switch (k) {
      case kLowpass:
        lowpass.reset(new CLowpassFirFilter());
        status = lowpass->Initialize(cutoff, mode, reserved);
        FUZZ_CHECK(
            status == (cutoff >= 0.3f && cutoff <= 0.6f && (mode == 0 || mode == 1) && reserved == 0
                           ? 0
                           : -1),
            "lowpass Initialize(%a, %d, %d) = %d", static_cast<double>(cutoff), mode, reserved,
            status);
        break;
      case kDown:
      case kUp:
      case kBase:
        if (k == kDown) two.reset(new CDownSampleMultiPrecision());
        if (k == kUp) two.reset(new CUpSampleMultiPrecision());
        if (k == kBase) two.reset(new CUpDownSampleMultiPrecisionBase());
        status = two->Initialize(mode, reserved);
        if (k != kBase)
          FUZZ_CHECK(status == ((mode == 0 || mode == 1) && reserved == 0 ? 0 : -1),
                     "stage Initialize(%d, %d) = %d", mode, reserved, status);
        else
          FUZZ_CHECK(status == 0, "base Initialize = %d", status);
        break;
      default: {
        chain.reset(new CUpDownSampleChain());
        status = chain->Initialize(mode, reserved, nUp, nDown, max);
        const bool valid = (mode == 0 || mode == 1) && reserved == 0 && !(nUp != 0 && nDown != 0);
        FUZZ_CHECK(status == 0 || status == -1, "chain Initialize = %d", status);
        if (!valid)
          FUZZ_CHECK(status == -1, "chain Initialize(%d, %d, %d, %d, %d) accepted", mode, reserved,
                     nUp, nDown, max);
        up = nUp;
        down = nDown;
        stages = nUp != 0 ? nUp : nDown != 0 ? nDown : 1;
        maxBlock = max;
        break;
      }
    }
    configured = status == 0;
    streaming = mode == 1;
    primed = false;
    leftover = 0;
    return status;
  }

  // The most samples a block of n makes the stage write.
  int64_t Room(int64_t n) {
    if (n <= 0) return 0;
    switch (kind) {
      case kLowpass: return n;
      case kDown: return (n + 1) / 2;
      case kUp: return 2 * n;
      case kBase: return n;
      default: {
        const int32_t r = chain->GetMaximumNofOutputSamples(static_cast<int32_t>(n));
        FUZZ_CHECK(!configured || r >= 0, "chain GetMaximumNofOutputSamples(%lld) = %d",
                   static_cast<long long>(n), r);
        return std::max(r, 0);
      }
    }
  }

  int32_t DoBlock(int32_t n, const float* x, int32_t* pCount, float* y) {
    switch (kind) {
      case kLowpass: return lowpass->DoBlock(n, x, pCount, y);
      case kChain: return chain->DoBlock(n, x, pCount, y);
      default: return two->DoBlock(n, x, pCount, y);
    }
  }

  // The status and count the rules give a block of n for a single stage, and
  // the state it leaves; the chain is checked by its own composition.
  void Expect(int32_t n, int32_t* pStatus, int64_t* pCount) {
    *pCount = 0;
    if (!configured && kind != kBase) {
      *pStatus = -3;
      return;
    }
    switch (kind) {
      case kLowpass:
        if (n < 61) {
          *pStatus = -2;
          return;
        }
        *pStatus = 0;
        *pCount = (streaming && !primed) ? n - 60 : n;
        primed = streaming;
        return;
      case kDown:
        if (n <= 49) {
          *pStatus = -4;
          return;
        }
        *pStatus = 0;
        if (!streaming) {
          *pCount = (n + 1) / 2;
          return;
        }
        if (!primed) {
          const int32_t q = (n - 49) / 2;
          *pCount = q;
          leftover = n - 49 - 2 * q;
        } else if (leftover == 1) {
          const int32_t q = (n - 1) / 2;
          *pCount = q + 1;
          leftover = n - 1 - 2 * q;
        } else {
          *pCount = n / 2;
          leftover = n % 2;
        }
        primed = true;
        return;
      case kUp:
        if (n <= 49) {
          *pStatus = -4;
          return;
        }
        *pStatus = 0;
        *pCount = (streaming && !primed) ? 2 * (n - 25) : 2 * static_cast<int64_t>(n);
        primed = streaming;
        return;
      case kBase:
        *pStatus = 0;
        *pCount = std::max(n, 0);
        return;
      default:
        *pStatus = 1;  // composed below
        return;
    }
  }
};

float PickCutoff(FuzzedDataProvider& fdp) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return fuzz::FromBits(fdp.ConsumeIntegral<uint32_t>());
    case 1: return fuzz::Extreme(fdp.ConsumeIntegral<uint8_t>());
    case 2: return fdp.PickValueInArray({0.3f, 0.6f, 0.29999998f, 0.60000008f, 0.43537414f});
    default: return fdp.ConsumeFloatingPointInRange<float>(0.3f, 0.6f);
  }
}

int32_t PickLength(FuzzedDataProvider& fdp, int32_t max) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 6)) {
    case 0: return fdp.ConsumeIntegral<int32_t>();
    case 1: return fdp.ConsumeIntegralInRange<int32_t>(-2, 2);
    case 2: return fdp.PickValueInArray({48, 49, 50, 51, 60, 61, 62, 98, 99, 148, 149, 150});
    case 3:
      return static_cast<int32_t>(std::clamp<int64_t>(
          int64_t{max} + fdp.ConsumeIntegralInRange<int32_t>(-2, 2), INT32_MIN, INT32_MAX));
    default: return fdp.ConsumeIntegralInRange<int32_t>(1, 4096);
  }
}

bool SameBits(float a, float b) {
  return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  const Kind kind = static_cast<Kind>(fdp.ConsumeIntegralInRange<int>(0, kKinds - 1));
  const float cutoff = PickCutoff(fdp);
  int32_t mode = fdp.ConsumeIntegralInRange<int32_t>(0, 1);
  if (fdp.ConsumeProbability<float>() < 0.05f) mode = fdp.ConsumeIntegral<int32_t>();
  const int32_t reserved =
      fdp.ConsumeProbability<float>() < 0.05f ? fdp.ConsumeIntegral<int32_t>() : 0;
  int32_t nUp = 0, nDown = 0;
  if (fdp.ConsumeBool()) nUp = fdp.ConsumeIntegralInRange<int32_t>(-1, 6);
  if (fdp.ConsumeBool()) nDown = fdp.ConsumeIntegralInRange<int32_t>(-1, 8);
  if (fdp.ConsumeProbability<float>() < 0.02f) nUp = fdp.ConsumeIntegral<int32_t>();
  int32_t max = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int32_t>(-1, 5000)
                                  : fdp.ConsumeIntegral<int32_t>();
  // Keep a chain's work buffers within the fuzzer's memory.
  if (kind == kChain && max > 4 * kMaxSamples) max = 4 * kMaxSamples;
  if (kind == kChain && nUp > 0 &&
      static_cast<double>(max) * std::ldexp(1.0, std::min(nUp, 40)) > kMaxSamples)
    max = static_cast<int32_t>(kMaxSamples >> std::min(nUp, 18));

  Stage stage;
  const bool configured = stage.Initialize(kind, cutoff, mode, reserved, nUp, nDown, max) == 0;
  // Before the fuzzed sequence, the stage may be initialised once more
  // (the two-times stages then start a new stream).
  if (configured && (kind == kDown || kind == kUp) && fdp.ConsumeBool())
    FUZZ_CHECK(stage.two->Initialize(mode, 0) == 0, "second Initialize");
  if (!configured && kind == kChain)
    FUZZ_CHECK(stage.chain->GetMaximumNofOutputSamples(100) == -3, "unconfigured chain counts");

  std::vector<float> stream, streamOut;
  bool splitInvariant = stage.streaming;
  for (int call = 0; call < 24 && fdp.remaining_bytes() > 0; ++call) {
    const int32_t n = PickLength(fdp, kind == kChain ? max : 4096);
    const SampleRecipe recipe = SampleRecipe::From(fdp);
    if (n > kMaxSamples) continue;
    const int64_t room = stage.Room(n);
    if (room > 4 * kMaxSamples) continue;
    std::vector<float> x(static_cast<size_t>(std::max(n, 0)) + GuardedBuffer::kGuard);
    recipe.Fill(x.data(), static_cast<int64_t>(x.size()));
    const std::vector<float> copy = x;
    GuardedBuffer y(room);
    int32_t count = -12345;
    int32_t expectedStatus;
    int64_t expectedCount;
    stage.Expect(n, &expectedStatus, &expectedCount);
    const int32_t status = stage.DoBlock(n, x.data(), &count, y.data());

    FUZZ_CHECK(std::equal(x.begin(), x.end(), copy.begin(),
                          [](float a, float b) { return Bits(a) == Bits(b); }),
               "kind %d changed its input", kind);
    if (kind == kChain) {
      FUZZ_CHECK(status == 0 || status == -2 || status == -3 || status == -4,
                 "chain DoBlock(%d) = %d", n, status);
      if (!configured) FUZZ_CHECK(status == -3, "unconfigured chain DoBlock = %d", status);
      if (configured && n > max)
        FUZZ_CHECK(status == -2, "chain DoBlock(%d) above its largest %d = %d", n, max, status);
      if (status != 0) {
        splitInvariant = false;
        continue;
      }
      FUZZ_CHECK(count >= 0 && count <= room, "chain DoBlock(%d) count %d, room %lld", n, count,
                 static_cast<long long>(room));
    } else {
      FUZZ_CHECK(status == expectedStatus, "kind %d DoBlock(%d) = %d, expected %d", kind, n, status,
                 expectedStatus);
      if (status != 0) continue;
      FUZZ_CHECK(count == expectedCount, "kind %d DoBlock(%d) count %d, expected %lld", kind, n,
                 count, static_cast<long long>(expectedCount));
    }
    const int64_t touched = y.FirstTouched(count);
    FUZZ_CHECK(touched < 0, "kind %d DoBlock(%d) wrote at %lld behind %d outputs", kind, n,
               static_cast<long long>(touched), count);

    if (!stage.streaming && kind != kBase) {
      // Block-periodic blocks carry nothing: the same block again gives the same bits.
      GuardedBuffer again(room);
      int32_t count2 = 0;
      FUZZ_CHECK(stage.DoBlock(n, x.data(), &count2, again.data()) == 0 && count2 == count,
                 "repeat of a block");
      for (int32_t i = 0; i < count; ++i)
        FUZZ_CHECK(SameBits(again.data()[i], y.data()[i]),
                   "kind %d block-periodic repeat differs at %d", kind, i);
    }
    if (stage.streaming) {
      stream.insert(stream.end(), x.begin(), x.begin() + std::max(n, 0));
      streamOut.insert(streamOut.end(), y.data(), y.data() + count);
    }
  }

  // The stream once more through a twin in one block gives the same bits.
  if (splitInvariant && configured && !stream.empty() &&
      stream.size() <= static_cast<size_t>(kMaxSamples)) {
    Stage twin;
    const int32_t whole = static_cast<int32_t>(stream.size());
    if (twin.Initialize(kind, cutoff, mode, reserved, nUp, nDown, std::max(max, whole)) == 0) {
      const int64_t room = twin.Room(whole);
      if (room <= 4 * kMaxSamples) {
        GuardedBuffer y(room);
        int32_t count = 0;
        const int32_t status = twin.DoBlock(whole, stream.data(), &count, y.data());
        FUZZ_CHECK(status == 0, "twin's single block of %d = %d", whole, status);
        FUZZ_CHECK(static_cast<size_t>(count) == streamOut.size(),
                   "kind %d: one block gave %d outputs, the split stream %zu", kind, count,
                   streamOut.size());
        for (int32_t i = 0; i < count; ++i)
          FUZZ_CHECK(SameBits(y.data()[i], streamOut[static_cast<size_t>(i)]),
                     "kind %d: split stream differs at %d of %d", kind, i, count);
      }
    }
  }
  return 0;
}
