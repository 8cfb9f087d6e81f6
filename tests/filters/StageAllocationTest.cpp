// Every allocation a stage makes while it is configured may fail: the stage
// reports -1, keeps nothing half-built, and releasing it frees everything.
// A restart allocates nothing and gives the bits of a fresh stage.
#include "AllocationHooks.h"
#include "DownSampleMultiPrecision.h"
#include "LowpassFirFilter.h"
#include "StageReference.h"
#include "StageRunner.h"
#include "UpDownSampleChain.h"
#include "UpSampleMultiPrecision.h"
#include "nspDispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

using vqtest::gFailNothrowAfter;
using vqtest::gLiveBlocks;

namespace {

// Each run creates and destroys its object within the call, so the live allocation counts before
// and after it must agree.
struct Config {
  const char* name;
  // Configures a new object, arming the failure right before the step under
  // test, leaves its status in *status, and destroys the object.
  std::function<void(const std::function<void()>& arm, int32_t* status)> run;
};

// The failure is armed after construction, so that it hits Initialize. Release is called even when
// that failed, and the destructor follows it.
void RunLowpass(const std::function<void()>& arm, int32_t* status) {
  CLowpassFirFilter stage;
  arm();
  *status = stage.Initialize(0.5f, 1, 0);
  stage.Release();
}

// There is no Release here, so after a failed Initialize the destructor alone must free what was
// obtained.
template <class Stage, int32_t Streaming>
void RunStage(const std::function<void()>& arm, int32_t* status) {
  Stage stage;
  arm();
  *status = stage.Initialize(Streaming, 0);
}

// A configured stage whose re-initialisation fails is left unconfigured.
void RunReinitialisedDecimator(const std::function<void()>& arm, int32_t* status) {
  CDownSampleMultiPrecision stage;
  // The first configuration runs before the failure is armed and has to succeed. The marks -100
  // and -101 are neither 0 nor -1, so the test below stops on them.
  if (stage.Initialize(1, 0) != 0) {
    *status = -100;
    return;
  }
  arm();
  *status = stage.Initialize(1, 0);
  // GetNofTaps answers -3 on an unconfigured stage; another answer after the failure means that
  // the old configuration is still in place.
  if (*status != 0 && stage.GetNofTaps() != -3) *status = -101;
}

// The template takes the up factor before the down factor, and Initialize receives them after the
// mode: RunChain<0, 3, 1> streams with a down factor of 3.
template <int32_t Up, int32_t Down, int32_t Streaming>
void RunChain(const std::function<void()>& arm, int32_t* status) {
  CUpDownSampleChain chain;
  arm();
  *status = chain.Initialize(Streaming, 0, Up, Down, 1024);
  chain.Release();
}

// The test below compares the name "chain pass-through" as text, so a new name must be changed
// there too.
const Config kConfigs[] = {
    {"lowpass", RunLowpass},
    {"decimator", RunStage<CDownSampleMultiPrecision, 1>},
    {"interpolator", RunStage<CUpSampleMultiPrecision, 0>},
    {"decimator again", RunReinitialisedDecimator},
    {"chain down 3", RunChain<0, 3, 1>},
    {"chain up 2", RunChain<2, 0, 0>},
    {"chain up 1", RunChain<1, 0, 1>},
    {"chain pass-through", RunChain<0, 0, 1>},
};

// Heap stands for nothrow operator new, Library for the signal library's own allocator; each has a
// separate failure counter.
enum class Source { Heap, Library };

TEST(StageAllocation, EveryFailureIsReportedAndNothingLeaks) {
  for (Source source : {Source::Heap, Source::Library}) {
    for (const Config& config : kConfigs) {
      SCOPED_TRACE(std::string(config.name) + (source == Source::Heap ? " (heap)" : " (library)"));
      int failures = 0;
      // failAt is the number of allocations that succeed before one fails. A configuration with
      // three allocations fails for 0, 1 and 2, then succeeds for 3 and ends the loop; 200 bounds
      // the search.
      for (int failAt = 0; failAt < 200; ++failAt) {
        const long heapBefore = gLiveBlocks;
        const int libraryBefore = nspLiveAllocations();
        const auto arm = [&] {
          if (source == Source::Heap)
            gFailNothrowAfter = failAt;
          else
            nspFailAllocationAfter(failAt);
        };
        // Starting from 1 means that a run which never sets the status is not taken for success or
        // for a reported failure.
        int32_t status = 1;
        config.run(arm, &status);
        // Both counters are disarmed before the checks, since a run that succeeded leaves its
        // failure pending and it would hit a later allocation.
        gFailNothrowAfter = -1;
        nspFailAllocationAfter(-1);
        const long heapLeak = gLiveBlocks - heapBefore;
        const int libraryLeak = nspLiveAllocations() - libraryBefore;
        // The leak checks come before the exit from the loop, so they also cover the run that
        // succeeds.
        ASSERT_EQ(heapLeak, 0) << "failing allocation " << failAt;
        ASSERT_EQ(libraryLeak, 0) << "failing allocation " << failAt;
        if (status == 0) break;
        ASSERT_EQ(status, -1) << "failing allocation " << failAt;
        ++failures;
      }
      // The pass-through chain allocates only from the heap.
      if (source == Source::Heap || std::string(config.name) != "chain pass-through") {
        // Without this check a failure that never reaches the stage would pass unnoticed, because
        // the first run would simply succeed.
        EXPECT_GT(failures, 0);
      }
    }
  }
}

// One stage or chain behind the common block interface.
struct RestartCase {
  // Function objects hide the differing Initialize arguments and output capacities, so one loop
  // can drive stages and chains alike.
  const char* name;
  std::function<int32_t()> initialize;
  StageRunner::DoBlockFn doBlock;
  StageRunner::CapacityFn capacity;
  std::function<void()> restart;
};

TEST(StageRestart, StartsANewStreamInPlaceWithoutAllocating) {
  // Element 0 of each pair gives the expected output and element 1 is restarted. The lambdas below
  // refer to these arrays, which must therefore outlive the list of cases.
  CLowpassFirFilter lowpass[2];
  CDownSampleMultiPrecision decimator[2];
  CUpSampleMultiPrecision interpolator[2];
  CUpDownSampleChain chainDown[2], chainUp[2];
  std::vector<RestartCase> cases;
  // All kinds are added for i = 0 and then in the same order for i = 1, so the two objects of a
  // kind lie half the list apart. The lambdas copy i because they run after the loop has ended.
  for (int i = 0; i < 2; ++i) {
    cases.push_back({"lowpass", [&, i] { return lowpass[i].Initialize(0.45f, 1, 0); },
                     [&, i](int32_t n, const float* x, int32_t* c, float* y) {
                       return lowpass[i].DoBlock(n, x, c, y);
                     },
                     [](int32_t n) { return n; }, [&, i] { lowpass[i].Restart(); }});
    cases.push_back({"decimator", [&, i] { return decimator[i].Initialize(1, 0); },
                     [&, i](int32_t n, const float* x, int32_t* c, float* y) {
                       return decimator[i].DoBlock(n, x, c, y);
                     },
                     [](int32_t n) { return (n + 1) / 2; }, [&, i] { decimator[i].Restart(); }});
    // Each input sample can give two outputs, so the capacity is 2 * n.
    cases.push_back({"interpolator", [&, i] { return interpolator[i].Initialize(1, 0); },
                     [&, i](int32_t n, const float* x, int32_t* c, float* y) {
                       return interpolator[i].DoBlock(n, x, c, y);
                     },
                     [](int32_t n) { return 2 * n; }, [&, i] { interpolator[i].Restart(); }});
    cases.push_back({"chain down 2", [&, i] { return chainDown[i].Initialize(1, 0, 0, 2, 1024); },
                     [&, i](int32_t n, const float* x, int32_t* c, float* y) {
                       return chainDown[i].DoBlock(n, x, c, y);
                     },
                     [&, i](int32_t n) { return chainDown[i].GetMaximumNofOutputSamples(n); },
                     [&, i] { chainDown[i].Restart(); }});
    cases.push_back({"chain up 2", [&, i] { return chainUp[i].Initialize(1, 0, 2, 0, 1024); },
                     [&, i](int32_t n, const float* x, int32_t* c, float* y) {
                       return chainUp[i].DoBlock(n, x, c, y);
                     },
                     [&, i](int32_t n) { return chainUp[i].GetMaximumNofOutputSamples(n); },
                     [&, i] { chainUp[i].Restart(); }});
  }
  // Ten cases make five kinds, so cases[1] and cases[6] are both decimators.
  const size_t kinds = cases.size() / 2;
  const std::vector<float> x = StageReference::UniformNoise(4000, 5u);
  // An odd first block leaves the decimator a waiting sample.
  const std::vector<int> prime = {300, 200};
  const std::vector<int> next = {233, 1000, 517};
  for (size_t k = 0; k < kinds; ++k) {
    RestartCase& fresh = cases[k];
    RestartCase& used = cases[kinds + k];
    SCOPED_TRACE(fresh.name);
    ASSERT_EQ(fresh.initialize(), 0);
    ASSERT_EQ(used.initialize(), 0);
    const StageRunner::Result expected = StageRunner::Run(fresh.doBlock, fresh.capacity, x, next);
    // This run leaves 500 samples' worth of history in the used object; its output is not needed.
    StageRunner::Run(used.doBlock, used.capacity, x, prime);
    const long heapBefore = gLiveBlocks;
    const int libraryBefore = nspLiveAllocations();
    // Zero makes the very next allocation fail, in both allocators.
    gFailNothrowAfter = 0;
    nspFailAllocationAfter(0);
    used.restart();
    // Both failures are still pending: nothing was allocated.
    void* heap = ::operator new(1, std::nothrow);
    // These two requests are probes. Had Restart allocated, it would have used up the pending
    // failure, and the matching probe would return memory instead of null.
    float* samples = nspsMalloc(1);
    // Disarming comes before the checks, which may allocate themselves.
    gFailNothrowAfter = -1;
    nspFailAllocationAfter(-1);
    EXPECT_EQ(heap, nullptr);
    EXPECT_EQ(samples, nullptr);
    EXPECT_EQ(gLiveBlocks, heapBefore);
    EXPECT_EQ(nspLiveAllocations(), libraryBefore);
    // The same blocks from the start of x must now give the same counts and bits as the fresh
    // object, which shows that no history survived the restart.
    const StageRunner::Result again = StageRunner::Run(used.doBlock, used.capacity, x, next);
    EXPECT_EQ(again.counts, expected.counts);
    EXPECT_TRUE(StageRunner::SameBits(again.output, expected.output));
  }
}

}  // namespace
