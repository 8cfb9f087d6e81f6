// Every CPU path this machine has gives the same bits through the C
// interface: the objects' digests and an exact conversion. Built with the
// interface linked in, so that forcing a path reaches its engines.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ApiStreams.h"
#include "nspDispatch.h"

namespace {

using namespace api_test;

std::vector<float> ExactStereo() {
  const auto planar = Channels(2, 40000, 77);
  const std::vector<float> x = Interleave(planar);
  Resampler r = Exact(44100, 48000, 2);
  std::vector<float> out(static_cast<size_t>(2 * dzr_resampler_max_output(r.get(), 40000)));
  int64_t n = 0, tail = 0;
  const int64_t capacity = static_cast<int64_t>(out.size()) / 2;
  EXPECT_EQ(dzr_resampler_process_interleaved(r.get(), x.data(), 40000, out.data(), capacity, &n),
            DZR_OK);
  EXPECT_EQ(dzr_resampler_flush_interleaved(r.get(), out.data() + 2 * n, capacity - n, &tail),
            DZR_OK);
  out.resize(static_cast<size_t>(2 * (n + tail)));
  return out;
}

TEST(CApiPaths, EveryPathGivesTheSameBits) {
  std::vector<float> first;
  int paths = 0;
  for (NspPath path : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
    if (!nspPathSupported(path)) continue;
    nspForcePath(path);
    EXPECT_EQ(StreamResamplerDigest(), kResamplerDigest) << nspPathName(path);
    EXPECT_EQ(UpSamplerDigest(), kUpSamplerDigest) << nspPathName(path);
    EXPECT_EQ(InterpolatorDigest(), kInterpolatorDigest) << nspPathName(path);
    const std::vector<float> exact = ExactStereo();
    nspClearForcedPath();
    if (paths++ == 0)
      first = exact;
    else
      EXPECT_EQ(exact, first) << nspPathName(path);
  }
  EXPECT_GE(paths, 2);
}

}  // namespace
