#include "Quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EngineResampler.h"
#include "Harness.h"
#include "Signals.h"

namespace {

// Equal rates, output = input delayed by a whole number of samples.
class CDelayLine final : public IResampler {
 public:
  explicit CDelayLine(int delay) : delay_(delay) {}
  std::string Name() const override { return "delay"; }
  bool Start(int inRate, int outRate, int) override {
    pending_ = delay_;
    return inRate == outRate;
  }
  bool Process(const float* in, int n, COutput& out) override {
    float* p = out.Room(static_cast<size_t>(n + pending_));
    for (int i = 0; i < pending_; ++i) p[i] = 0.0f;
    for (int i = 0; i < n; ++i) p[pending_ + i] = in[i];
    out.Commit(static_cast<size_t>(n + pending_));
    pending_ = 0;
    return true;
  }
  bool Flush(COutput&) override { return true; }

 private:
  int delay_;
  int pending_ = 0;
};

TEST(Quality, PerfectConverterReadsAsPerfect) {
  for (int delay : {0, 5}) {
    SCOPED_TRACE(delay);
    CDelayLine r(delay);
    const quality::SFigures q = quality::Measure(r, 48000, 48000);
    ASSERT_TRUE(q.ok);
    // Only the single-precision rounding of the test sine remains.
    EXPECT_GT(q.snr997, 135.0);
    EXPECT_GT(q.snrHigh, 135.0);
    EXPECT_NEAR(q.gain05, 0.0, 1e-6);
    EXPECT_NEAR(q.gain09, 0.0, 1e-6);
    EXPECT_GE(q.edge3dB, 0.999);
    EXPECT_NEAR(q.latency, delay, 1e-9);
  }
}

TEST(Quality, RejectionIsMeasuredOnlyGoingDown) {
  EXPECT_EQ(quality::RejectionFrequency(8000, 48000), 0.0);
  EXPECT_DOUBLE_EQ(quality::RejectionFrequency(96000, 44100), 1.2 * 22050.0);
  // The input reaches only 24000 Hz: half-way between the two Nyquist frequencies.
  EXPECT_DOUBLE_EQ(quality::RejectionFrequency(48000, 44100), 0.5 * (22050.0 + 24000.0));
}

// Irregular blocks, some shorter than the engine's shortest block, give the
// same stream as regular ones: equal up to the single-precision rounding of
// read positions, which depends on where blocks start (a lost or repeated
// sample would differ by the signal's own size, about 0.5).
TEST(EngineAdapter, IrregularBlocksMatchRegularOnes) {
  const int in = 44100, out = 48000;
  const auto x = signals::Music(in, 20000, 3u);
  CEngineResampler regular, irregular;
  COutput a, b;
  ASSERT_TRUE(harness::RunStream(regular, in, out, x, 1024, a));
  ASSERT_TRUE(irregular.Start(in, out, 1024));
  const int sizes[] = {1, 2, 3, 17, 100, 333, 1024, 7, 511};
  size_t at = 0;
  for (size_t k = 0; at < x.size(); ++k) {
    const int n =
        static_cast<int>(std::min<size_t>(x.size() - at, static_cast<size_t>(sizes[k % 9])));
    ASSERT_TRUE(irregular.Process(x.data() + at, n, b));
    at += static_cast<size_t>(n);
  }
  ASSERT_TRUE(irregular.Flush(b));
  // The last partial block may be padded differently, so compare the common part.
  const size_t common = std::min(a.Count(), b.Count());
  ASSERT_GT(common, static_cast<size_t>(20000));
  EXPECT_LE(std::max(a.Count(), b.Count()) - common, static_cast<size_t>(200));
  double worst = 0.0;
  for (size_t i = 0; i + 200 < common; ++i)
    worst = std::max(worst, std::fabs(static_cast<double>(a.Data()[i]) - b.Data()[i]));
  EXPECT_LT(worst, 2e-3);
}

}  // namespace
