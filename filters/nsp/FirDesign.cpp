// Lowpass design and Kaiser window. Only + - * / and sqrt reach the taps (see
// DesignMath.h), and each design fills one half and mirrors it, so the result is
// exactly symmetric and the same bits everywhere.
#include <cmath>

#include "DesignMath.h"
#include "nsp.h"

namespace {

constexpr double kPi = 3.14159265358979311600;  // nearest double to pi
constexpr int kMaxDesignLen = 1 << 24;

}  // namespace

int nspdFirLowpass(double rfreq, double* taps, int tapsLen, int winType, int doNormal) {
  if (taps == nullptr || tapsLen < 1 || tapsLen > kMaxDesignLen) return NSP_StsBadArg;
  if (!(rfreq > 0.0 && rfreq <= 0.5)) return NSP_StsBadArg;
  if (winType != 0) return NSP_StsBadArg;  // only the rectangular window is provided
  const double twoFc = 2.0 * rfreq;
  const double mid = 0.5 * static_cast<double>(tapsLen - 1);
  const int half = tapsLen / 2;  // taps 0 .. half-1 are mirrored; an odd length adds the centre
  for (int n = 0; n < half; ++n) {
    const double x = twoFc * (static_cast<double>(n) - mid);
    const double px = kPi * x;
    const double v = twoFc * (nspmath::Sin(px) / px);
    taps[n] = v;
    taps[tapsLen - 1 - n] = v;
  }
  if (tapsLen % 2 != 0) taps[half] = twoFc;
  if (doNormal != 0) {
    double sum = 0.0;
    for (int n = 0; n < tapsLen; ++n) sum += taps[n];
    if (sum != 0.0) {
      for (int n = 0; n < half; ++n) {
        const double v = taps[n] / sum;
        taps[n] = v;
        taps[tapsLen - 1 - n] = v;
      }
      if (tapsLen % 2 != 0) taps[half] = taps[half] / sum;
    }
  }
  return NSP_StsOk;
}

int nspdWinKaiser(double* vector, int len, double alpha) {
  if (vector == nullptr || len < 1 || len > kMaxDesignLen) return NSP_StsBadArg;
  if (!(alpha >= 0.0) || !(alpha < 1e300)) return NSP_StsBadArg;
  const double h = 0.5 * static_cast<double>(len - 1);
  const double norm = nspmath::BesselI0(alpha * h);
  const int half = len / 2;
  for (int n = 0; n < half; ++n) {
    const double d = static_cast<double>(n) - h;
    const double w = nspmath::BesselI0(alpha * std::sqrt(h * h - d * d)) / norm;
    vector[n] *= w;
    vector[len - 1 - n] *= w;
  }
  // The centre's window value is exactly 1.
  return NSP_StsOk;
}
