// The multi-channel exact converter against one converter per channel:
// every channel's outputs have the bits of that channel converted alone,
// whatever the channel count, the rates and the split of the calls.
#include "MultiChannelExactConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ExactChannelConverter.h"
#include "Status.h"
#include "TestSignals.h"
#include "nspDispatch.h"

namespace {

struct RatePair {
  int32_t in;
  int32_t out;
};

const RatePair kRatios[] = {{44100, 48000}, {48000, 44100}, {48000, 32000}, {48000, 8000},
                            {8000, 48000},  {96000, 44100}, {44100, 44101}, {22050, 96000},
                            {44100, 44100}, {1000, 64000},  {64000, 1000}};
// Past 8 the kernel takes the channels in groups of 8.
constexpr int kChannelCounts[] = {1, 2, 3, 6, 8, 11};

std::vector<std::vector<float>> Signals(int channels, int64_t frames) {
  std::vector<std::vector<float>> x;
  for (int c = 0; c < channels; ++c)
    x.push_back(vqtest::WhiteNoise(frames, 300u + static_cast<uint32_t>(c), 0.2f + 0.1f * c));
  return x;
}

// Converts every channel together, fed in chunks (cycled); returns the status.
int32_t ConvertAll(RatePair p, const std::vector<std::vector<float>>& x,
                   const std::vector<int64_t>& chunks, std::vector<std::vector<float>>* pY) {
  const auto channels = static_cast<int32_t>(x.size());
  CMultiChannelExactConverter converter;
  pY->assign(x.size(), {});
  int32_t status = converter.Initialize(p.in, p.out, channels);
  if (status != 0) return status;
  std::vector<const float*> in(x.size());
  const auto frames = static_cast<int64_t>(x[0].size());
  for (int64_t at = 0, k = 0; at < frames; ++k) {
    const int64_t n = std::min(chunks[k % chunks.size()], frames - at);
    for (size_t c = 0; c < x.size(); ++c) in[c] = x[c].data() + at;
    status = converter.Process(in.data(), n, pY->data());
    if (status != 0) return status;
    for (const auto& y : *pY)
      if (y.size() != (*pY)[0].size()) return -100;  // the channels must stay in step
    at += n;
  }
  return converter.Finish(pY->data());
}

std::vector<float> ConvertAlone(RatePair p, const std::vector<float>& x) {
  CExactChannelConverter converter;
  std::vector<float> y;
  EXPECT_EQ(converter.Initialize(p.in, p.out), 0);
  EXPECT_EQ(converter.Process(x.data(), static_cast<int64_t>(x.size()), y), 0);
  EXPECT_EQ(converter.Finish(y), 0);
  return y;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

TEST(MultiChannelExactConverter, EveryChannelGivesItsOwnBits) {
  const std::vector<int64_t> irregular = {1, 2, 3, 17, 100, 333, 1024, 7, 511, 5000};
  for (const RatePair& p : kRatios) {
    const auto x = Signals(11, 8000);
    std::vector<std::vector<float>> alone;
    for (const auto& channel : x) alone.push_back(ConvertAlone(p, channel));
    for (int channels : kChannelCounts) {
      const std::vector<std::vector<float>> part(x.begin(), x.begin() + channels);
      for (const auto& chunks : {irregular, std::vector<int64_t>{4096}}) {
        std::vector<std::vector<float>> y;
        ASSERT_EQ(ConvertAll(p, part, chunks, &y), 0) << p.in << " -> " << p.out;
        for (int c = 0; c < channels; ++c)
          EXPECT_TRUE(SameBits(y[c], alone[c]))
              << p.in << " -> " << p.out << ", channel " << c << " of " << channels;
      }
    }
  }
}

// Every CPU path this machine has gives each channel the scalar path's bits
// of that channel alone.
TEST(MultiChannelExactConverter, EveryCpuPath) {
  const auto x = Signals(6, 9000);
  for (const RatePair& p : {RatePair{44100, 48000}, RatePair{48000, 8000}}) {
    nspForcePath(NspPath::Scalar);
    std::vector<std::vector<float>> alone;
    for (const auto& channel : x) alone.push_back(ConvertAlone(p, channel));
    nspClearForcedPath();
    for (NspPath path : {NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
      if (!nspPathSupported(path)) continue;
      nspForcePath(path);
      std::vector<std::vector<float>> y;
      const int32_t status = ConvertAll(p, x, {1000, 3000, 77}, &y);
      nspClearForcedPath();
      ASSERT_EQ(status, 0);
      for (size_t c = 0; c < x.size(); ++c)
        EXPECT_TRUE(SameBits(y[c], alone[c])) << nspPathName(path) << " channel " << c;
    }
  }
}

TEST(MultiChannelExactConverter, RefusesBadUse) {
  CMultiChannelExactConverter c;
  std::vector<float> y[2];
  EXPECT_NE(c.Initialize(44100, 48000, 0), 0);
  const float one = 1.0f;
  const float* in[2] = {&one, nullptr};
  EXPECT_EQ(c.Process(in, 1, y), VQStatus::kNotInitialised);
  EXPECT_EQ(c.Finish(y), VQStatus::kNotInitialised);
  ASSERT_EQ(c.Initialize(44100, 48000, 2), 0);
  EXPECT_EQ(c.Channels(), 2);
  EXPECT_EQ(c.Process(in, 1, y), VQStatus::kBadArgument);  // channel 1 missing
  EXPECT_EQ(c.Process(nullptr, 1, y), VQStatus::kBadArgument);
  in[1] = &one;
  EXPECT_EQ(c.Process(in, 1, nullptr), VQStatus::kBadArgument);
  ASSERT_EQ(c.Process(in, 1, y), 0);
  ASSERT_EQ(c.Finish(y), 0);
  EXPECT_EQ(y[0].size(), 2u);
  EXPECT_EQ(y[1], y[0]);
}

}  // namespace
