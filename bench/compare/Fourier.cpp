/*
 * Turns a stretch of signal into a decibel spectrum: the frame is weighted by a window,
 * transformed in place and scaled by the window's sum.
 */
#include "Fourier.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fourier {

void Fft(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  // Bit-reversal reordering: j counts with the carry running down from the top bit. For n = 8 it
  // takes 4, 2, 6, 1, 5, 3, 7, and i < j swaps each pair only once.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double a = -2.0 * 3.14159265358979323846 / static_cast<double>(len);
    for (size_t k = 0; k < len / 2; ++k) {
      const std::complex<double> w(std::cos(a * static_cast<double>(k)),
                                   std::sin(a * static_cast<double>(k)));
      for (size_t i = k; i < n; i += len) {
        const std::complex<double> u = x[i], v = x[i + len / 2] * w;
        x[i] = u + v;
        x[i + len / 2] = u - v;
      }
    }
  }
}

static double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 200; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    // Stops once a further term is too small to change the sum in double precision.
    if (term < sum * 1e-17) break;
  }
  return sum;
}

std::vector<double> Kaiser(size_t n, double beta) {
  std::vector<double> w(n);
  const double norm = BesselI0(beta);
  for (size_t i = 0; i < n; ++i) {
    const double r = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
    // The clamp keeps rounding near the window's ends from putting a negative number under the
    // root.
    w[i] = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
  }
  return w;
}

std::vector<float> FrameDb(const float* y, size_t count, size_t at,
                           const std::vector<double>& window) {
  const size_t n = window.size();
  std::vector<std::complex<double>> x(n);
  double gain = 0.0;
  for (size_t i = 0; i < n; ++i) {
    gain += window[i];
    x[i] = at + i < count ? window[i] * y[at + i] : 0.0;
  }
  Fft(x);
  std::vector<float> db(n / 2 + 1);
  // A real sine splits between a positive and a negative frequency bin, hence the factor 2:
  // amplitude 0.5 on a bin reads -6.02 dB.
  const double scale = 2.0 / gain;
  for (size_t k = 0; k <= n / 2; ++k) {
    const double m = std::abs(x[k]) * scale;
    db[k] = static_cast<float>(m > 1e-15 ? 20.0 * std::log10(m) : -300.0);
  }
  return db;
}

}  // namespace fourier
