// Inputs found by the fuzz targets, kept as regression cases: kernel
// operations with indices far outside the window rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "EngineProbe.h"
#include "ResampleEngine.h"

namespace {

// A first index further back than the 13 samples kept (down to INT32_MIN,
// whose negation overflowed) forms no window and leaves history as it was,
// in both window rules.
TEST(KernelHardening, WindowFarBeforeTheBlockIsRefused) {
  const int32_t firsts[] = {INT32_MIN, INT32_MIN + 1, -1000000, -15, -14};
  std::vector<float> block(64);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i + 1);
  float kept[CResampleEngine::kHistory];
  for (int i = 0; i < CResampleEngine::kHistory; ++i) kept[i] = -static_cast<float>(i + 1);
  for (bool periodic : {false, true}) {
    for (int32_t first : firsts) {
      CResampleEngine engine;
      CResampleEngineProbe in(engine);
      in.setHistory(kept);
      if (periodic) in.setBlockPeriodic(0);
      const float* window = nullptr;
      EXPECT_EQ(
          engine.GetInputWindow(block.data(), static_cast<int32_t>(block.size()), first, &window),
          0)
          << first << (periodic ? " periodic" : " streaming");
      for (int i = 0; i < CResampleEngine::kHistory; ++i) EXPECT_EQ(in.history()[i], kept[i]);
    }
  }
}

}  // namespace
