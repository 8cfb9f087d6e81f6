// Measurements on a converter's output: sine fits, levels, peak positions.
#pragma once

#include <cstddef>

namespace metrics {

struct SSineFit {
  double amplitude = 0.0;    // of the fitted sine
  double phase = 0.0;        // radians, at index 'begin'
  double omega = 0.0;        // radians per sample actually used
  double residualRms = 0.0;  // what the sine does not explain
  double snrDb = 0.0;        // fitted sine power over residual power
};

// Least-squares fit of a*cos(w n) + b*sin(w n) over [begin, end): amplitude and
// phase are free, so a delay does not count as noise.
SSineFit FitSine(const float* y, size_t begin, size_t end, double omega);
// As FitSine, also searching the frequency within +-relativeSpan of omega, so
// that a converter whose ratio is off by a fraction of a ppm is not charged
// for the phase drift.
SSineFit FitSineRefined(const float* y, size_t begin, size_t end, double omega,
                        double relativeSpan);

double Rms(const float* y, size_t begin, size_t end);
double ToDb(double ratio);

// Index of the largest magnitude, refined by a parabola through its neighbours.
double PeakPosition(const float* y, size_t count);

}  // namespace metrics
