// The fixed 49-tap lowpass of the two-times stages, as held: taps 0 and 1 are
// zero, taps 2 to 48 are a 47-tap window-method lowpass centred on tap 25,
//   t[25 + j] = 2 fc sinc(2 fc j) I0(beta sqrt(1 - (j/23)^2)) / I0(beta),
// j = -23 .. 23, fc = 245/1024 of the sampling rate, Kaiser beta = 8.98,
// scaled to sum to 1 and rounded to nine significant digits.
//
// Measured on the normalised single-precision taps: stopband attenuation
// 79.07 dB from 0.30 fs to fs/2 (worst at 0.30 fs); passband deviation at most
// 3.4e-5 up to 0.17 fs and 2.6e-4 up to 0.18 fs; -3 dB at 0.2278 fs, -6 dB at
// 0.2392 fs. Even- and odd-indexed taps each sum to 0.5 within 2e-6.
#pragma once

namespace FixedLowpassTaps {

constexpr int kNofTaps = 49;
constexpr int kCentre = 25;
constexpr int kFirstNonZero = 2;

// Taps 2 .. 25; taps 26 .. 48 mirror taps 24 .. 2.
// clang-format off
constexpr double kDistinct[kCentre - kFirstNonZero + 1] = {
  -2.37372962e-07,  4.84427975e-05,  1.82690280e-05, -2.38792505e-04,
  -1.27676429e-04,  7.15498471e-04,  5.03804332e-04, -1.66131739e-03,
  -1.47825309e-03,  3.24948008e-03,  3.58957414e-03, -5.57658191e-03,
  -7.63892069e-03,  8.59485319e-03,  1.48139146e-02, -1.20712506e-02,
  -2.71173014e-02,  1.55971238e-02,  4.90703673e-02, -1.86570160e-02,
  -9.66868602e-02,  2.07433648e-02,  3.15052437e-01,  4.78514157e-01,
};
// clang-format on

// Tap i of the full set, i = 0 .. 48.
constexpr double Tap(int i) {
  const int mirrored = i > kCentre ? 2 * kCentre - i : i;
  return mirrored < kFirstNonZero ? 0.0 : kDistinct[mirrored - kFirstNonZero];
}

}  // namespace FixedLowpassTaps
