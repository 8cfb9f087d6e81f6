// One digest of the output bits of long, irregularly blocked streams in every
// mode: the native and both Windows builds must reproduce the same value, on
// every CPU path this machine has (forced for the FIR library and the kernel
// at once).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ResampleEngine.h"
#include "Status.h"
#include "StreamTestKit.h"
#include "nspDispatch.h"

namespace {

using namespace stream_test;

// maxBlock goes to Initialize and, outside mode 0, also caps the random block sizes.
struct DigestConfig {
  int32_t in, out, mode, maxBlock;
};

// One hash runs through all configurations, so their order is part of the digest. Each gets a new
// engine, so no stream state carries over.
uint64_t DigestOnPath(const DigestConfig* configs, size_t count, const std::vector<float>& signal) {
  uint64_t h = vqtest::kFnvBasis;
  for (size_t i = 0; i < count; ++i) {
    const DigestConfig& c = configs[i];
    CResampleEngine engine;
    EXPECT_EQ(engine.Initialize(c.in, c.out, c.mode, 0, c.maxBlock), VQStatus::kOk);
    const int32_t shortest = engine.GetMinimumNofInputSamples(0);
    const int32_t longest = c.mode == 0 ? 4096 : c.maxBlock;
    // The seed depends only on the mode (102 for mode 3), so every path and platform asks for the
    // same blocking.
    const std::vector<int> sizes =
        c.mode == 0 ? IrregularBlocks(static_cast<int>(signal.size()))
                    : RandomBlocks(static_cast<int>(signal.size()), shortest, longest, 99 + c.mode);
    const StreamResult r = Stream(engine, signal, sizes, c.mode == 0 ? shortest : longest);
    // The counts are hashed ahead of the samples, so outputs that move from one block to another
    // change the digest even when the samples stay the same.
    h = Fnv1a(h, r.counts.data(), 4 * r.counts.size());
    h = Fnv1a(h, r.samples.data(), 4 * r.samples.size());
  }
  return h;
}

// The digest on every supported path; they must all agree.
uint64_t DigestOf(const DigestConfig* configs, size_t count, const std::vector<float>& signal) {
  // The first supported path sets the reference. A separate flag marks it as set, since 0 is
  // itself a possible digest.
  uint64_t first = 0;
  bool any = false;
  for (NspPath path : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
    if (!nspPathSupported(path)) continue;
    // Must come before DigestOnPath, because an engine takes its kernel path in Initialize.
    // Clearing it afterwards keeps the forced path from leaking into later tests.
    nspForcePath(path);
    const uint64_t h = DigestOnPath(configs, count, signal);
    nspClearForcedPath();
    if (!any) first = h;
    any = true;
    // A non-fatal check, so the remaining paths still run and each one that differs is named.
    EXPECT_EQ(h, first) << nspPathName(path);
  }
  return first;
}

// Mode 0 throughout, with rates up and down, equal rates and the small pair 7 to 3. Changing the
// list, its order or the signal's length or seed needs a new recorded value.
TEST(CrossPlatform, KernelOnlyDigest) {
  const DigestConfig configs[] = {
      {44100, 48000, 0, 4096},  {48000, 44100, 0, 4096}, {8000, 16000, 0, 4096},
      {48000, 8000, 0, 4096},   {96000, 44100, 0, 4096}, {22050, 96000, 0, 4096},
      {44100, 44100, 0, 4096},  {7, 3, 0, 4096},         {11025, 48000, 0, 4096},
      {192000, 44100, 0, 4096},
  };
  const uint64_t h = DigestOf(configs, sizeof configs / sizeof configs[0], SmoothNoise(30000, 1));
  EXPECT_EQ(h, 0x5018c4382b93d93cull) << std::hex << h;
}

// Modes 1 to 3, with blocks drawn between each engine's minimum and maxBlock. DigestOf has already
// compared the paths with each other, so the recorded value ties that common result to the other
// builds.
TEST(CrossPlatform, FrontEndDigest) {
  const DigestConfig configs[] = {
      {44100, 48000, 3, 1024}, {48000, 44100, 3, 1024}, {48000, 32000, 3, 1024},
      {48000, 8000, 3, 1024},  {8000, 48000, 3, 700},   {96000, 44100, 3, 2048},
      {44100, 44100, 3, 1024}, {22050, 96000, 3, 1024}, {48000, 32000, 1, 1024},
      {48000, 8000, 1, 1024},  {44100, 48000, 1, 1024}, {48000, 24000, 2, 1024},
      {44100, 48000, 2, 1024}, {48000, 8000, 2, 1024},
  };
  const uint64_t h = DigestOf(configs, sizeof configs / sizeof configs[0], SmoothNoise(20000, 2));
  EXPECT_EQ(h, 0xa3c336b18674ce21ull) << std::hex << h;
}

}  // namespace
