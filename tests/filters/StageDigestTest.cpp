// The stages give the same output bits on every platform and on every kernel
// path: a digest of the outputs of every stage and chain, streamed in irregular
// blocks, is compared with one recorded value.
#include "Digest.h"
#include "DownSampleMultiPrecision.h"
#include "FirCoefficients.h"
#include "LowpassFirFilter.h"
#include "StageReference.h"
#include "UpDownSampleChain.h"
#include "UpSampleMultiPrecision.h"
#include "nspDispatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct Digest {
  // FNV-1a over the samples' bytes, from the start value the recorded digest
  // was made with (one digit short of the usual basis).
  uint64_t value = 1469598103934665603ull;
  void Add(const float* v, int32_t count) {
    value = vqtest::Fnv1a(value, v, sizeof(float) * static_cast<size_t>(count));
  }
};

using BlockFn = std::function<int32_t(int32_t, const float*, int32_t*, float*)>;

// Every block is long enough for three decimators.
void Stream(Digest& d, const BlockFn& doBlock) {
  const std::vector<int> blocks = {443, 500, 1024, 457, 3000, 501, 811};
  const std::vector<float> x = StageReference::UniformNoise(6736, 77u);
  std::vector<float> y(8 * 3000 + 16);
  size_t at = 0;
  for (int n : blocks) {
    int32_t count = 0;
    ASSERT_EQ(doBlock(n, x.data() + at, &count, y.data()), 0) << "block of " << n;
    d.Add(y.data(), count);
    at += n;
  }
}

uint64_t DigestOfEverything() {
  Digest d;
  for (float cutoff : {0.3f, 0.43537414f, 0.6f}) {
    CFirCoefficients c;
    EXPECT_EQ(c.DesignKaiserLowpass(cutoff), 0);
    d.Add(c.GetTaps(), c.GetNofTaps());
  }
  for (int32_t streaming : {0, 1}) {
    {
      CLowpassFirFilter s;
      EXPECT_EQ(s.Initialize(0.53333336f, streaming, 0), 0);
      Stream(d, [&](int32_t n, const float* x, int32_t* c, float* y) {
        return s.DoBlock(n, x, c, y);
      });
    }
    {
      CDownSampleMultiPrecision s;
      EXPECT_EQ(s.Initialize(streaming, 0), 0);
      Stream(d, [&](int32_t n, const float* x, int32_t* c, float* y) {
        return s.DoBlock(n, x, c, y);
      });
    }
    {
      CUpSampleMultiPrecision s;
      EXPECT_EQ(s.Initialize(streaming, 0), 0);
      Stream(d, [&](int32_t n, const float* x, int32_t* c, float* y) {
        return s.DoBlock(n, x, c, y);
      });
    }
    for (int32_t k = 2; k <= 3; ++k) {
      for (bool down : {true, false}) {
        CUpDownSampleChain chain;
        EXPECT_EQ(chain.Initialize(streaming, 0, down ? 0 : k, down ? k : 0, 3000), 0);
        Stream(d, [&](int32_t n, const float* x, int32_t* c, float* y) {
          return chain.DoBlock(n, x, c, y);
        });
        chain.Release();
      }
    }
  }
  return d.value;
}

TEST(StageDigest, SameBitsOnEveryPlatformAndKernelPath) {
  const uint64_t kRecorded = 0xa3f5988ef53f5cbeull;
  for (NspPath path : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
    if (!nspPathSupported(path)) continue;
    SCOPED_TRACE(nspPathName(path));
    nspForcePath(path);
    const uint64_t digest = DigestOfEverything();
    nspClearForcedPath();
    EXPECT_EQ(digest, kRecorded) << std::hex << "0x" << digest;
  }
}

}  // namespace
