// Measurements for the demo summary: a least-squares fit of a tone of known
// frequency, and the share of a signal's energy above a frequency.
#pragma once

#include <cstdint>
#include <vector>

class CQualityMeter {
 public:
  struct ToneFit {
    double amplitude = 0.0;
    double phase = 0.0;  // radians: the tone is amplitude * sin(w i + phase)
    double snrDb = 0.0;  // fitted tone against the residual
  };

  // Fits a * sin(w i) + b * cos(w i) + c to samples[first .. first+count),
  // w = 2 pi frequency / rate, i counted from sample 0.
  static ToneFit FitTone(const float* samples, int64_t first, int64_t count, double frequency,
                         double rate);

  // Energy above `frequency` relative to the whole, in dB (Welch average of
  // Hann-windowed 4096-point spectra over samples[first .. first+count)).
  // Level in dB of each bin 0 .. size/2 of samples[first .. first+size),
  // size a power of two: Hann-windowed, so that a full-scale sine reads
  // about 0 dB; with window false, the plain |DFT| in dB.
  static std::vector<double> SpectrumDb(const float* samples, int64_t first, int size,
                                        bool window = true);

  static double EnergyAboveDb(const float* samples, int64_t first, int64_t count, double frequency,
                              double rate);
};
