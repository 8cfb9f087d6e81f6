// dzr_upsampler: the up-sampler object's bits per channel, its counts, and
// refused blocks that change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ApiStreams.h"

namespace {

using namespace api_test;

UpSampler Make(int32_t channels) {
  dzr_upsampler* u = nullptr;
  EXPECT_EQ(dzr_upsampler_create(channels, &u), DZR_OK);
  return UpSampler(u);
}

TEST(UpSampler, StreamGivesTheObjectDigest) {
  const uint64_t h = UpSamplerDigest();
  EXPECT_EQ(h, kUpSamplerDigest) << std::hex << h;
}

TEST(UpSampler, CountsAndShortBlocks) {
  UpSampler u = Make(1);
  EXPECT_EQ(dzr_upsampler_min_block(), 50);
  EXPECT_EQ(dzr_upsampler_max_output(u.get(), 100), 200);
  std::vector<float> x(100, 0.5f), out(200, kCanary);
  int64_t written = -1;
  EXPECT_EQ(dzr_upsampler_process_interleaved(u.get(), x.data(), 49, out.data(), 200, &written),
            DZR_E_TOO_SHORT);
  EXPECT_EQ(dzr_upsampler_process_interleaved(u.get(), x.data(), 100, out.data(), 199, &written),
            DZR_E_CAPACITY);
  for (float v : out) ASSERT_EQ(v, kCanary);
  EXPECT_EQ(dzr_upsampler_process_interleaved(u.get(), x.data(), 50, out.data(), 100, &written),
            DZR_OK);
  EXPECT_EQ(written, 50);  // the first block of the stream
  EXPECT_EQ(dzr_upsampler_process_interleaved(u.get(), x.data(), 100, out.data(), 200, &written),
            DZR_OK);
  EXPECT_EQ(written, 200);
  EXPECT_EQ(dzr_upsampler_reset(u.get()), DZR_OK);
  EXPECT_EQ(dzr_upsampler_process_interleaved(u.get(), x.data(), 50, out.data(), 100, &written),
            DZR_OK);
  EXPECT_EQ(written, 50);
  EXPECT_EQ(dzr_upsampler_process_interleaved(u.get(), nullptr, 100, out.data(), 200, &written),
            DZR_E_NULL);
  EXPECT_EQ(dzr_upsampler_process_interleaved(u.get(), x.data(), 100, nullptr, 200, &written),
            DZR_E_NULL);
  EXPECT_EQ(dzr_upsampler_max_output(u.get(), -1), DZR_E_ARGUMENT);
  EXPECT_EQ(dzr_upsampler_max_output(nullptr, 1), DZR_E_NULL);
  dzr_upsampler* v = nullptr;
  EXPECT_EQ(dzr_upsampler_create(DZR_MAX_CHANNELS + 1, &v), DZR_E_ARGUMENT);
}

TEST(UpSampler, ChannelsGiveTheMonoBits) {
  const int nch = 3;
  const std::vector<int> blocks = {50, 777, 64, 1000};
  int total = 0;
  for (int b : blocks) total += b;
  const auto planar = Channels(nch, total, 41);
  std::vector<std::vector<float>> mono(nch);
  for (int c = 0; c < nch; ++c) {
    UpSampler u = Make(1);
    int at = 0;
    for (int n : blocks) {
      std::vector<float> out(2 * n);
      int64_t written = 0;
      ASSERT_EQ(dzr_upsampler_process_interleaved(u.get(), planar[c].data() + at, n, out.data(),
                                                  2 * n, &written),
                DZR_OK);
      mono[c].insert(mono[c].end(), out.begin(), out.begin() + written);
      at += n;
    }
  }
  UpSampler a = Make(nch), b = Make(nch);
  std::vector<float> inter;
  std::vector<std::vector<float>> plan(nch);
  int at = 0;
  for (int n : blocks) {
    std::vector<std::vector<float>> block(nch);
    for (int c = 0; c < nch; ++c)
      block[c].assign(planar[c].begin() + at, planar[c].begin() + at + n);
    const std::vector<float> in = Interleave(block);
    std::vector<float> out(2 * n * nch);
    int64_t written = 0;
    ASSERT_EQ(dzr_upsampler_process_interleaved(a.get(), in.data(), n, out.data(), 2 * n, &written),
              DZR_OK);
    inter.insert(inter.end(), out.begin(), out.begin() + written * nch);
    std::vector<std::vector<float>> po(nch, std::vector<float>(2 * n));
    std::vector<const float*> ip;
    std::vector<float*> op;
    for (int c = 0; c < nch; ++c) {
      ip.push_back(block[c].data());
      op.push_back(po[c].data());
    }
    ASSERT_EQ(dzr_upsampler_process_planar(b.get(), ip.data(), n, op.data(), 2 * n, &written),
              DZR_OK);
    for (int c = 0; c < nch; ++c)
      plan[c].insert(plan[c].end(), po[c].begin(), po[c].begin() + written);
    at += n;
  }
  EXPECT_EQ(inter, Interleave(mono));
  EXPECT_EQ(plan, mono);
}

}  // namespace
