#include "PathCost.h"

#include <gtest/gtest.h>

namespace {

struct SCase {
  int in, out, mode;
  int up, down;
  double total;
};

// Stage counts as the engine's octave scaling gives them; totals from 49
// multiply-adds per interpolator input, 24.5 per decimator input, 61 per
// lowpass sample and 28 per output.
const SCase kCases[] = {
    {44100, 48000, 3, 1, 0, 49.0 + 122.0 + 28.0 * 48000 / 44100},
    {48000, 48000, 3, 1, 0, 49.0 + 122.0 + 28.0},
    {96000, 44100, 3, 0, 0, 61.0 + 28.0 * 44100 / 96000},
    {48000, 32000, 3, 0, 0, 61.0 + 28.0 * 32000 / 48000},
    {48000, 36000, 3, 0, 0, 61.0 + 28.0 * 36000 / 48000},
    {48000, 8000, 3, 0, 2, 24.5 + 12.25 + 15.25 + 28.0 / 6},
    {8000, 48000, 3, 3, 0, 49.0 + 98.0 + 196.0 + 488.0 + 168.0},
    {44100, 48000, 0, 0, 0, 28.0 * 48000 / 44100},
};

TEST(PathCost, StageStructureAndMultiplyAdds) {
  for (const SCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << " mode " << c.mode);
    const pathcost::SCost cost = pathcost::OurPath(c.in, c.out, c.mode);
    EXPECT_EQ(cost.upStages, c.up);
    EXPECT_EQ(cost.downStages, c.down);
    EXPECT_NEAR(cost.Total(), c.total, 1e-9);
  }
}

// 44100 -> 48000 at a peak of 42.4 G multiply-adds per second and 3.45 GHz
// with a kernel floor of 5.3 cycles: 171 multiply-adds per input sample take
// 4.03 ns, 1.088 outputs 1.67 ns.
TEST(PathCost, ConversionFloorAddsStagesAtPeakAndKernelAtItsFloor) {
  const pathcost::SCost cost = pathcost::OurPath(44100, 48000, 3);
  const pathcost::SFloor f = pathcost::ConversionFloor(cost, 44100, 48000, 42.4e9, 5.3, 3.45e9);
  EXPECT_NEAR(f.stages, 171.0 / 42.4e9, 1e-15);
  EXPECT_NEAR(f.kernel, 5.3 * 48000.0 / 44100.0 / 3.45e9, 1e-15);
  EXPECT_NEAR(f.Total(), f.stages + f.kernel, 1e-18);
  EXPECT_GT(pathcost::KernelFloorCycles("avx2"), pathcost::KernelFloorCycles("avx512"));
  EXPECT_EQ(pathcost::KernelFloorCycles("mmx"), 0.0);
}

}  // namespace
