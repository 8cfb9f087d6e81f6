// The built-in demo input: a steady tone, then a logarithmic sweep, each
// faded in and out and framed by silence.
#pragma once

#include <cstdint>
#include <vector>

class CDemoSignal {
 public:
  static constexpr int32_t kRate = 44100;
  static constexpr double kAmplitude = 0.5;
  static constexpr double kToneFrequency = 997.0;  // not a divisor of common rates
  static constexpr double kSweepStartFrequency = 20.0;
  static constexpr double kSweepEndFrequency = 20000.0;
  static constexpr double kGap = 0.25;  // seconds of silence around each part
  static constexpr double kToneSeconds = 1.5;
  static constexpr double kSweepSeconds = 3.0;
  static constexpr double kFadeSeconds = 0.02;

  // Start times of the two parts, seconds from the first sample.
  static constexpr double ToneStart() { return kGap; }
  static constexpr double SweepStart() { return 2 * kGap + kToneSeconds; }
  static constexpr double Seconds() { return 3 * kGap + kToneSeconds + kSweepSeconds; }

  // The signal's value at time t (seconds), for any rate.
  static double Value(double t);
  static std::vector<float> Generate(int32_t rate);
};
