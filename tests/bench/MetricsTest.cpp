#include "Metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Lcg.h"
#include "Signals.h"

namespace {

std::vector<float> SineWithNoise(size_t n, double omega, double amplitude, double phase,
                                 double noiseRms, uint32_t seed) {
  std::vector<float> y(n);
  vqtest::CLcg lcg(seed);
  for (size_t i = 0; i < n; ++i) {
    // Uniform noise with the requested rms.
    const double u =
        (static_cast<double>(lcg.Next()) / 4294967296.0 - 0.5) * std::sqrt(12.0) * noiseRms;
    y[i] = static_cast<float>(amplitude * std::cos(omega * static_cast<double>(i) + phase) + u);
  }
  return y;
}

TEST(SineFit, RecoversAmplitudePhaseAndNoise) {
  const double w = 2.0 * signals::kPi * 997.0 / 48000.0;
  const auto y = SineWithNoise(20000, w, 0.3, 1.1, 1e-3, 7u);
  const metrics::SSineFit f = metrics::FitSine(y.data(), 1000, 19000, w);
  EXPECT_NEAR(f.amplitude, 0.3, 1e-4);
  // Phase at the first fitted sample.
  const double expected = std::remainder(1.1 + w * 1000.0, 2.0 * signals::kPi);
  EXPECT_NEAR(std::remainder(f.phase - expected, 2.0 * signals::kPi), 0.0, 1e-3);
  const double snr = 10.0 * std::log10(0.5 * 0.3 * 0.3 / 1e-6);
  EXPECT_NEAR(f.snrDb, snr, 0.2);
}

TEST(SineFit, DelayIsNotNoise) {
  const double w = 2.0 * signals::kPi * 5000.0 / 44100.0;
  const auto a = SineWithNoise(30000, w, 0.5, 0.0, 0.0, 1u);
  const auto b = SineWithNoise(30000, w, 0.5, -w * 123.4, 0.0, 1u);
  EXPECT_GT(metrics::FitSine(a.data(), 0, a.size(), w).snrDb, 130.0);
  EXPECT_GT(metrics::FitSine(b.data(), 0, b.size(), w).snrDb, 130.0);
}

TEST(SineFit, RefinedFitForgivesATinyRateError) {
  const double w = 2.0 * signals::kPi * 15000.0 / 48000.0;
  const auto y = SineWithNoise(48000, w * (1.0 + 1e-7), 0.5, 0.3, 0.0, 1u);
  const double plain = metrics::FitSine(y.data(), 0, y.size(), w).snrDb;
  const double refined = metrics::FitSineRefined(y.data(), 0, y.size(), w, 1e-5).snrDb;
  EXPECT_LT(plain, 80.0);
  EXPECT_GT(refined, 125.0);
}

TEST(PeakPosition, InterpolatesBetweenSamples) {
  std::vector<float> y(32, 0.0f);
  const double top = 10.3;
  for (int i = 8; i <= 12; ++i)
    y[static_cast<size_t>(i)] = static_cast<float>(1.0 - (i - top) * (i - top) * 0.1);
  EXPECT_NEAR(metrics::PeakPosition(y.data(), y.size()), top, 1e-5);
  // The sign does not matter: the largest magnitude wins.
  for (float& v : y) v = -v;
  EXPECT_NEAR(metrics::PeakPosition(y.data(), y.size()), top, 1e-5);
}

}  // namespace
