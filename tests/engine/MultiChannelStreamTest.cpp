// The multi-channel stream against one streaming engine (mode 3) per
// channel: every channel's outputs, counts, refusals and restarts are those
// of its own engine fed the same block sequence.
#include "MultiChannelStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BlockSplitter.h"
#include "ResampleEngine.h"
#include "TestSignals.h"
#include "nspDispatch.h"

namespace {

struct RatePair {
  int32_t in;
  int32_t out;
};

// Up and down through octave stages, the lowpass stage alone, a ratio near
// one, steep ratios both ways.
const RatePair kRatios[] = {{44100, 48000}, {48000, 44100}, {48000, 32000}, {48000, 8000},
                            {8000, 48000},  {96000, 44100}, {44100, 44101}, {22050, 96000},
                            {1000, 64000},  {64000, 1000}};
// Past 8 the kernel takes the channels in groups of 8.
constexpr int kChannelCounts[] = {1, 2, 3, 6, 8, 11};
constexpr int32_t kMaxBlock = 8192;

std::vector<std::vector<float>> Signals(int channels, int64_t frames) {
  std::vector<std::vector<float>> x;
  for (int c = 0; c < channels; ++c)
    x.push_back(vqtest::WhiteNoise(frames, 100u + static_cast<uint32_t>(c), 0.2f + 0.1f * c));
  return x;
}

// Feeds blocks (a block of 0 flushes) to one engine per channel and to the
// stream, and checks that every call agrees: status, count, every bit.
void Compare(RatePair p, int channels, const std::vector<int>& blocks, const char* what) {
  CMultiChannelStream stream;
  ASSERT_EQ(stream.Initialize(p.in, p.out, channels, kMaxBlock), 0);
  std::vector<std::unique_ptr<CResampleEngine>> engines;
  for (int c = 0; c < channels; ++c) {
    engines.push_back(std::make_unique<CResampleEngine>());
    ASSERT_EQ(engines.back()->Initialize(p.in, p.out, 3, 0, kMaxBlock), 0);
  }
  ASSERT_EQ(stream.Channels(), channels);
  ASSERT_EQ(stream.GetMinimumNofInputSamples(0), engines[0]->GetMinimumNofInputSamples(0));
  ASSERT_EQ(stream.GetStreamStartInstant(), engines[0]->GetStreamStartInstant());
  const int32_t room = stream.GetMaximumNofOutputSamples(kMaxBlock);
  ASSERT_EQ(room, engines[0]->GetMaximumNofOutputSamples(kMaxBlock));
  int64_t total = 0;
  for (int n : blocks) total += n;
  const auto x = Signals(channels, total);
  std::vector<std::vector<float>> got(channels, std::vector<float>(room)),
      want(channels, std::vector<float>(room));
  std::vector<const float*> in(channels);
  std::vector<float*> out(channels);
  int64_t at = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const int n = blocks[b];
    for (int c = 0; c < channels; ++c) {
      in[c] = x[c].data() + at;
      out[c] = got[c].data();
    }
    int32_t count = -1;
    const int32_t status = stream.DoBlock(n, n > 0 ? in.data() : nullptr, &count, out.data());
    for (int c = 0; c < channels; ++c) {
      int32_t expected = -1;
      const int32_t s = engines[c]->DoBlock(n, n > 0 ? in[c] : nullptr, &expected, want[c].data());
      ASSERT_EQ(status, s) << what << " block " << b;
      ASSERT_EQ(count, expected) << what << " block " << b;
      ASSERT_EQ(std::memcmp(got[c].data(), want[c].data(), sizeof(float) * count), 0)
          << what << ": " << p.in << " -> " << p.out << ", " << channels << " channels, block " << b
          << ", channel " << c;
    }
    at += n;
  }
}

// Irregular blocks, a flush, a second stream after it, a block the engine
// refuses (shorter than a first block must be) and the stream after that.
TEST(MultiChannelStream, EveryChannelGivesItsOwnEnginesBits) {
  for (const RatePair& p : kRatios) {
    CResampleEngine probe;
    ASSERT_EQ(probe.Initialize(p.in, p.out, 3, 0, kMaxBlock), 0);
    const int shortest = probe.GetMinimumNofInputSamples(0);
    ASSERT_GT(shortest, 0);
    std::vector<int> blocks;
    blocks.push_back(std::max(shortest, 3000));
    for (int n : vqtest::RandomBlocks(10000, 1, 3000, 7)) blocks.push_back(n);
    blocks.push_back(0);
    blocks.push_back(std::min(kMaxBlock, std::max(shortest, 5000)));
    for (int n : {1, 2, 3, 17, 100, 333, 1024, 7, 511}) blocks.push_back(n);
    blocks.push_back(0);
    if (shortest > 1) blocks.push_back(shortest - 1);  // refused: restarts every channel
    blocks.push_back(std::min(kMaxBlock, shortest + 100));
    blocks.push_back(0);
    for (int channels : kChannelCounts) Compare(p, channels, blocks, "stream");
  }
}

// Every CPU path this machine has: the channels still give their engines'
// bits on it (the engines themselves are checked against the scalar path
// elsewhere).
TEST(MultiChannelStream, EveryCpuPath) {
  const std::vector<int> blocks = {4096, 1000, 33, 4096, 2500, 0};
  for (NspPath path : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
    if (!nspPathSupported(path)) continue;
    nspForcePath(path);
    for (int channels : {2, 3, 8}) {
      Compare({44100, 48000}, channels, blocks, nspPathName(path));
      Compare({48000, 8000}, channels, blocks, nspPathName(path));
    }
    nspClearForcedPath();
  }
}

TEST(MultiChannelStream, RefusesWhatTheEngineRefuses) {
  CMultiChannelStream stream;
  int32_t count = 7;
  float y[16];
  float* out[2] = {y, y + 8};
  EXPECT_EQ(stream.DoBlock(0, nullptr, &count, out), VQStatus::kNotInitialised);
  EXPECT_EQ(count, 0);
  EXPECT_NE(stream.Initialize(44100, 48000, 0, 4096), 0);
  EXPECT_NE(stream.Initialize(0, 48000, 2, 4096), 0);
  EXPECT_NE(stream.Initialize(44100, 48000, 2, 10), 0);  // below the shortest block
  ASSERT_EQ(stream.Initialize(44100, 48000, 2, 4096), 0);
  // Missing channel pointers change nothing; a flush before any block is refused.
  const std::vector<float> x(4096, 0.25f);
  const float* in[2] = {x.data(), nullptr};
  EXPECT_EQ(stream.DoBlock(4096, in, &count, out), VQStatus::kBadArgument);
  float* noOut[2] = {y, nullptr};
  in[1] = x.data();
  EXPECT_EQ(stream.DoBlock(4096, in, &count, noOut), VQStatus::kBadArgument);
  EXPECT_EQ(stream.DoBlock(0, nullptr, &count, out), VQStatus::kBlockRejected);
  EXPECT_EQ(stream.Reset(), 0);
}

}  // namespace
