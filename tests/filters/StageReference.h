// Plain double-precision references for the filter stages, written from their
// closed forms, and the signal the tests feed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TestSignals.h"

namespace StageReference {

// Uniform in [-1, 1), the same sequence on every platform for a given seed.
using vqtest::UniformNoise;

inline int Mod(int64_t a, int n) {
  const int64_t r = a % n;
  return static_cast<int>(r < 0 ? r + n : r);
}

// y[j] = sum_k h[k] x[(j + centre - k) mod n]: the block as one period, zero phase.
inline std::vector<double> CyclicLowpass(const std::vector<float>& h, int centre,
                                         const std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> y(n);
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k)
      s += static_cast<double>(h[k]) *
           x[Mod(static_cast<int64_t>(j) + centre - static_cast<int64_t>(k), n)];
    y[j] = s;
  }
  return y;
}

// Streaming single rate: y[m] = sum_k h[k] x[m + T - 1 - k], T taps.
inline std::vector<double> StreamLowpass(const std::vector<float>& h, const std::vector<float>& x) {
  const int t = static_cast<int>(h.size());
  std::vector<double> y;
  for (int m = 0; m + t - 1 < static_cast<int>(x.size()); ++m) {
    double s = 0.0;
    for (int k = 0; k < t; ++k) s += static_cast<double>(h[k]) * x[m + t - 1 - k];
    y.push_back(s);
  }
  return y;
}

// Block-periodic decimator: y[m] = sum_k h[k] x[(2m + 25 - k) mod n], m < ceil(n/2).
inline std::vector<double> CyclicDecimate(const std::vector<double>& h,
                                          const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> y((n + 1) / 2);
  for (int m = 0; m < (n + 1) / 2; ++m) {
    double s = 0.0;
    for (int k = 0; k < static_cast<int>(h.size()); ++k) s += h[k] * x[Mod(2 * m + 25 - k, n)];
    y[m] = s;
  }
  return y;
}

// Streaming decimator: y[m] = sum_k h[k] x[2m + 50 - k].
inline std::vector<double> StreamDecimate(const std::vector<double>& h,
                                          const std::vector<double>& x) {
  std::vector<double> y;
  for (int m = 0; 2 * m + 50 < static_cast<int>(x.size()); ++m) {
    double s = 0.0;
    for (int k = 0; k < static_cast<int>(h.size()); ++k) s += h[k] * x[2 * m + 50 - k];
    y.push_back(s);
  }
  return y;
}

// Block-periodic interpolator with taps g: y[s] = sum over k with s - k odd of
// g[k] x[((s + 25 - k) / 2) mod n], s < 2n.
inline std::vector<double> CyclicInterpolate(const std::vector<double>& g,
                                             const std::vector<double>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<double> y(2 * n);
  for (int s = 0; s < 2 * n; ++s) {
    double acc = 0.0;
    for (int k = 0; k < static_cast<int>(g.size()); ++k)
      if (((s - k) & 1) != 0) acc += g[k] * x[Mod((s + 25 - k) / 2, n)];
    y[s] = acc;
  }
  return y;
}

// Streaming interpolator: y[s] = sum over k with s - k odd of g[k] x[(s + 49 - k) / 2],
// so y[2t] is centred on input t + 12.
inline std::vector<double> StreamInterpolate(const std::vector<double>& g,
                                             const std::vector<double>& x) {
  std::vector<double> y;
  const int n = static_cast<int>(x.size());
  for (int s = 0; s < 2 * (n - 25); ++s) {
    double acc = 0.0;
    for (int k = 0; k < static_cast<int>(g.size()); ++k)
      if (((s - k) & 1) != 0) acc += g[k] * x[(s + 49 - k) / 2];
    y.push_back(acc);
  }
  return y;
}

}  // namespace StageReference
