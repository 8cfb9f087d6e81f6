/*
 * Builds the deterministic test signals fed to the converters. The functions share no state, so
 * equal arguments give equal samples.
 */
#include "Signals.h"

#include <cmath>

namespace signals {

std::vector<float> Sine(int rate, double frequency, double amplitude, size_t count) {
  std::vector<float> s(count);
  const double w = 2.0 * kPi * frequency / rate;
  for (size_t i = 0; i < count; ++i)
    s[i] = static_cast<float>(amplitude * std::sin(w * static_cast<double>(i)));
  return s;
}

std::vector<float> Sweep(int rate, double f0, double f1, double amplitude, size_t count,
                         bool logarithmic) {
  std::vector<float> s(count);
  const double duration = static_cast<double>(count) / rate;
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    double phase;
    if (logarithmic) {
      // With this k the frequency f0 * exp(k * t) reaches f1 at t = duration; k divides the phase,
      // so f0 and f1 must differ.
      const double k = std::log(f1 / f0) / duration;
      phase = 2.0 * kPi * f0 * (std::exp(k * t) - 1.0) / k;
    } else {
      // The integral of a frequency rising evenly from f0 to f1, which keeps the phase continuous.
      phase = 2.0 * kPi * (f0 * t + 0.5 * (f1 - f0) / duration * t * t);
    }
    s[i] = static_cast<float>(amplitude * std::sin(phase));
  }
  return s;
}

std::vector<float> Impulse(size_t count, size_t position, float amplitude) {
  std::vector<float> s(count, 0.0f);
  // A position past the end leaves pure silence.
  if (position < count) s[position] = amplitude;
  return s;
}

std::vector<float> Music(int rate, size_t count, uint32_t seed) {
  std::vector<float> s(count);
  const double tones[] = {110.0, 997.0, 3150.0, 0.21 * rate};
  // The xorshift steps below would stay at zero forever from a zero state.
  uint32_t x = seed ? seed : 1u;
  for (size_t i = 0; i < count; ++i) {
    double v = 0.0;
    for (double f : tones) v += 0.15 * std::sin(2.0 * kPi * f / rate * static_cast<double>(i));
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Noise within ±0.05; with four tones of 0.15 the sum stays within ±0.65.
    v += 0.1 * (static_cast<double>(x) / 4294967296.0 - 0.5);
    s[i] = static_cast<float>(v);
  }
  return s;
}

}  // namespace signals
