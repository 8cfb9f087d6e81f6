/*
 * Measures a converter's output by fitting a sine of known frequency and treating what remains as
 * noise, and also gives rms levels and peak positions. The refined fit calls the plain one
 * repeatedly with slightly different frequencies and keeps the smallest residual. Sums are kept in
 * double precision although the samples are single.
 */
#include "Metrics.h"

#include <cmath>
#include <limits>

namespace metrics {

SSineFit FitSine(const float* y, size_t begin, size_t end, double omega) {
  SSineFit fit;
  fit.omega = omega;
  // Two free parameters match two samples exactly, so at least three are needed; otherwise the fit
  // keeps its zero defaults.
  if (end <= begin + 2) return fit;
  // Normal equations of the two-column model, with a rotating phasor instead
  // of sin/cos per sample (re-normalised now and then against drift).
  double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
  const double cw = std::cos(omega), sw = std::sin(omega);
  double c = 1.0, s = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const double v = y[i];
    cc += c * c;
    ss += s * s;
    cs += c * s;
    yc += v * c;
    ys += v * s;
    // Advances the phasor by omega through the angle-addition formulas; c2 holds the new cosine
    // because the sine update still needs the old one.
    const double c2 = c * cw - s * sw;
    s = s * cw + c * sw;
    c = c2;
    if (((i - begin) & 1023) == 1023) {
      const double r = 1.0 / std::sqrt(c * c + s * s);
      c *= r;
      s *= r;
    }
  }
  const double det = cc * ss - cs * cs;
  // The determinant vanishes when the two columns are proportional, as at omega = 0, where the
  // sine column is all zeros.
  if (std::fabs(det) < 1e-300) return fit;
  const double a = (yc * ss - ys * cs) / det;
  const double b = (ys * cc - yc * cs) / det;
  // The residual from a second pass: subtracting sums would lose the low
  // noise floors of the best converters to cancellation.
  double rr = 0.0;
  c = 1.0;
  s = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const double r = y[i] - (a * c + b * s);
    rr += r * r;
    const double c2 = c * cw - s * sw;
    s = s * cw + c * sw;
    c = c2;
    if (((i - begin) & 1023) == 1023) {
      const double k = 1.0 / std::sqrt(c * c + s * s);
      c *= k;
      s *= k;
    }
  }
  const double n = static_cast<double>(end - begin);
  const double residual = rr / n;
  const double signal = 0.5 * (a * a + b * b);
  fit.amplitude = std::sqrt(a * a + b * b);
  // Writes the fit as A*cos(w n + phase): a = 0, b = 1 gives -pi/2, which is a pure sine.
  fit.phase = std::atan2(-b, a);
  fit.residualRms = std::sqrt(residual);
  fit.snrDb =
      residual > 0 ? 10.0 * std::log10(signal / residual) : std::numeric_limits<double>::infinity();
  return fit;
}

SSineFit FitSineRefined(const float* y, size_t begin, size_t end, double omega,
                        double relativeSpan) {
  // Golden-section search on the residual; it is unimodal within a span far
  // below the frequency resolution of the fit window.
  const double g = 0.5 * (std::sqrt(5.0) - 1.0);
  double lo = omega * (1.0 - relativeSpan), hi = omega * (1.0 + relativeSpan);
  double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
  SSineFit f1 = FitSine(y, begin, end, x1), f2 = FitSine(y, begin, end, x2);
  // Each step shrinks the interval to 0.618 of its width and reuses one of the two inner points,
  // so it costs one new fit. Forty steps leave about 4e-9 of the starting span.
  for (int it = 0; it < 40; ++it) {
    if (f1.residualRms < f2.residualRms) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - g * (hi - lo);
      f1 = FitSine(y, begin, end, x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + g * (hi - lo);
      f2 = FitSine(y, begin, end, x2);
    }
  }
  SSineFit best = f1.residualRms < f2.residualRms ? f1 : f2;
  const SSineFit nominal = FitSine(y, begin, end, omega);
  // The nominal frequency wins ties, so refining never gives a larger residual than the plain fit.
  return nominal.residualRms <= best.residualRms ? nominal : best;
}

double Rms(const float* y, size_t begin, size_t end) {
  if (end <= begin) return 0.0;
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(y[i]) * y[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

double ToDb(double ratio) {
  return ratio > 0 ? 20.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity();
}

double PeakPosition(const float* y, size_t count) {
  if (count == 0) return -1.0;
  size_t k = 0;
  for (size_t i = 1; i < count; ++i)
    if (std::fabs(y[i]) > std::fabs(y[k])) k = i;
  // A peak on the first or last sample lacks a neighbour for the parabola and is returned
  // unrefined.
  if (k == 0 || k + 1 >= count) return static_cast<double>(k);
  const double a = std::fabs(y[k - 1]), b = std::fabs(y[k]), c = std::fabs(y[k + 1]);
  const double d = a - 2.0 * b + c;
  // Vertex of the parabola: magnitudes 0.5, 1 and 0.75 give d = -0.75 and a shift of +0.167
  // towards the larger neighbour.
  return d != 0.0 ? static_cast<double>(k) + 0.5 * (a - c) / d : static_cast<double>(k);
}

}  // namespace metrics
