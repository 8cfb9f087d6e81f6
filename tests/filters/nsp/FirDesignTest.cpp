// Lowpass design, Kaiser window and the arithmetic behind them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "DesignMath.h"
#include "Digest.h"
#include "nsp.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

[[maybe_unused]] double UlpOf(double v) {
  return std::ldexp(1.0, std::ilogb(v) - 52);
}

std::uint64_t HashDouble(double v, std::uint64_t hash) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int b = 0; b < 8; ++b) {
    const unsigned char byte = static_cast<unsigned char>(bits >> (8 * b));
    hash = vqtest::Fnv1a(hash, &byte, 1);
  }
  return hash;
}

using vqtest::kFnvBasis;

// A dense grid across the design range and beyond, plus points next to multiples of pi/2.
template <class F>
void ForSineGrid(F f) {
  for (int i = -400000; i <= 400000; ++i) f(i * 0.000517 + 1e-7 * (i % 7));
  for (int q = 1; q < 200; ++q)
    for (double d : {-1e-3, -3e-6, 2e-9, 5e-5}) f(q * (kPi / 2) + d);
}

// Some C libraries' sine loses accuracy next to multiples of pi, so the accuracy is
// checked where the library is known to be exact enough, and a digest of the same
// grid shows every platform computes the same bits.
TEST(DesignMath, SineWithinTwoUlpsAndTheSameEverywhere) {
#if defined(__GLIBC__)
  double worst = 0.0;
  double worstAt = 0.0;
  ForSineGrid([&](double x) {
    const double ref = std::sin(x);
    if (ref == 0.0) return;
    const double e = std::fabs(nspmath::Sin(x) - ref) / UlpOf(ref);
    if (e > worst) {
      worst = e;
      worstAt = x;
    }
  });
  EXPECT_LE(worst, 2.0) << "at " << worstAt;
#endif
  std::uint64_t hash = kFnvBasis;
  ForSineGrid([&](double x) { hash = HashDouble(nspmath::Sin(x), hash); });
  EXPECT_EQ(hash, 0x6ca7131aa787d8a3ull) << std::hex << hash;
  EXPECT_EQ(nspmath::Sin(0.0), 0.0);
  EXPECT_EQ(nspmath::Sin(-1.25), -nspmath::Sin(1.25));
  EXPECT_TRUE(std::isnan(nspmath::Sin(INFINITY)));
}

TEST(DesignMath, BesselI0MatchesTheLibrary) {
  for (double x : {0.0, 0.5, 1.0, 2.5, 5.0, 7.9, 8.98, 12.0, 20.0}) {
    const double ref = std::cyl_bessel_i(0.0, x);
    EXPECT_NEAR(nspmath::BesselI0(x), ref, 4e-15 * ref) << x;
  }
}

// Gain of a real impulse response at frequency f (fraction of the sampling rate).
double Gain(const double* h, int n, double f) {
  double re = 0.0;
  double im = 0.0;
  for (int k = 0; k < n; ++k) {
    re += h[k] * std::cos(2 * kPi * f * k);
    im -= h[k] * std::sin(2 * kPi * f * k);
  }
  return std::sqrt(re * re + im * im);
}

struct DesignCase {
  double cutoff;
  double passEdge;  // gain within passTol of 1 up to here (after normalising the window)
  double stopEdge;  // at least stopDb below from here to 0.5
  double stopDb;
};

class KaiserLowpass : public ::testing::TestWithParam<DesignCase> {};

