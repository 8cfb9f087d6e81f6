// Allocation failures around the engine: Initialize reports every one of them
// and keeps nothing; Reset, a rejected block and a flush allocate nothing at
// all, so with every allocation failing they still restart the stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "AllocationHooks.h"
#include "EngineProbe.h"
#include "ResampleEngine.h"
#include "Status.h"
#include "StreamTestKit.h"
#include "nspDispatch.h"

using vqtest::gFailNothrowAfter;
using vqtest::gLargestRequest;
using vqtest::gLiveBlocks;

namespace {

namespace S = VQStatus;
using stream_test::GridNoise;

struct Config {
  const char* name;
  int32_t in, out, mode;
};

const Config kConfigs[] = {
    {"mode0 44k1 to 48k", 44100, 48000, 0}, {"mode1 44k1 to 48k", 44100, 48000, 1},
    {"mode2 48k to 44k1", 48000, 44100, 2}, {"mode3 48k to 44k1", 48000, 44100, 3},
    {"mode3 up chain", 8000, 48000, 3},     {"mode3 down chain", 48000, 16000, 3},
};

constexpr int32_t kMaxBlock = 1024;

TEST(EngineAllocation, EveryFailureInInitializeIsReportedAndNothingLeaks) {
  for (const Config& c : kConfigs) {
    for (bool library : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (library ? " (library)" : " (heap)"));
      int failures = 0;
      for (int failAt = 0; failAt < 300; ++failAt) {
        const long heapBefore = gLiveBlocks;
        const int libraryBefore = nspLiveAllocations();
        int32_t status;
        {
          CResampleEngine engine;
          CResampleEngineProbe in(engine);
          if (library) {
            nspFailAllocationAfter(failAt);
          } else {
            gFailNothrowAfter = failAt;
          }
          status = engine.Initialize(c.in, c.out, c.mode, 0, kMaxBlock);
          gFailNothrowAfter = -1;
          nspFailAllocationAfter(-1);
          if (status != S::kOk) {
            EXPECT_EQ(status, S::kBuildFailed) << failAt;
            EXPECT_FALSE(in.initialised()) << failAt;
            EXPECT_EQ(engine.Reset(), S::kNotInitialised);
          }
        }
        ASSERT_EQ(gLiveBlocks, heapBefore) << "failing allocation " << failAt;
        ASSERT_EQ(nspLiveAllocations(), libraryBefore) << "failing allocation " << failAt;
        if (status == S::kOk) break;
        ++failures;
      }
      // Mode 0 takes nothing from the library, modes 1 and 2 need no flush zeros.
      if (!library || c.mode != 0) {
        EXPECT_GT(failures, 0);
      }
    }
  }
}

struct Outputs {
  std::vector<int32_t> counts;
  std::vector<float> samples;
};

// Blocks of x through the engine (0 flushes), all expected to succeed.
Outputs Feed(CResampleEngine& engine, const std::vector<float>& x, const std::vector<int>& blocks) {
  Outputs r;
  std::vector<float> out(engine.GetMaximumNofOutputSamples(kMaxBlock));
  size_t at = 0;
  for (int n : blocks) {
    int32_t produced = -1;
    EXPECT_EQ(engine.DoBlock(n, n ? x.data() + at : nullptr, &produced, out.data()), S::kOk)
        << "block of " << n;
    r.counts.push_back(produced);
    if (produced > 0) r.samples.insert(r.samples.end(), out.begin(), out.begin() + produced);
    at += n;
  }
  return r;
}

bool SameBits(const float* a, const float* b, size_t count) {
  return count == 0 || std::memcmp(a, b, sizeof(float) * count) == 0;
}

bool Same(const Outputs& a, const Outputs& b) {
  return a.counts == b.counts && a.samples.size() == b.samples.size() &&
         SameBits(a.samples.data(), b.samples.data(), a.samples.size());
}

enum class Restart { Reset, Rejection, Flush };

