/*
 * Evaluates the demo waveform as a function of time: Value picks tone, sweep or silence for an
 * instant and shapes it with Envelope, and Generate samples Value at i / rate, so every rate
 * samples the same underlying signal.
 */
#include "DemoSignal.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Raised-cosine fade in over the first and out over the last kFadeSeconds.
double Envelope(double t, double length) {
  const double f = CDemoSignal::kFadeSeconds;
  if (t < 0.0 || t > length) return 0.0;
  const double edge = t < f ? t : (length - t < f ? length - t : f);
  return edge >= f ? 1.0 : 0.5 - 0.5 * std::cos(kPi * edge / f);
}

}  // namespace

double CDemoSignal::Value(double t) {
  const double tone = t - ToneStart();
  if (tone >= 0.0 && tone <= kToneSeconds)
    return kAmplitude * Envelope(tone, kToneSeconds) * std::sin(2.0 * kPi * kToneFrequency * tone);
  const double sweep = t - SweepStart();
  if (sweep >= 0.0 && sweep <= kSweepSeconds) {
    // Logarithmic sweep: instantaneous frequency f0 * (f1/f0)^(t/T).
    const double k = std::log(kSweepEndFrequency / kSweepStartFrequency) / kSweepSeconds;
    // The phase is 2 pi times the integral of the frequency from the sweep's start, hence the
    // division by k, here ln(1000) / 3 or about 2.303 per second.
    const double phase = 2.0 * kPi * kSweepStartFrequency * (std::exp(k * sweep) - 1.0) / k;
    return kAmplitude * Envelope(sweep, kSweepSeconds) * std::sin(phase);
  }
  return 0.0;
}

std::vector<float> CDemoSignal::Generate(int32_t rate) {
  // Rounded to the nearest sample: 5.25 s at 44100 Hz gives 231525.
  const auto n = static_cast<size_t>(std::llround(Seconds() * rate));
  std::vector<float> samples(n);
  for (size_t i = 0; i < n; ++i)
    samples[i] = static_cast<float>(Value(static_cast<double>(i) / rate));
  return samples;
}
