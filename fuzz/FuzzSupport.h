// Shared pieces of the fuzz targets: a check that stops the run with a
// message, sample blocks with non-finite and extreme values mixed in, and
// buffers with a guard zone behind them.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "Lcg.h"

#define FUZZ_CHECK(cond, ...)                                                           \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "check failed at %s:%d: %s\n  ", __FILE__, __LINE__, #cond); \
      std::fprintf(stderr, __VA_ARGS__);                                                \
      std::fprintf(stderr, "\n");                                                       \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

namespace fuzz {

inline uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

inline float FromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}

// Values that break arithmetic: NaN, infinities, denormals, the extremes.
inline float Extreme(uint8_t which) {
  static const float kValues[] = {
      std::numeric_limits<float>::quiet_NaN(),
      std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::denorm_min(),
      -std::numeric_limits<float>::denorm_min(),
      1e-40f,
      std::numeric_limits<float>::min(),
      std::numeric_limits<float>::max(),
      -std::numeric_limits<float>::max(),
      -0.0f,
      0.0f,
      1.0f,
      -1.0f,
      1e30f,
      FromBits(0x7fa00001u),  // signalling NaN
      FromBits(0xffc00000u),  // negative NaN
  };
  return kValues[which % (sizeof kValues / sizeof kValues[0])];
}

// How a block's samples are made: a few leading raw bit patterns from the
// input, then a cheap generator with extreme values mixed in at a chosen density.
struct SampleRecipe {
  uint32_t seed = 1;
  uint8_t extremeDensity = 0;  // out of 256; 0: none
  uint8_t extremeKind = 0;     // 255: any of them
  uint8_t scale = 0;           // 0: [-1, 1), 1: denormal, 2: huge, other: [-1, 1)
  std::vector<uint32_t> raw;

  static SampleRecipe From(FuzzedDataProvider& fdp) {
    SampleRecipe r;
    r.seed = fdp.ConsumeIntegral<uint32_t>();
    r.extremeDensity = fdp.ConsumeBool() ? fdp.ConsumeIntegral<uint8_t>() : 0;
    r.extremeKind = fdp.ConsumeIntegral<uint8_t>();
    r.scale = fdp.ConsumeIntegralInRange<uint8_t>(0, 7);
    const size_t nRaw = fdp.ConsumeIntegralInRange<size_t>(0, 8);
    for (size_t i = 0; i < nRaw && fdp.remaining_bytes() >= 4; ++i)
      r.raw.push_back(fdp.ConsumeIntegral<uint32_t>());
    return r;
  }

  // True when every sample made is finite and at most 1 in magnitude.
  bool Clean() const {
    if (extremeDensity != 0 || scale == 2) return false;
    for (uint32_t b : raw) {
      const float v = FromBits(b);
      if (!(v >= -1.0f && v <= 1.0f)) return false;
    }
    return true;
  }

  void Fill(float* x, int64_t n) const {
    vqtest::CLcg lcg(seed);
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t state = lcg.Next();
      float v = vqtest::CLcg::Centred(state);
      if (scale == 1) v *= 1e-40f;
      if (scale == 2) v *= 1e36f;
      if (extremeDensity != 0 && ((state >> 3) & 255u) < extremeDensity)
        v = Extreme(extremeKind == 255 ? static_cast<uint8_t>(state >> 24) : extremeKind);
      if (static_cast<size_t>(i) < raw.size()) v = FromBits(raw[i]);
      x[i] = v;
    }
  }
};

// A float buffer of `size` samples followed by a guard zone of kGuard
// samples, all set to a NaN pattern no arithmetic produces.
class GuardedBuffer {
 public:
  static constexpr uint32_t kPattern = 0x7fbadbadu;
  static constexpr int64_t kGuard = 64;

  explicit GuardedBuffer(int64_t size)
      : n(size < 0 ? 0 : size), v(static_cast<size_t>(n + kGuard)) {
    const float p = FromBits(kPattern);
    for (float& f : v) f = p;
  }
  float* data() { return v.data(); }
  int64_t size() const { return n; }
  // The first position from `from` on whose content was changed, or -1.
  int64_t FirstTouched(int64_t from) const {
    for (int64_t i = from; i < n + kGuard; ++i)
      if (Bits(v[static_cast<size_t>(i)]) != kPattern) return i;
    return -1;
  }

 private:
  int64_t n;
  std::vector<float> v;
};

}  // namespace fuzz
