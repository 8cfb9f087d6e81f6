// dzr_interpolator: the interpolator object's bits per channel, both rules,
// and arguments checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ApiStreams.h"
#include "InterpolatorStream.h"

namespace {

using namespace api_test;

Interpolator Make(int32_t channels) {
  dzr_interpolator* p = nullptr;
  EXPECT_EQ(dzr_interpolator_create(channels, &p), DZR_OK);
  return Interpolator(p);
}

TEST(Interpolator, StreamGivesTheObjectDigest) {
  const uint64_t h = InterpolatorDigest();
  EXPECT_EQ(h, kInterpolatorDigest) << std::hex << h;
}

// Several channels meet the same positions: each gives what a one-channel
// stream gives, through either layout and either rule.
TEST(Interpolator, ChannelsGiveTheMonoBits) {
  const int nch = 4, n = 300;
  const auto planar = Channels(nch, 3 * n, 21);
  std::vector<float> positions;
  for (int k = 0; k < 400; ++k) positions.push_back(-7.0f + 0.77f * static_cast<float>(k));
  const int m = static_cast<int>(positions.size());
  for (int32_t rule : {DZR_STOP_AT_REACH, DZR_ZERO_OUT_OF_REACH}) {
    std::vector<CInterpolatorStream> mono(nch);
    Interpolator a = Make(nch), b = Make(nch);
    for (int block = 0; block < 3; ++block) {
      std::vector<std::vector<float>> expected(nch, std::vector<float>(m));
      int32_t count = -1;
      for (int c = 0; c < nch; ++c) {
        const float* x = planar[c].data() + block * n;
        count = rule == DZR_STOP_AT_REACH
                    ? mono[c].EvaluateUntilOutOfReach(x, n, positions.data(), m, expected[c].data())
                    : (mono[c].EvaluateEvery(x, n, positions.data(), m, expected[c].data()), m);
        expected[c].resize(count);
      }
      std::vector<std::vector<float>> blockIn(nch);
      for (int c = 0; c < nch; ++c)
        blockIn[c].assign(planar[c].begin() + block * n, planar[c].begin() + (block + 1) * n);
      const std::vector<float> in = Interleave(blockIn);
      std::vector<float> out(static_cast<size_t>(m * nch), kCanary);
      int64_t written = -1;
      ASSERT_EQ(dzr_interpolator_process_interleaved(a.get(), in.data(), n, positions.data(), m,
                                                     rule, out.data(), m, &written),
                DZR_OK);
      EXPECT_EQ(written, count);
      out.resize(static_cast<size_t>(written * nch));
      EXPECT_EQ(out, Interleave(expected)) << rule << " " << block;

      std::vector<std::vector<float>> planarOut(nch, std::vector<float>(m, kCanary));
      std::vector<const float*> inp;
      std::vector<float*> outp;
      for (int c = 0; c < nch; ++c) {
        inp.push_back(blockIn[c].data());
        outp.push_back(planarOut[c].data());
      }
      ASSERT_EQ(dzr_interpolator_process_planar(b.get(), inp.data(), n, positions.data(), m, rule,
                                                outp.data(), m, &written),
                DZR_OK);
      for (int c = 0; c < nch; ++c) {
        planarOut[c].resize(static_cast<size_t>(written));
        EXPECT_EQ(planarOut[c], expected[c]) << rule << " " << block << " " << c;
      }
    }
  }
}

TEST(Interpolator, ZeroRuleGivesOneValuePerPosition) {
  std::vector<float> x(100);
  for (int i = 0; i < 100; ++i) x[i] = static_cast<float>(i + 1);
  std::vector<float> positions(100);
  for (int i = 0; i < 100; ++i) positions[i] = static_cast<float>(i);
  Interpolator p = Make(1);
  std::vector<float> out(100, kCanary);
  int64_t written = -1;
  ASSERT_EQ(dzr_interpolator_process_interleaved(p.get(), x.data(), 100, positions.data(), 100,
                                                 DZR_ZERO_OUT_OF_REACH, out.data(), 100, &written),
            DZR_OK);
  EXPECT_EQ(written, 100);
  for (int i = 93; i < 100; ++i) EXPECT_EQ(out[i], 0.0f);
  ASSERT_EQ(dzr_interpolator_process_interleaved(p.get(), x.data(), 100, positions.data(), 100,
                                                 DZR_STOP_AT_REACH, out.data(), 100, &written),
            DZR_OK);
  EXPECT_EQ(written, 93);
}

TEST(Interpolator, RefusedCallsWriteNothing) {
  Interpolator p = Make(2);
  std::vector<float> x(200, 0.5f), out(20, kCanary);
  const float positions[] = {1.0f, 2.0f, 3.0f};
  int64_t written = -1;
  const float* planarIn[] = {x.data(), nullptr};
  float* planarOut[] = {out.data(), out.data() + 10};
  const int32_t results[] = {
      dzr_interpolator_process_interleaved(p.get(), x.data(), 100, positions, 3, DZR_STOP_AT_REACH,
                                           out.data(), 2, &written),
      dzr_interpolator_process_interleaved(p.get(), nullptr, 100, positions, 3, DZR_STOP_AT_REACH,
                                           out.data(), 3, &written),
      dzr_interpolator_process_interleaved(p.get(), x.data(), 100, nullptr, 3, DZR_STOP_AT_REACH,
                                           out.data(), 3, &written),
      dzr_interpolator_process_interleaved(p.get(), x.data(), 100, positions, 3, DZR_STOP_AT_REACH,
                                           nullptr, 3, &written),
      dzr_interpolator_process_interleaved(p.get(), x.data(), -1, positions, 3, DZR_STOP_AT_REACH,
                                           out.data(), 3, &written),
      dzr_interpolator_process_interleaved(p.get(), x.data(), 100, positions, 3, 7, out.data(), 3,
                                           &written),
      dzr_interpolator_process_planar(p.get(), planarIn, 100, positions, 3, DZR_STOP_AT_REACH,
                                      planarOut, 3, &written),
      dzr_interpolator_process_planar(p.get(), nullptr, 100, positions, 3, DZR_STOP_AT_REACH,
                                      planarOut, 3, &written),
      dzr_interpolator_process_interleaved(p.get(), x.data(), int64_t{1} << 31, positions, 3,
                                           DZR_STOP_AT_REACH, out.data(), 3, &written),
      dzr_interpolator_process_interleaved(nullptr, x.data(), 100, positions, 3, DZR_STOP_AT_REACH,
                                           out.data(), 3, &written),
  };
  const int32_t expected[] = {DZR_E_CAPACITY, DZR_E_NULL,     DZR_E_NULL, DZR_E_NULL,
                              DZR_E_ARGUMENT, DZR_E_ARGUMENT, DZR_E_NULL, DZR_E_NULL,
                              DZR_E_ARGUMENT, DZR_E_NULL};
  for (size_t k = 0; k < std::size(results); ++k) EXPECT_EQ(results[k], expected[k]) << k;
  EXPECT_EQ(written, 0);
  for (float v : out) EXPECT_EQ(v, kCanary);
  dzr_interpolator* q = nullptr;
  EXPECT_EQ(dzr_interpolator_create(0, &q), DZR_E_ARGUMENT);
  EXPECT_EQ(dzr_interpolator_create(1, nullptr), DZR_E_NULL);
  EXPECT_EQ(dzr_interpolator_reset(nullptr), DZR_E_NULL);
  EXPECT_EQ(dzr_interpolator_channels(p.get()), 2);
}

}  // namespace
