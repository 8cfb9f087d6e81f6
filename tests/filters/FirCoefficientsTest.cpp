/*
 * Checks the filter coefficient sets by rebuilding each from its design formula in double
 * precision and comparing the result with what CFirCoefficients holds. The rebuilt values go
 * through SetTaps, so both sides get the same single-precision normalisation before they are
 * compared. Further tests cover symmetry, tap sums, the frequency response of the fixed set, and
 * how the record handles refilling, freeing and refused arguments.
 */
#include "BesselReference.h"
#include "FirCoefficients.h"
#include "FixedLowpassTaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using vqtest::BesselI0;

const double kPi = 3.14159265358979323846;

// The limit at zero is returned directly, since 0 / 0 would give NaN at the centre tap.
double Sinc(double x) {
  return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
}

// One digit before the point and eight after it make nine significant digits; 1/3 becomes
// 3.33333333e-01 and is read back as that decimal.
double RoundToNineDigits(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.8e", v);
  return std::strtod(text, nullptr);
}

// The fixed set rebuilt from its design rule.
std::vector<double> FixedSetFromRule() {
  // The 47 designed taps are centred on index 25, so j = -23 lands on t[2] and j = 23 on t[48],
  // while t[0] and t[1] stay zero. At both ends r * r is 1 and the window is 1 / I0(beta), small
  // but not zero.
  const double fc = 245.0 / 1024.0, beta = 8.98;
  std::vector<double> t(49, 0.0);
  double sum = 0.0;
  for (int j = -23; j <= 23; ++j) {
    const double r = j / 23.0;
    const double w = BesselI0(beta * std::sqrt(1.0 - r * r)) / BesselI0(beta);
    t[25 + j] = 2.0 * fc * Sinc(2.0 * fc * j) * w;
    sum += t[25 + j];
  }
  // The division uses the sum of the unrounded values; rounding first would change the last digits
  // and break the exact comparison with the table.
  for (int i = 2; i < 49; ++i) t[i] = RoundToNineDigits(t[i] / sum);
  return t;
}

// Copies the taps, so the result stays valid after the record is destroyed.
std::vector<float> SinglesOf(const CFirCoefficients& c) {
  return std::vector<float>(c.GetTaps(), c.GetTaps() + c.GetNofTaps());
}

// The reported delay is 24, half the order, although the nonzero taps are symmetric about index
// 25.
std::vector<float> LoadFixed() {
  CFirCoefficients c;
  EXPECT_EQ(c.LoadFixedLowpass(), 0);
  EXPECT_EQ(c.GetNofTaps(), 49);
  EXPECT_EQ(c.GetOrder(), 48);
  EXPECT_EQ(c.GetDelay(), 24);
  return SinglesOf(c);
}

// Evaluates the transform directly at f cycles per sample, where 0.5 is the Nyquist frequency and
// f = 0 gives the size of the tap sum.
double Magnitude(const std::vector<float>& h, double f) {
  double re = 0.0, im = 0.0;
  for (size_t k = 0; k < h.size(); ++k) {
    re += h[k] * std::cos(2.0 * kPi * f * static_cast<double>(k));
    im += h[k] * std::sin(2.0 * kPi * f * static_cast<double>(k));
  }
  return std::sqrt(re * re + im * im);
}

TEST(FixedLowpass, TableIsTheRuleRoundedToNineDigits) {
  const std::vector<double> rule = FixedSetFromRule();
  for (int i = 0; i < 49; ++i) EXPECT_EQ(FixedLowpassTaps::Tap(i), rule[i]) << "tap " << i;

  // The same singles as when the rule's values go through the normalisation.
  CFirCoefficients fromRule;
  ASSERT_EQ(fromRule.SetTaps(rule.data(), 49), 0);
  const std::vector<float> loaded = LoadFixed();
  EXPECT_EQ(std::memcmp(loaded.data(), fromRule.GetTaps(), 49 * sizeof(float)), 0);
}

TEST(FixedLowpass, ShapeAndSums) {
  const std::vector<float> h = LoadFixed();
  EXPECT_EQ(h[0], 0.0f);
  EXPECT_EQ(h[1], 0.0f);
  EXPECT_NE(h[2], 0.0f);
  EXPECT_NE(h[48], 0.0f);
  // The mirrored taps must be equal to the bit, not just close.
  for (int j = 1; j <= 23; ++j) EXPECT_EQ(h[25 + j], h[25 - j]) << j;
  // The raw singles sum to 1.0000002, so normalising moves every nonzero tap.
  EXPECT_EQ(static_cast<float>(FixedLowpassTaps::Tap(25)), 0.478514157f);
  EXPECT_NE(h[25], 0.478514157f);

  // Even and odd taps are also summed apart: each half must carry a gain of 0.5, and their
  // difference is the response at the Nyquist frequency.
  float sum = 0.0f;
  double even = 0.0, odd = 0.0;
  for (int i = 0; i < 49; ++i) {
    sum += h[i];
    (i % 2 == 0 ? even : odd) += h[i];
  }
  EXPECT_NEAR(sum, 1.0f, 2.4e-7f);
  EXPECT_NEAR(even, 0.5, 2e-6);
  EXPECT_NEAR(odd, 0.5, 2e-6);

  // Loading again gives the same bits.
  const std::vector<float> again = LoadFixed();
  EXPECT_EQ(std::memcmp(h.data(), again.data(), 49 * sizeof(float)), 0);
}

