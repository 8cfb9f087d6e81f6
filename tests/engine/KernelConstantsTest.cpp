// The kernel table against its design rule, its check values and its
// symmetries, and the single-precision tables each engine builds from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "BesselReference.h"
#include "EngineProbe.h"
#include "KernelConstants.h"
#include "ResampleEngine.h"

namespace {

using vqtest::BesselI0;

using KernelConstants::kPhases;
using KernelConstants::kTable;
using KernelConstants::kTaps;

// sin(p) for |p| <= 8 pi, from a three-part reduction by pi and a Taylor
// series: accurate to the last bit also at the near-zero values that whole t
// leaves, whatever the platform's libm does there.
double SineOf(double p) {
  // The first three parts have at most 33 significant bits, so their products with n, at most 8 in
  // size, are exact in double.
  const double kPi1 = 0x1.921fb544p+1, kPi2 = 0x1.0b4611a6p-33, kPi3 = 0x1.3198a2ep-68,
               kPi4 = 0x1.b839a252049c1p-103;
  // The nearest whole multiple of pi, which leaves r within about pi/2 of zero.
  const double n = std::floor(p / 3.141592653589793 + 0.5);
  // The largest part goes first: near a multiple of pi it cancels most of p, and the smaller parts
  // then restore the low bits that a single rounded pi would lose.
  const double r = (((p - n * kPi1) - n * kPi2) - n * kPi3) - n * kPi4;
  const double r2 = r * r;
  double term = r, sum = r;
  for (int k = 1; k <= 14; ++k) {
    // Each term comes from the one before; k = 1 gives -r^3/6. With r at most about 1.571, the
    // last term is below 1e-25.
    term = -term * r2 / ((2.0 * k) * (2.0 * k + 1.0));
    sum += term;
  }
  // sin(n pi + r) is sin(r) with its sign flipped for odd n. The test is against 0 because % gives
  // -1 for a negative odd n.
  return (static_cast<long>(n) % 2 != 0) ? -sum : sum;
}

// The unrounded row j of the design rule.
void DesignRow(int j, double* taps) {
  const double pi = 3.141592653589793;
  // Row j stands for the fraction j/20, but row 20 stops 1e-8 short of 1, so its outer taps are
  // tiny yet not those of row 0 reversed.
  const double d = j < 20 ? j / 20.0 : 1.0 - 1e-8;
  double total = 0.0;
  for (int k = 0; k < kTaps; ++k) {
    const double t = k - (6 + d);
    // The limit of sin(x)/x at 0; row 0 meets it at tap 6, where the quotient would be 0/0.
    const double s = (t == 0.0) ? 1.0 : SineOf(pi * t) / (pi * t);
    // Equals the larger of 6 + d and 7 - d, the farthest any tap lies from the centre: 7 at d = 0,
    // 6.5 at d = 0.5. So u stays in [-1, 1] and the square root below gets no negative argument.
    const double halfWidth = 6.5 + std::fabs(d - 0.5);
    // The window is sampled on a grid of 1/1000 of the half width. For row 0, tap 0, t = -6 gives
    // 142.86, so m = 143 and u = -0.857.
    const double m = std::floor(1000.0 * (1.0 + t / halfWidth) + 0.5);
    const double u = m / 1000.0 - 1.0;
    const double w = BesselI0(8.1 * std::sqrt(1.0 - u * u)) / BesselI0(8.1);
    taps[k] = s * w;
    total += taps[k];
  }
  // Scales the row to sum to 1, so a constant input keeps its level at every phase.
  for (int k = 0; k < kTaps; ++k) taps[k] /= total;
}

// One digit before the point and eight after it: 0.995682118 becomes 9.95682118e-01.
std::string NineDigits(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.8e", v);
  return text;
}

// Both sides go through the same formatting, so the comparison is exact at nine digits and needs
// no tolerance.
TEST(KernelConstants, EveryConstantIsTheNineDigitRoundingOfTheDesignRule) {
  for (int j = 0; j < kPhases; ++j) {
    double row[kTaps];
    DesignRow(j, row);
    for (int k = 0; k < kTaps; ++k)
      EXPECT_EQ(NineDigits(row[k]), NineDigits(kTable[j][k])) << "row " << j << " tap " << k;
  }
}

TEST(KernelConstants, CheckValues) {
  struct Column {
    int row;
    double taps[kTaps];
  };
  // Literal copies of five rows, independent of DesignRow, so a mistake shared by the rule and the
  // table still shows.
  const Column columns[] = {
      {0,
       {-1.09118797e-18, 4.13911256e-18, -1.01290618e-17, 1.87770753e-17, -2.8413599e-17,
        3.60604735e-17, 1, 3.60604735e-17, -2.8413599e-17, 1.87770753e-17, -1.01290618e-17,
        4.13911256e-18, -1.09118797e-18, 8.30280468e-20}},
      {1,
       {0.000194628932, -0.000948148257, 0.00299887355, -0.00758402887, 0.0173426046, -0.043475101,
        0.995682118, 0.0487988739, -0.0188215156, 0.00827601761, -0.00332675097, 0.0010841814,
        -0.000237013109, 1.52598557e-05}},
      {5,
       {0.000392422784, -0.00269340824, 0.00989146774, -0.0273190142, 0.0649567434, -0.157990251,
        0.895674824, 0.28637797, -0.0993309431, 0.0425476148, -0.0168347257, 0.00541750903,
        -0.00116123357, 7.10240023e-05}},
      {10,
       {0.000104330218, -0.0018384993, 0.00881668935, -0.0278596367, 0.0711095512, -0.172939991,
        0.622607556, 0.622607556, -0.172939991, 0.0711095512, -0.0278596367, 0.00881668935,
        -0.0018384993, 0.000104330218}},
      {20,
       {3.04274674e-12, -4.66538343e-11, 2.12361729e-10, -6.4960334e-10, 1.60563088e-09,
        -3.64447756e-09, 9.25061163e-09, 1, -9.25061137e-09, 3.64447747e-09, -1.60563083e-09,
        6.49603316e-10, -2.1236172e-10, 4.66538319e-11}},
  };
  for (const Column& c : columns)
    for (int k = 0; k < kTaps; ++k)
      EXPECT_EQ(c.taps[k], kTable[c.row][k]) << "row " << c.row << " tap " << k;
}

TEST(KernelConstants, Symmetries) {
  for (int k = 0; k < kTaps; ++k) {
    if (k != 6) {
      EXPECT_LT(std::fabs(kTable[0][k]), 4e-17) << k;
    }
    if (k != 7) {
      EXPECT_LT(std::fabs(kTable[20][k]), 1e-8) << k;
    }
  }
  EXPECT_EQ(kTable[0][6], 1.0);
  EXPECT_EQ(kTable[20][7], 1.0);
  EXPECT_NE(kTable[20][13], kTable[0][0]);  // row 20 is not the mirror of row 0
  // Rows j and 20 - j stand for d and 1 - d, so one is the other reversed: row 15 tap 13 equals
  // row 5 tap 0. Row 10 is its own mirror.
  for (int j = 1; j < 20; ++j)
    for (int i = 0; i < kTaps; ++i)
      EXPECT_EQ(kTable[20 - j][i], kTable[j][13 - i]) << "row " << j << " tap " << i;
  for (int j = 0; j < kPhases; ++j) {
    double sum = 0.0;
    for (int k = 0; k < kTaps; ++k) sum += kTable[j][k];
    // The design rows sum to 1 before rounding; the tolerance covers the rounding of 14 taps to
    // nine digits.
    EXPECT_NEAR(sum, 1.0, 1.1e-9) << "row " << j;
  }
}

TEST(KernelConstants, EngineTablesAreTheRoundedConstantsAndTheirDifferences) {
  CResampleEngine engine;
  CResampleEngineProbe in(engine);
  for (int j = 0; j < kPhases; ++j)
    for (int k = 0; k < kTaps; ++k) {
      EXPECT_EQ(in.phaseRow(j)[k], static_cast<float>(kTable[j][k]));
      // The last row has no successor to subtract from.
      if (j < kPhases - 1) {
        // Both entries are rounded to single before subtracting. Rounding the double difference
        // instead could give other bits.
        EXPECT_EQ(in.differenceRow(j)[k],
                  static_cast<float>(kTable[j + 1][k]) - static_cast<float>(kTable[j][k]));
      }
    }
}

}  // namespace
