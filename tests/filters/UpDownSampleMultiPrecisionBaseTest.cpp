/*
 * Runs the decimator and the interpolator through their shared base interface, checking that both
 * refuse the same arguments and the same short blocks, then checks that the base class itself is a
 * plain copying stage. Stages answer -3 until Initialize succeeds, and only then do block lengths
 * matter.
 */
#include "DownSampleMultiPrecision.h"
#include "UpDownSampleMultiPrecisionBase.h"
#include "UpSampleMultiPrecision.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

enum class Kind { PassThrough, Decimator, Interpolator };

std::unique_ptr<CUpDownSampleMultiPrecisionBase> Make(Kind kind) {
  switch (kind) {
    case Kind::Decimator: return std::make_unique<CDownSampleMultiPrecision>();
    case Kind::Interpolator: return std::make_unique<CUpSampleMultiPrecision>();
    default: return std::make_unique<CUpDownSampleMultiPrecisionBase>();
  }
}

TEST(TwoTimesStages, InitializeArgumentsAndTapCount) {
  struct Case {
    int32_t streaming, reserved, status;
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, -1}, {-1, 0, -1}, {0, 1, -1}, {1, -1, -1}};
  for (Kind kind : {Kind::Decimator, Kind::Interpolator}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << static_cast<int>(kind) << ": " << c.streaming << ", " << c.reserved);
      // A new stage for each case makes sure the -3 answers come from one that was never
      // configured.
      std::unique_ptr<CUpDownSampleMultiPrecisionBase> stage = Make(kind);
      EXPECT_EQ(stage->GetNofTaps(), -3);
      std::vector<float> x(64, 1.0f), y(128, 0.0f);
      int32_t count = 99;
      EXPECT_EQ(stage->DoBlock(64, x.data(), &count, y.data()), -3);
      EXPECT_EQ(stage->Initialize(c.streaming, c.reserved), c.status);
      EXPECT_EQ(stage->GetNofTaps(), c.status == 0 ? 49 : -3);
      // Output 0 of a stream stands for input 25 (decimator) or 12 (interpolator).
      EXPECT_EQ(stage->GetDelay(), kind == Kind::Decimator ? 25 : 12);
      // A refused pair leaves a configured stage as it was.
      if (c.status != 0) {
        // Besides setting up the refusal check, this leaves the stage configured, which the block
        // checks below rely on.
        ASSERT_EQ(stage->Initialize(1, 0), 0);
        EXPECT_EQ(stage->Initialize(c.streaming, c.reserved), -1);
        EXPECT_EQ(stage->GetNofTaps(), 49);
      }
      // 49 samples are refused with nothing written; 50 are the least accepted.
      count = 99;
      EXPECT_EQ(stage->DoBlock(49, x.data(), &count, y.data()), -4);
      EXPECT_EQ(stage->DoBlock(0, x.data(), &count, y.data()), -4);
      EXPECT_EQ(stage->DoBlock(-5, x.data(), &count, y.data()), -4);
      EXPECT_EQ(count, 99);
      EXPECT_EQ(y[0], 0.0f);
      EXPECT_EQ(stage->DoBlock(50, x.data(), &count, y.data()), 0);
    }
  }
}

TEST(TwoTimesStages, PassThroughCopies) {
  CUpDownSampleMultiPrecisionBase stage;
  // The copying stage accepts arguments that the filtering stages refuse.
  EXPECT_EQ(stage.Initialize(7, 3), 0);
  EXPECT_EQ(stage.GetNofTaps(), 0);
  EXPECT_EQ(stage.GetDelay(), 0);
  for (int n : {0, 1, 49, 300}) {
    // One extra element holds -1 to catch a write past n, and gives the empty block a valid output
    // buffer.
    std::vector<float> x(n), y(n + 1, -1.0f);
    for (int i = 0; i < n; ++i) x[i] = 0.5f * i - 3.0f;
    int32_t count = -1;
    ASSERT_EQ(stage.DoBlock(n, x.data(), &count, y.data()), 0);
    ASSERT_EQ(count, n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(y[i], x[i]);
    EXPECT_EQ(y[n], -1.0f);
  }
}

}  // namespace
