// dzr_resampler: the bits of the core's converters, every channel alike,
// counts that never exceed the announced bounds, and arguments checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ApiStreams.h"
#include "ExactChannelConverter.h"
#include "ResampleEngine.h"

namespace {

using namespace api_test;

struct Ratio {
  int32_t in, out;
};
const Ratio kRatios[] = {{48000, 44100}, {44100, 48000}, {44100, 16000}, {8000, 48000},
                         {96000, 44100}, {48000, 48000}, {22050, 96000}, {48000, 8000}};
const int kIrregular[] = {1, 2, 3, 17, 100, 333, 1024, 7, 511, 4096, 9000, 1, 64};

// Feeds `blocks` (cycled) until n frames went in, then flushes; every call's
// count stays within its announced bound.
std::vector<float> RunInterleaved(dzr_resampler* r, const std::vector<float>& x, int channels,
                                  const std::vector<int>& blocks) {
  std::vector<float> y;
  const int64_t n = static_cast<int64_t>(x.size()) / channels;
  int64_t at = 0;
  for (size_t b = 0; at < n; ++b) {
    const int64_t len = std::min<int64_t>(blocks[b % blocks.size()], n - at);
    const int64_t bound = dzr_resampler_max_output(r, len);
    EXPECT_GE(bound, 0);
    std::vector<float> out(static_cast<size_t>(bound * channels) + 1, kCanary);
    int64_t written = -1;
    EXPECT_EQ(dzr_resampler_process_interleaved(r, x.data() + at * channels, len, out.data(), bound,
                                                &written),
              DZR_OK);
    EXPECT_LE(written, bound);
    EXPECT_EQ(out[static_cast<size_t>(bound * channels)], kCanary);
    y.insert(y.end(), out.begin(), out.begin() + written * channels);
    at += len;
  }
  const int64_t bound = dzr_resampler_max_output(r, 0);
  std::vector<float> out(static_cast<size_t>(bound * channels) + 1, kCanary);
  int64_t written = -1;
  EXPECT_EQ(dzr_resampler_flush_interleaved(r, out.data(), bound, &written), DZR_OK);
  EXPECT_LE(written, bound);
  EXPECT_EQ(out.back(), kCanary);
  y.insert(y.end(), out.begin(), out.begin() + written * channels);
  return y;
}

std::vector<std::vector<float>> RunPlanar(dzr_resampler* r,
                                          const std::vector<std::vector<float>>& x,
                                          const std::vector<int>& blocks) {
  const size_t nch = x.size();
  std::vector<std::vector<float>> y(nch);
  const int64_t n = static_cast<int64_t>(x[0].size());
  auto append = [&](std::vector<std::vector<float>>& out, int64_t written) {
    for (size_t c = 0; c < nch; ++c)
      y[c].insert(y[c].end(), out[c].begin(), out[c].begin() + written);
  };
  int64_t at = 0;
  for (size_t b = 0; at <= n; ++b) {
    const bool flush = at == n;
    const int64_t len = flush ? 0 : std::min<int64_t>(blocks[b % blocks.size()], n - at);
    const int64_t bound = dzr_resampler_max_output(r, len);
    std::vector<std::vector<float>> out(nch, std::vector<float>(static_cast<size_t>(bound)));
    std::vector<const float*> in;
    std::vector<float*> outp;
    for (size_t c = 0; c < nch; ++c) {
      in.push_back(x[c].data() + at);
      outp.push_back(out[c].data());
    }
    int64_t written = -1;
    const int32_t status =
        flush ? dzr_resampler_flush_planar(r, outp.data(), bound, &written)
              : dzr_resampler_process_planar(r, in.data(), len, outp.data(), bound, &written);
    EXPECT_EQ(status, DZR_OK);
    append(out, written);
    if (flush) break;
    at += len;
  }
  return y;
}

TEST(Resampler, StreamTimingGivesTheObjectDigest) {
  const uint64_t h = StreamResamplerDigest();
  EXPECT_EQ(h, kResamplerDigest) << std::hex << h;
}

TEST(Resampler, StreamTimingFollowsTheEngine) {
  Resampler r = Stream(44100, 48000, 1024);
  ASSERT_TRUE(r);
  CResampleEngine engine;
  ASSERT_EQ(engine.Initialize(44100, 48000, 3, 0, 1024), 0);
  EXPECT_EQ(dzr_resampler_min_input(r.get(), 0), engine.GetMinimumNofInputSamples(0));
  EXPECT_EQ(dzr_resampler_min_input(r.get(), 100), engine.GetMinimumNofInputSamples(100));
  EXPECT_EQ(dzr_resampler_max_output(r.get(), 1024), engine.GetMaximumNofOutputSamples(1024));
  double start = -1.0, delay = 1.0, latency = -1.0;
  ASSERT_EQ(dzr_resampler_start_instant(r.get(), &start), DZR_OK);
  EXPECT_EQ(start, engine.GetStreamStartInstant());
  ASSERT_EQ(dzr_resampler_delay(r.get(), &delay), DZR_OK);
  EXPECT_DOUBLE_EQ(delay, -start * 48000.0 / 44100.0);
  ASSERT_EQ(dzr_resampler_latency(r.get(), &latency), DZR_OK);
  EXPECT_EQ(latency, 0.0);
  // A first block shorter than the shortest is refused, as the engine does.
  const std::vector<float> x = vqtest::SmoothNoise(2048, 2);
  std::vector<float> out(4096);
  int64_t written = -1;
  EXPECT_EQ(dzr_resampler_process_interleaved(r.get(), x.data(), 10, out.data(), 4096, &written),
            DZR_E_REJECTED);
  EXPECT_EQ(written, 0);
  // So is a flush before any block, and a block beyond the largest.
  EXPECT_EQ(dzr_resampler_flush_interleaved(r.get(), out.data(), 4096, &written), DZR_E_REJECTED);
  EXPECT_EQ(dzr_resampler_process_interleaved(r.get(), x.data(), 1025, out.data(), 4096, &written),
            DZR_E_REJECTED);
  ASSERT_EQ(dzr_resampler_process_interleaved(r.get(), x.data(), 1024, out.data(), 4096, &written),
            DZR_OK);
  ASSERT_EQ(dzr_resampler_latency(r.get(), &latency), DZR_OK);
  // What the stages and the kernel hold back: tens of frames, not a block.
  EXPECT_GT(latency, 0.0);
  EXPECT_LT(latency, 200.0);
}

TEST(Resampler, ExactTimingGivesTheConverterBitsAndLength) {
  const int frames = 30011;
  const std::vector<float> x = vqtest::SmoothNoise(frames, 7);
  for (const Ratio& q : kRatios) {
    CExactChannelConverter reference;
    ASSERT_EQ(reference.Initialize(q.in, q.out), 0);
    std::vector<float> expected;
    ASSERT_EQ(reference.Process(x.data(), frames, expected), 0);
    ASSERT_EQ(reference.Finish(expected), 0);
    Resampler r = Exact(q.in, q.out);
    ASSERT_TRUE(r);
    const std::vector<int> blocks(std::begin(kIrregular), std::end(kIrregular));
    const std::vector<float> got = RunInterleaved(r.get(), x, 1, blocks);
    EXPECT_EQ(static_cast<int64_t>(got.size()), dzr_output_length(frames, q.in, q.out));
    EXPECT_EQ(got, expected) << q.in << " -> " << q.out;
    // The flush started a new stream: one call gives the same again.
    EXPECT_EQ(RunInterleaved(r.get(), x, 1, {frames}), expected) << q.in << " -> " << q.out;
  }
}

TEST(Resampler, ChannelsGiveTheMonoBitsInBothLayouts) {
  const int frames = 9001, nch = 3;
  const auto planar = Channels(nch, frames, 11);
  const std::vector<float> interleaved = Interleave(planar);
  for (bool exact : {true, false}) {
    // The stream refuses blocks too short for its stages.
    const std::vector<int> blocks =
        exact ? std::vector<int>{700, 1, 333, 1024} : std::vector<int>{700, 333, 1024};
    std::vector<std::vector<float>> mono;
    for (int c = 0; c < nch; ++c) {
      Resampler r = exact ? Exact(48000, 44100) : Stream(48000, 44100, 1024);
      ASSERT_TRUE(r);
      mono.push_back(RunInterleaved(r.get(), planar[c], 1, blocks));
    }
    Resampler a = exact ? Exact(48000, 44100, nch) : Stream(48000, 44100, 1024, nch);
    Resampler b = exact ? Exact(48000, 44100, nch) : Stream(48000, 44100, 1024, nch);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(dzr_resampler_channels(a.get()), nch);
    EXPECT_EQ(dzr_resampler_is_exact(a.get()), exact ? 1 : 0);
    EXPECT_EQ(RunInterleaved(a.get(), interleaved, nch, blocks), Interleave(mono)) << exact;
    EXPECT_EQ(RunPlanar(b.get(), planar, blocks), mono) << exact;
  }
}

TEST(Resampler, ExactLengthsAreTheCeilingOverATable) {
  const int32_t lengths[] = {1, 2, 13, 14, 100, 441, 4095, 4096, 4097, 44100, 48001};
  const std::vector<float> x = vqtest::SmoothNoise(48001, 3);
  for (const Ratio& q : kRatios) {
    for (int32_t n : lengths) {
      Resampler r = Exact(q.in, q.out);
      ASSERT_TRUE(r);
      const std::vector<float> sub(x.begin(), x.begin() + n);
      const std::vector<float> y = RunInterleaved(r.get(), sub, 1, {n});
      const int64_t expected = (static_cast<int64_t>(n) * q.out + q.in - 1) / q.in;
      EXPECT_EQ(static_cast<int64_t>(y.size()), expected) << n << " " << q.in << "->" << q.out;
    }
  }
}

TEST(Resampler, RefusedCallsWriteNothingAndChangeNothing) {
  const std::vector<float> x = vqtest::SmoothNoise(4000, 5);
  for (bool exact : {true, false}) {
    Resampler r = exact ? Exact(44100, 48000, 2) : Stream(44100, 48000, 2000, 2);
    ASSERT_TRUE(r);
    const int64_t bound = dzr_resampler_max_output(r.get(), 2000);
    ASSERT_GT(bound, 0);
    std::vector<float> out(static_cast<size_t>(2 * bound), kCanary);
    int64_t written = -1;
    const float* planarIn[] = {x.data(), nullptr};
    float* planarOut[] = {out.data(), nullptr};
    struct Case {
      const char* what;
      int32_t status;
    };
    const Case cases[] = {
        {"too small", dzr_resampler_process_interleaved(r.get(), x.data(), 2000, out.data(),
                                                        bound - 1, &written)},
        {"null input",
         dzr_resampler_process_interleaved(r.get(), nullptr, 2000, out.data(), bound, &written)},
        {"null output",
         dzr_resampler_process_interleaved(r.get(), x.data(), 2000, nullptr, bound, &written)},
        {"negative",
         dzr_resampler_process_interleaved(r.get(), x.data(), -1, out.data(), bound, &written)},
        {"negative capacity",
         dzr_resampler_process_interleaved(r.get(), x.data(), 2000, out.data(), -1, &written)},
        {"null channel in",
         dzr_resampler_process_planar(r.get(), planarIn, 2000, planarOut, bound, &written)},
        {"null planar",
         dzr_resampler_process_planar(r.get(), nullptr, 2000, planarOut, bound, &written)},
        {"flush too small", dzr_resampler_flush_interleaved(r.get(), out.data(), 0, &written)},
    };
    const int32_t expected[] = {
        DZR_E_CAPACITY, DZR_E_NULL, DZR_E_NULL, DZR_E_ARGUMENT,
        DZR_E_ARGUMENT, DZR_E_NULL, DZR_E_NULL, exact ? DZR_OK : DZR_E_CAPACITY};
    for (size_t k = 0; k < std::size(cases); ++k)
      EXPECT_EQ(cases[k].status, expected[k]) << cases[k].what << " exact " << exact;
    EXPECT_EQ(written, 0);
    for (float v : out) ASSERT_EQ(v, kCanary);
    EXPECT_EQ(
        dzr_resampler_process_interleaved(r.get(), x.data(), 2000, out.data(), bound, nullptr),
        DZR_E_NULL);
    // Nothing was taken: the stream is still at its start.
    Resampler fresh = exact ? Exact(44100, 48000, 2) : Stream(44100, 48000, 2000, 2);
    const std::vector<float> stereo(x.begin(), x.begin() + 4000);
    EXPECT_EQ(RunInterleaved(r.get(), stereo, 2, {2000}),
              RunInterleaved(fresh.get(), stereo, 2, {2000}));
  }
}

TEST(Resampler, CreationChecksItsArguments) {
  dzr_resampler* r = reinterpret_cast<dzr_resampler*>(&r);
  struct Case {
    int32_t in, out, channels, status;
  };
  const Case exact[] = {{0, 48000, 1, DZR_E_ARGUMENT},      {48000, 0, 1, DZR_E_ARGUMENT},
                        {-5, 48000, 1, DZR_E_ARGUMENT},     {10000001, 48000, 1, DZR_E_ARGUMENT},
                        {1000, 1025000, 1, DZR_E_ARGUMENT}, {1025000, 1000, 1, DZR_E_ARGUMENT},
                        {48000, 44100, 0, DZR_E_ARGUMENT},  {48000, 44100, 1025, DZR_E_ARGUMENT},
                        {1000, 1024000, 1, DZR_OK},         {10000000, 9999999, 2, DZR_OK}};
  for (const Case& c : exact) {
    EXPECT_EQ(dzr_resampler_create_exact(c.in, c.out, c.channels, &r), c.status)
        << c.in << " " << c.out << " " << c.channels;
    if (c.status != DZR_OK) {
      EXPECT_EQ(r, nullptr);
    }
    dzr_resampler_destroy(r);
  }
  EXPECT_EQ(dzr_resampler_create_exact(48000, 44100, 1, nullptr), DZR_E_NULL);
  EXPECT_EQ(dzr_resampler_create_stream(0, 44100, 1, 1024, &r), DZR_E_ARGUMENT);
  EXPECT_EQ(dzr_resampler_create_stream(48000, 32000, 1, 50, &r), DZR_E_ARGUMENT);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(dzr_resampler_create_stream(48000, 32000, 1, 74, &r), DZR_OK);
  dzr_resampler_destroy(r);
  dzr_resampler_destroy(nullptr);
  // Functions on no handle.
  int64_t written = -1;
  double v = 1.0;
  EXPECT_EQ(dzr_resampler_process_interleaved(nullptr, nullptr, 0, nullptr, 0, &written),
            DZR_E_NULL);
  EXPECT_EQ(dzr_resampler_flush_planar(nullptr, nullptr, 0, &written), DZR_E_NULL);
  EXPECT_EQ(dzr_resampler_reset(nullptr), DZR_E_NULL);
  EXPECT_EQ(dzr_resampler_max_output(nullptr, 0), DZR_E_NULL);
  EXPECT_EQ(dzr_resampler_delay(nullptr, &v), DZR_E_NULL);
  EXPECT_EQ(dzr_resampler_channels(nullptr), DZR_E_NULL);
}

TEST(Resampler, ExactTimingReportsNoDelayAndItsLatency) {
  Resampler r = Exact(48000, 44100);
  ASSERT_TRUE(r);
  double start = 1.0, delay = 1.0, latency = -1.0;
  EXPECT_EQ(dzr_resampler_start_instant(r.get(), &start), DZR_OK);
  EXPECT_EQ(dzr_resampler_delay(r.get(), &delay), DZR_OK);
  EXPECT_EQ(start, 0.0);
  EXPECT_EQ(delay, 0.0);
  EXPECT_EQ(dzr_resampler_min_input(r.get(), 0), 1);
  EXPECT_EQ(dzr_resampler_min_input(r.get(), 10), DZR_E_UNSUPPORTED);
  const std::vector<float> x = vqtest::SmoothNoise(48000, 1);
  std::vector<float> out(static_cast<size_t>(dzr_resampler_max_output(r.get(), 48000)));
  int64_t written = 0;
  ASSERT_EQ(dzr_resampler_process_interleaved(r.get(), x.data(), 48000, out.data(),
                                              static_cast<int64_t>(out.size()), &written),
            DZR_OK);
  ASSERT_EQ(dzr_resampler_latency(r.get(), &latency), DZR_OK);
  EXPECT_DOUBLE_EQ(latency, 44100.0 - static_cast<double>(written));
  EXPECT_EQ(dzr_resampler_max_output(r.get(), 0), 44100 - written);
  // Resetting drops the stream: no outputs are owed.
  ASSERT_EQ(dzr_resampler_reset(r.get()), DZR_OK);
  EXPECT_EQ(dzr_resampler_max_output(r.get(), 0), 0);
}

}  // namespace