TEST(FixedLowpass, FrequencyResponse) {
  const std::vector<float> h = LoadFixed();
  const int points = 4000;
  double pass17 = 0.0, pass18 = 0.0, stop = 0.0;
  for (int i = 0; i <= points; ++i) {
    pass17 = std::fmax(pass17, std::fabs(Magnitude(h, 0.17 * i / points) - 1.0));
    pass18 = std::fmax(pass18, std::fabs(Magnitude(h, 0.18 * i / points) - 1.0));
    // The stopband scan runs from 0.30 to 0.50; the limit of -79 dB below is a magnitude of about
    // 1.1e-4.
    stop = std::fmax(stop, Magnitude(h, 0.30 + 0.20 * i / points));
  }
  EXPECT_LT(pass17, 3.5e-5);
  EXPECT_LT(pass18, 3e-4);
  EXPECT_LT(20.0 * std::log10(stop), -79.0);
  EXPECT_NEAR(20.0 * std::log10(Magnitude(h, 0.228)), -3.0, 0.1);
  // The design cutoff is 245 / 1024, about 0.2393, and a windowed sinc passes roughly half the
  // amplitude there, which is -6 dB.
  EXPECT_NEAR(20.0 * std::log10(Magnitude(h, 0.239)), -6.0, 0.1);
}

// The 61-tap design rebuilt from its rule: an ideal lowpass at 1.22 times the
// Nyquist-relative cutoff, a Kaiser window with I0(a sqrt(30^2 - (i - 30)^2)) / I0(30 a),
// a = single(7.9 / 30), then the single-precision normalisation.
std::vector<double> KaiserSetFromRule(float cutoff) {
  // For a cutoff of 0.3 this gives about 0.183 cycles per sample. The factor 1.22f is widened from
  // single precision so that its rounding matches the rule.
  const double fc = static_cast<double>(cutoff) * static_cast<double>(1.22f) * 0.5;
  const double a = static_cast<double>(7.9f / 30.0f);
  std::vector<double> t(61);
  for (int i = 0; i < 61; ++i) {
    const double d = i - 30.0;
    t[i] =
        2.0 * fc * Sinc(2.0 * fc * d) * BesselI0(a * std::sqrt(900.0 - d * d)) / BesselI0(a * 30.0);
  }
  return t;
}

TEST(KaiserLowpass, MatchesTheDesignRuleAcrossTheCutoffRange) {
  const float cutoffs[] = {0.3f, 0.41f, 0.53333336f, 0.6f};
  for (float cutoff : cutoffs) {
    SCOPED_TRACE(cutoff);
    CFirCoefficients c;
    ASSERT_EQ(c.DesignKaiserLowpass(cutoff), 0);
    ASSERT_EQ(c.GetNofTaps(), 61);
    EXPECT_EQ(c.GetOrder(), 60);
    EXPECT_EQ(c.GetDelay(), 30);
    const std::vector<float> h = SinglesOf(c);
    for (int j = 1; j <= 30; ++j) EXPECT_EQ(h[30 + j], h[30 - j]) << j;
    float sum = 0.0f;
    for (float v : h) sum += v;
    EXPECT_NEAR(sum, 1.0f, 3e-7f);

    CFirCoefficients reference;
    const std::vector<double> rule = KaiserSetFromRule(cutoff);
    // The rule returns unnormalised taps, so they must pass through SetTaps before the comparison.
    ASSERT_EQ(reference.SetTaps(rule.data(), 61), 0);
    for (int i = 0; i < 61; ++i) EXPECT_NEAR(h[i], reference.GetTaps()[i], 2e-7f) << "tap " << i;
  }
}

TEST(CoefficientRecord, SetTapsNormalisesInSinglePrecision) {
  struct Case {
    std::vector<double> values;
    std::vector<float> expected;
  };
  // The expected values sum the singles from left to right. In the last case the sum is 2, so -1
  // and 3 become -0.5 and 1.5: negative taps are kept, and a result may exceed one.
  const Case cases[] = {
      {{1.0, 1.0, 2.0}, {0.25f, 0.25f, 0.5f}},
      {{0.1, 0.2, 0.3, 0.4},
       {0.1f / (0.1f + 0.2f + 0.3f + 0.4f), 0.2f / (0.1f + 0.2f + 0.3f + 0.4f),
        0.3f / (0.1f + 0.2f + 0.3f + 0.4f), 0.4f / (0.1f + 0.2f + 0.3f + 0.4f)}},
      {{-1.0, 3.0}, {-0.5f, 1.5f}},
  };
  for (const Case& c : cases) {
    CFirCoefficients record;
    const int32_t n = static_cast<int32_t>(c.values.size());
    ASSERT_EQ(record.SetTaps(c.values.data(), n), 0);
    EXPECT_EQ(record.GetNofTaps(), n);
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(record.GetTaps()[i], c.expected[i]) << i;
    // Refilling does not leak or keep old taps; freeing leaves none.
    ASSERT_EQ(record.SetTaps(c.values.data(), n), 0);
    record.FreeTaps();
    EXPECT_EQ(record.GetTaps(), nullptr);
    // Freeing twice in a row must be harmless.
    record.FreeTaps();
  }
  CFirCoefficients empty;
  const double one = 1.0;
  // A null pointer or a count of zero is refused with -1, and the record stays empty.
  EXPECT_EQ(empty.SetTaps(nullptr, 1), -1);
  EXPECT_EQ(empty.SetTaps(&one, 0), -1);
  EXPECT_EQ(empty.GetTaps(), nullptr);
  EXPECT_EQ(empty.GetNofTaps(), 0);
}

}  // namespace
