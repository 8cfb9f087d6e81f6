// Sixteen engines converting at once on sixteen threads give exactly the
// outputs of the same conversions run one after another: the engines share
// nothing but read-only tables and the once-made choice of kernel paths.
// Also built with ThreadSanitizer (the native-tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "ResampleEngine.h"
#include "Status.h"
#include "StreamTestKit.h"

namespace {

using stream_test::SmoothNoise;

struct Job {
  int32_t in, out, mode, maxBlock;
};

const Job kJobs[] = {
    {44100, 48000, 3, 1024},  {48000, 44100, 3, 4096}, {48000, 8000, 3, 2048},
    {8000, 48000, 3, 512},    {96000, 44100, 3, 1024}, {44100, 44100, 3, 300},
    {48000, 32000, 1, 1024},  {22050, 96000, 2, 1024}, {44100, 48000, 0, 4096},
    {32000, 48000, 3, 1024},  {48000, 2000, 3, 4096},  {11025, 44100, 3, 999},
    {192000, 48000, 3, 8192}, {48000, 96000, 3, 1000}, {16000, 44100, 1, 2000},
    {44100, 22050, 3, 1500},
};

// Two streams through one engine (Initialize, blocks, flush, then again after
// Reset), the block sizes cycling through an irregular list; the outputs of
// both, in order. Failures come back as an empty result.
std::vector<float> Convert(const Job& job, const std::vector<float>& signal) {
  CResampleEngine engine;
  std::vector<float> result;
  if (engine.Initialize(job.in, job.out, job.mode, 0, job.maxBlock) != VQStatus::kOk) return {};
  const int32_t shortest = engine.GetMinimumNofInputSamples(0);
  std::vector<float> out(static_cast<size_t>(engine.GetMaximumNofOutputSamples(job.maxBlock)) + 1);
  const int32_t sizes[] = {job.maxBlock, shortest, job.maxBlock / 3 + shortest, job.maxBlock - 1,
                           shortest + 17};
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && engine.Reset() != VQStatus::kOk) return {};
    size_t at = 0;
    for (int b = 0;; ++b) {
      int32_t n = sizes[b % 5];
      if (n < shortest) n = shortest;
      const bool flush = at + static_cast<size_t>(n) > signal.size();
      if (flush) n = 0;
      int32_t produced = 0;
      if (engine.DoBlock(n, flush ? nullptr : signal.data() + at, &produced, out.data()) !=
          VQStatus::kOk)
        return {};
      result.insert(result.end(), out.begin(), out.begin() + produced);
      if (flush) break;
      at += static_cast<size_t>(n);
    }
  }
  return result;
}

TEST(Threads, SixteenEnginesAtOnceGiveTheSingleThreadedBits) {
  constexpr int kThreads = 16;
  static_assert(sizeof kJobs / sizeof kJobs[0] == kThreads, "one job per thread");
  const std::vector<float> signal = SmoothNoise(60000, 41);
  std::vector<std::vector<float>> expected(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    expected[t] = Convert(kJobs[t], signal);
    ASSERT_FALSE(expected[t].empty()) << "job " << t;
  }

  std::vector<std::vector<float>> got(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Start together, so the conversions (and their allocations) overlap.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      got[t] = Convert(kJobs[t], signal);
    });
  for (std::thread& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), expected[t].size()) << "job " << t;
    EXPECT_EQ(std::memcmp(got[t].data(), expected[t].data(), got[t].size() * sizeof(float)), 0)
        << "job " << t;
  }
}

}  // namespace