TEST(EngineAllocation, ResetRejectionAndFlushAllocateNothing) {
  const std::vector<float> x = GridNoise(8000, 41);
  const std::vector<int> prime = {700, 333};
  const std::vector<int> next = {900, 1000, 515, 0};
  for (const Config& c : kConfigs) {
    for (Restart how : {Restart::Reset, Restart::Rejection, Restart::Flush}) {
      SCOPED_TRACE(std::string(c.name) + (how == Restart::Reset       ? " reset"
                                          : how == Restart::Rejection ? " rejection"
                                                                      : " flush"));
      CResampleEngine fresh, twin, engine;
      for (CResampleEngine* e : {&fresh, &twin, &engine})
        ASSERT_EQ(e->Initialize(c.in, c.out, c.mode, 0, kMaxBlock), S::kOk);
      const Outputs expected = Feed(fresh, x, next);
      Feed(twin, x, prime);
      Feed(engine, x, prime);
      const Outputs twinFlush = Feed(twin, x, {0});

      // From here on every allocation fails, the first one already.
      std::vector<float> out(engine.GetMaximumNofOutputSamples(kMaxBlock));
      const long heapBefore = gLiveBlocks;
      const int libraryBefore = nspLiveAllocations();
      gFailNothrowAfter = 0;
      nspFailAllocationAfter(0);
      int32_t produced = -1;
      int32_t status = S::kOk;
      switch (how) {
        case Restart::Reset: status = engine.Reset(); break;
        case Restart::Rejection:
          // Mode 0 refuses a short block, a front end a block beyond the largest.
          status = c.mode == 0 ? engine.DoBlock(13, x.data(), &produced, out.data())
                               : engine.DoBlock(kMaxBlock + 1, x.data(), &produced, out.data());
          break;
        case Restart::Flush: status = engine.DoBlock(0, nullptr, &produced, out.data()); break;
      }
      // Both failures are still pending: nothing was allocated.
      void* heap = ::operator new(1, std::nothrow);
      float* samples = nspsMalloc(1);
      gFailNothrowAfter = -1;
      nspFailAllocationAfter(-1);
      EXPECT_EQ(heap, nullptr);
      EXPECT_EQ(samples, nullptr);
      ::operator delete(heap);
      nspFree(samples);
      EXPECT_EQ(gLiveBlocks, heapBefore);
      EXPECT_EQ(nspLiveAllocations(), libraryBefore);

      if (how == Restart::Rejection) {
        EXPECT_EQ(status, S::kBlockRejected);
        EXPECT_EQ(produced, 0);
      } else {
        EXPECT_EQ(status, S::kOk);
      }
      if (how == Restart::Flush) {
        ASSERT_EQ(twinFlush.counts.size(), 1u);
        ASSERT_EQ(produced, twinFlush.counts[0]);
        EXPECT_TRUE(SameBits(out.data(), twinFlush.samples.data(), static_cast<size_t>(produced)));
      }
      // The next stream is a fresh engine's.
      EXPECT_TRUE(Same(Feed(engine, x, next), expected));
    }
  }
}

// The flush's zeros follow what the flush needs, not the largest block: a
// host that declares a huge largest block must not pay for filling it.
TEST(EngineAllocation, FlushZerosDoNotFollowTheLargestBlock) {
  for (const Config& c : kConfigs) {
    if (c.mode != 3) continue;
    SCOPED_TRACE(c.name);
    CResampleEngine engine;
    gLargestRequest = 0;
    ASSERT_EQ(engine.Initialize(c.in, c.out, c.mode, 0, 1 << 20), S::kOk);
    EXPECT_LT(gLargestRequest, std::size_t{1} << 16);
    // A stream through it still flushes what it owes.
    const std::vector<float> x = GridNoise(8000, 7);
    std::vector<float> out(engine.GetMaximumNofOutputSamples(4000));
    int32_t produced = -1;
    ASSERT_EQ(engine.DoBlock(4000, x.data(), &produced, out.data()), S::kOk);
    gLargestRequest = 0;
    ASSERT_EQ(engine.DoBlock(0, nullptr, &produced, out.data()), S::kOk);
    EXPECT_GT(produced, 0);
    EXPECT_EQ(gLargestRequest, 0u);
  }
}

}  // namespace
