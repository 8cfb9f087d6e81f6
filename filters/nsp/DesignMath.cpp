#include "DesignMath.h"

#include <cstdint>
#include <cstring>

// The constants and the shape of the sine come from fdlibm, the freely
// distributable C math library of Sun Microsystems: the range reduction's
// parts of pi/2 and 2/pi are pio2_1, pio2_2, pio2_2t and invpio2 of
// e_rem_pio2.c, the polynomial coefficients S1..S6 and C1..C6 (Remez minimax
// on [-pi/4, pi/4]) those of k_sin.c and k_cos.c, and so is the split of
// 1 - x^2/2 in KernelCos. Their notice, which fdlibm asks to be kept:
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//   Developed at SunPro, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this software is freely
//   granted, provided that this notice is preserved.
namespace nspmath {
namespace {

// pi/2 in three parts; the first two have 33 significant bits, so q * part is
// exact for the quotients this range reduction sees.
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Mid = 6.07710050630396597660e-11;
constexpr double kPio2MidTail = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

// Minimax polynomials on [-pi/4, pi/4]; (x, y) is the reduced argument as head and tail.
double KernelSin(double x, double y) {
  constexpr double S1 = -1.66666666666666324348e-01;
  constexpr double S2 = 8.33333333332248946124e-03;
  constexpr double S3 = -1.98412698298579493134e-04;
  constexpr double S4 = 2.75573137070700676789e-06;
  constexpr double S5 = -2.50507602534068634195e-08;
  constexpr double S6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double KernelCos(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02;
  constexpr double C2 = -1.38888888888741095749e-03;
  constexpr double C3 = 2.48015872894767294178e-05;
  constexpr double C4 = -2.75573143513906633035e-07;
  constexpr double C5 = 2.08757232129817482790e-09;
  constexpr double C6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  const double ax = x < 0 ? -x : x;
  if (ax < 0.3) return 1.0 - (0.5 * z - (z * r - x * y));
  // 1 - z/2 loses bits for larger x: split off a short value near x/4 exactly.
  double qx;
  if (ax > 0.78125) {
    qx = 0.28125;
  } else {
    std::uint64_t bits;
    const double quarter = ax * 0.25;
    std::memcpy(&bits, &quarter, sizeof bits);
    bits &= 0xFFFFFFFF00000000ull;
    std::memcpy(&qx, &bits, sizeof qx);
  }
  const double hz = 0.5 * z - qx;
  const double a = 1.0 - qx;
  return a - (hz - (z * r - x * y));
}

}  // namespace

double Sin(double x) {
  const double ax = x < 0 ? -x : x;
  if (ax <= 0.785398163397448279) return KernelSin(x, 0.0);
  if (!(ax < 1e9)) return (x - x) / (x - x);  // outside the reduction's range: NaN
  // Nearest multiple of pi/2, rounded half away from zero.
  const double t = ax * kTwoOverPi + 0.5;
  const double qa = static_cast<double>(static_cast<std::int64_t>(t));
  const double q = x < 0 ? -qa : qa;
  // Cody-Waite: remove q * pi/2 in parts, keeping the rounding error as a tail.
  double r = x - q * kPio2Hi;
  const double t1 = r;
  double w = q * kPio2Mid;
  r = t1 - w;
  w = q * kPio2MidTail - ((t1 - r) - w);
  const double y0 = r - w;
  const double y1 = (r - y0) - w;
  // Quadrant q mod 4 (two's complement keeps it right for negative q).
  switch (static_cast<std::int64_t>(q) & 3) {
    case 0: return KernelSin(y0, y1);
    case 1: return KernelCos(y0, y1);
    case 2: return -KernelSin(y0, y1);
    default: return -KernelCos(y0, y1);
  }
}

double BesselI0(double x) {
  // sum over k of ((x/2)^2)^k / (k!)^2, until the terms stop changing the sum.
  const double q = 0.25 * x * x;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 500; ++k) {
    term = term * q / (static_cast<double>(k) * static_cast<double>(k));
    const double next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  return sum;
}

}  // namespace nspmath
