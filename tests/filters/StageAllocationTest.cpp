// Every allocation a stage makes while it is configured may fail: the stage
// reports -1, keeps nothing half-built, and releasing it frees everything.
#include "DownSampleMultiPrecision.h"
#include "LowpassFirFilter.h"
#include "UpDownSampleChain.h"
#include "UpSampleMultiPrecision.h"
#include "nspDispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {
int gFailNothrowAfter = -1;  // countdown for the nothrow forms the stages use
long gLiveBlocks = 0;

void* Allocate(std::size_t size)
{
  void* p = std::malloc(size ? size : 1);
  if (p)
    ++gLiveBlocks;
  return p;
}

void Free(void* p)
{
  if (p) {
    --gLiveBlocks;
    std::free(p);
  }
}
} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  if (gFailNothrowAfter >= 0 && gFailNothrowAfter-- == 0)
    return nullptr;
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size)
{
  void* p = Allocate(size);
  if (!p)
    throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

namespace {

struct Config {
  const char* name;
  // Configures a new object, arming the failure right before the step under
  // test, leaves its status in *status, and destroys the object.
  std::function<void(const std::function<void()>& arm, int32_t* status)> run;
};

void RunLowpass(const std::function<void()>& arm, int32_t* status)
{
  CLowpassFirFilter stage;
  arm();
  *status = stage.Initialize(0.5f, 1, 0);
  stage.Release();
}

template <class Stage, int32_t Streaming>
void RunStage(const std::function<void()>& arm, int32_t* status)
{
  Stage stage;
  arm();
  *status = stage.Initialize(Streaming, 0);
}

// A configured stage whose re-initialisation fails is left unconfigured.
void RunReinitialisedDecimator(const std::function<void()>& arm, int32_t* status)
{
  CDownSampleMultiPrecision stage;
  if (stage.Initialize(1, 0) != 0) {
    *status = -100;
    return;
  }
  arm();
  *status = stage.Initialize(1, 0);
  if (*status != 0 && stage.GetNofTaps() != -3)
    *status = -101;
}

template <int32_t Up, int32_t Down, int32_t Streaming>
void RunChain(const std::function<void()>& arm, int32_t* status)
{
  CUpDownSampleChain chain;
  arm();
  *status = chain.Initialize(Streaming, 0, Up, Down, 1024);
  chain.Release();
}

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

enum class Source { Heap, Library };

TEST(StageAllocation, EveryFailureIsReportedAndNothingLeaks)
{
  for (Source source : {Source::Heap, Source::Library}) {
    for (const Config& config : kConfigs) {
      SCOPED_TRACE(std::string(config.name) + (source == Source::Heap ? " (heap)" : " (library)"));
      int failures = 0;
      for (int failAt = 0; failAt < 200; ++failAt) {
        const long heapBefore = gLiveBlocks;
        const int libraryBefore = nspLiveAllocations();
        const auto arm = [&] {
          if (source == Source::Heap)
            gFailNothrowAfter = failAt;
          else
            nspFailAllocationAfter(failAt);
        };
        int32_t status = 1;
        config.run(arm, &status);
        gFailNothrowAfter = -1;
        nspFailAllocationAfter(-1);
        const long heapLeak = gLiveBlocks - heapBefore;
        const int libraryLeak = nspLiveAllocations() - libraryBefore;
        ASSERT_EQ(heapLeak, 0) << "failing allocation " << failAt;
        ASSERT_EQ(libraryLeak, 0) << "failing allocation " << failAt;
        if (status == 0)
          break;
        ASSERT_EQ(status, -1) << "failing allocation " << failAt;
        ++failures;
      }
      // The pass-through chain allocates only from the heap.
      if (source == Source::Heap || std::string(config.name) != "chain pass-through") {
        EXPECT_GT(failures, 0);
      }
    }
  }
}

} // namespace