TEST_P(KaiserLowpass, SymmetricUnitGainAndAttenuating) {
  const DesignCase& c = GetParam();
  double h[61];
  ASSERT_EQ(nspdFirLowpass(c.cutoff, h, 61, 0, 1), NSP_StsOk);
  double raw[61];
  ASSERT_EQ(nspdFirLowpass(c.cutoff, raw, 61, 0, 0), NSP_StsOk);
  EXPECT_EQ(raw[30], 2.0 * c.cutoff);
  double rawSum = 0.0;
  double sum = 0.0;
  for (int k = 0; k < 61; ++k) {
    rawSum += raw[k];
    sum += h[k];
  }
  EXPECT_NEAR(sum, 1.0, 1e-14);
  for (int k = 0; k < 61; ++k) ASSERT_EQ(h[k], raw[k] / rawSum) << k;
  ASSERT_EQ(nspdWinKaiser(h, 61, 7.9 / 30.0), NSP_StsOk);
  for (int k = 0; k < 30; ++k) ASSERT_EQ(h[k], h[60 - k]) << k;
  sum = 0.0;
  for (double v : h) sum += v;
  for (double& v : h) v /= sum;
  for (double f = 0.0; f <= c.passEdge; f += 0.001) EXPECT_NEAR(Gain(h, 61, f), 1.0, 2e-3) << f;
  EXPECT_NEAR(Gain(h, 61, c.cutoff), 0.5, 0.02);
  double worst = 0.0;
  for (double f = c.stopEdge; f <= 0.5; f += 0.0005) worst = std::max(worst, Gain(h, 61, f));
  EXPECT_LT(20 * std::log10(worst), -c.stopDb);
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, KaiserLowpass,
                         ::testing::Values(DesignCase{0.183, 0.13, 0.24, 75.0},
                                           DesignCase{0.25, 0.20, 0.31, 75.0},
                                           DesignCase{0.366, 0.31, 0.43, 75.0}));

TEST(KaiserWindow, ShapeOfTheWindow) {
  double w[61];
  for (double& v : w) v = 1.0;
  ASSERT_EQ(nspdWinKaiser(w, 61, 7.9 / 30.0), NSP_StsOk);
  EXPECT_EQ(w[30], 1.0);
  EXPECT_NEAR(w[0], 1.0 / std::cyl_bessel_i(0.0, 7.9), 1e-15);
  const double mid =
      std::cyl_bessel_i(0.0, 7.9 / 30.0 * std::sqrt(900.0 - 225.0)) / std::cyl_bessel_i(0.0, 7.9);
  EXPECT_NEAR(w[15], mid, 1e-14);
  for (int k = 0; k < 30; ++k) {
    EXPECT_EQ(w[k], w[60 - k]);
    EXPECT_LT(w[k], w[k + 1]);
  }
  // Even lengths are symmetric too, with no centre tap.
  double e[8];
  for (double& v : e) v = 1.0;
  ASSERT_EQ(nspdWinKaiser(e, 8, 0.5), NSP_StsOk);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e[k], e[7 - k]);
}

TEST(FirLowpass, RefusesWhatItDoesNotDesign) {
  double h[8] = {};
  EXPECT_EQ(nspdFirLowpass(0.2, h, 8, 1, 1), NSP_StsBadArg);
  EXPECT_EQ(nspdFirLowpass(0.0, h, 8, 0, 1), NSP_StsBadArg);
  EXPECT_EQ(nspdFirLowpass(0.6, h, 8, 0, 1), NSP_StsBadArg);
  EXPECT_EQ(nspdFirLowpass(NAN, h, 8, 0, 1), NSP_StsBadArg);
  EXPECT_EQ(nspdFirLowpass(0.2, h, 0, 0, 1), NSP_StsBadArg);
  EXPECT_EQ(nspdFirLowpass(0.2, nullptr, 8, 0, 1), NSP_StsBadArg);
  EXPECT_EQ(nspdWinKaiser(h, 0, 0.2), NSP_StsBadArg);
  EXPECT_EQ(nspdWinKaiser(h, 8, -1.0), NSP_StsBadArg);
  for (double v : h) EXPECT_EQ(v, 0.0);
  // An even length is symmetric about the midpoint between its two centre taps.
  ASSERT_EQ(nspdFirLowpass(0.2, h, 8, 0, 0), NSP_StsOk);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(h[k], h[7 - k]);
  EXPECT_NEAR(h[3], 0.4 * std::sin(kPi * 0.2) / (kPi * 0.2), 1e-16);
}

// The designed taps are the same bits on every platform.
TEST(KaiserLowpass, DigestOfTheDesignedTaps) {
  std::uint64_t hash = kFnvBasis;
  for (double cutoff : {0.183, 0.366}) {
    double h[61];
    nspdFirLowpass(cutoff, h, 61, 0, 1);
    nspdWinKaiser(h, 61, static_cast<double>(7.9f / 30.0f));
    for (double v : h) hash = HashDouble(v, hash);
  }
  EXPECT_EQ(hash, 0x3a656aeecdf938bfull) << std::hex << hash;
}

}  // namespace
