/*
 * Measures sampled signals in two ways. FitTone solves a small least-squares system in the time
 * domain and compares the fitted tone with what is left over. SpectrumDb and EnergyAboveDb go
 * through the in-place Fft, one for a single block and the other for power summed over overlapping
 * blocks. Nothing is kept between calls, and the caller must supply samples for the whole range
 * asked for.
 */
#include "QualityMeter.h"

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFftSize = 4096;

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  // Puts the input in bit-reversed order: j counts upwards from the top bit, so for n = 8 the
  // values 1, 2, 3 of i meet 4, 2, 6. Swapping only when i < j keeps a pair from being swapped
  // back. This and the halving below need n to be a power of two.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1.0;
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

double Db(double ratio) {
  return ratio > 0.0 ? 10.0 * std::log10(ratio) : -999.0;
}

}  // namespace

CQualityMeter::ToneFit CQualityMeter::FitTone(const float* x, int64_t first, int64_t count,
                                              double frequency, double rate) {
  ToneFit fit;
  if (count < 3) return fit;
  const double w = 2.0 * kPi * frequency / rate;
  // Normal equations of the three basis functions sin, cos and 1.
  double m[3][3] = {}, v[3] = {};
  for (int64_t i = first; i < first + count; ++i) {
    const double b[3] = {std::sin(w * i), std::cos(w * i), 1.0};
    for (int r = 0; r < 3; ++r) {
      v[r] += b[r] * x[i];
      for (int c = 0; c < 3; ++c) m[r][c] += b[r] * b[c];
    }
  }
  // Gaussian elimination with partial pivoting.
  int order[3] = {0, 1, 2};
  for (int col = 0; col < 3; ++col) {
    int best = col;
    // Rows are exchanged through order, not moved, so m and v must be read through order[] from
    // here to the back substitution.
    for (int r = col + 1; r < 3; ++r)
      if (std::fabs(m[order[r]][col]) > std::fabs(m[order[best]][col])) best = r;
    std::swap(order[col], order[best]);
    const int p = order[col];
    // A zero pivot means the basis functions are not independent, as at frequency 0, where sin is
    // 0 throughout; the fit then stays at its zero defaults.
    if (m[p][col] == 0.0) return fit;
    for (int r = col + 1; r < 3; ++r) {
      const int q = order[r];
      const double f = m[q][col] / m[p][col];
      for (int c = col; c < 3; ++c) m[q][c] -= f * m[p][c];
      v[q] -= f * v[p];
    }
  }
  double s[3];
  for (int col = 2; col >= 0; --col) {
    const int p = order[col];
    double t = v[p];
    for (int c = col + 1; c < 3; ++c) t -= m[p][c] * s[c];
    s[col] = t / m[p][col];
  }
  double signal = 0.0, noise = 0.0;
  for (int64_t i = first; i < first + count; ++i) {
    const double y = s[0] * std::sin(w * i) + s[1] * std::cos(w * i);
    const double e = x[i] - y - s[2];
    signal += y * y;
    noise += e * e;
  }
  // The tone A * sin(w i + p) has s[0] = A cos p and s[1] = A sin p, so 3 and 4 give amplitude 5
  // and phase 0.927.
  fit.amplitude = std::hypot(s[0], s[1]);
  fit.phase = std::atan2(s[1], s[0]);
  // An exact fit has no residual to divide by and reads 999.
  fit.snrDb = noise > 0.0 ? Db(signal / noise) : 999.0;
  return fit;
}

std::vector<double> CQualityMeter::SpectrumDb(const float* x, int64_t first, int size,
                                              bool window) {
  std::vector<std::complex<double>> a(static_cast<size_t>(size));
  double gain = 0.0;
  for (int i = 0; i < size; ++i) {
    const double w = window ? 0.5 - 0.5 * std::cos(2.0 * kPi * i / size) : 1.0;
    a[i] = x[first + i] * w;
    // The sum of the weights undoes the window's loss: for 4096 points it is 2048, a sine of
    // amplitude 1 centred on a bin gives 1024 there, and 2 / 2048 brings that back to 1, or 0 dB.
    gain += w;
  }
  Fft(a);
  std::vector<double> db(static_cast<size_t>(size / 2 + 1));
  // A sine of amplitude A puts A * gain / 2 into its bin.
  const double scale = window ? 2.0 / gain : 1.0;
  for (int k = 0; k <= size / 2; ++k) {
    const double m = std::abs(a[k]) * scale;
    db[k] = m > 1e-15 ? 20.0 * std::log10(m) : -300.0;
  }
  return db;
}

double CQualityMeter::EnergyAboveDb(const float* x, int64_t first, int64_t count, double frequency,
                                    double rate) {
  std::vector<double> power(kFftSize / 2 + 1, 0.0);
  std::vector<double> window(kFftSize);
  for (int i = 0; i < kFftSize; ++i) window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kFftSize);
  std::vector<std::complex<double>> a(kFftSize);
  // Blocks overlap by half, and a tail that fills no block is left out: 10000 samples give blocks
  // at 0, 2048 and 4096 and leave the last 1808 unread. Fewer than 4096 samples give no block,
  // hence -999.
  for (int64_t start = first; start + kFftSize <= first + count; start += kFftSize / 2) {
    for (int i = 0; i < kFftSize; ++i) a[i] = x[start + i] * window[i];
    Fft(a);
    for (int k = 0; k <= kFftSize / 2; ++k) power[k] += std::norm(a[k]);
  }
  double total = 0.0, above = 0.0;
  for (int k = 0; k <= kFftSize / 2; ++k) {
    total += power[k];
    if (k * rate / kFftSize > frequency) above += power[k];
  }
  return total > 0.0 ? Db(above / total) : -999.0;
}
