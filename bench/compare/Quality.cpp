/*
 * Derives a converter's quality figures by running test signals through it, each as a new stream.
 * Sines give signal-to-noise ratios, passband levels, the -3 dB edge and the rejection above the
 * output band; an impulse gives the latency. Sine results are read from the steady middle of the
 * output. A converter that refuses a run yields NaN from Level and clears the flag passed to Snr.
 */
#include "Quality.h"

#include <algorithm>
#include <cmath>

#include "Harness.h"
#include "Metrics.h"
#include "Signals.h"

namespace quality {

namespace {

constexpr int kBlock = 1024;
constexpr double kAmplitude = 0.5;

// The part of an output that the fits look at: the start and end transients
// (filter fill, flush tail) left out.
struct SSpan {
  size_t begin, end;
};

SSpan Steady(size_t outCount, int outRate, double seconds) {
  // Trims 0.1 s at each end, or a fifth of a shorter signal: 0.25 s at 48000 Hz gives a guard of
  // 2400 and the span 2400 to 9600.
  const double skip = std::min(0.1, seconds * 0.2);
  size_t guard = static_cast<size_t>(skip * outRate);
  size_t nominal = static_cast<size_t>(seconds * outRate);
  nominal = std::min(nominal, outCount);
  // With fewer than 16 samples left between the guards, the span is empty and Level reports NaN.
  if (2 * guard + 16 > nominal) return {0, 0};
  return {guard, nominal - guard};
}

bool RunSine(IResampler& r, int inRate, int outRate, double frequency, double seconds,
             COutput& out) {
  const auto in =
      signals::Sine(inRate, frequency, kAmplitude, static_cast<size_t>(seconds * inRate));
  return harness::RunStream(r, inRate, outRate, in, kBlock, out);
}

double Snr(IResampler& r, int inRate, int outRate, double frequency, bool* ok) {
  const double seconds = 1.0;
  COutput out;
  if (!RunSine(r, inRate, outRate, frequency, seconds, out)) return *ok = false, 0.0;
  const SSpan span = Steady(out.Count(), outRate, seconds);
  // Radians per output sample, since the fit runs on the converted signal: 997 Hz at 48000 Hz is
  // about 0.1305.
  const double w = 2.0 * signals::kPi * frequency / outRate;
  return metrics::FitSineRefined(out.Data(), span.begin, span.end, w, 1e-5).snrDb;
}

}  // namespace

double LowerNyquist(int inRate, int outRate) {
  return 0.5 * std::min(inRate, outRate);
}

double RejectionFrequency(int inRate, int outRate) {
  if (outRate >= inRate) return 0.0;
  const double outNyquist = 0.5 * outRate, inNyquist = 0.5 * inRate;
  // 1.2 x the output Nyquist frequency, or half-way to the input Nyquist
  // frequency when the input does not reach that far.
  return std::min(1.2 * outNyquist, 0.5 * (outNyquist + inNyquist));
}

double Level(IResampler& r, int inRate, int outRate, double frequency, double seconds) {
  COutput out;
  if (!RunSine(r, inRate, outRate, frequency, seconds, out)) return std::nan("");
  const SSpan span = Steady(out.Count(), outRate, seconds);
  if (span.end == 0) return std::nan("");
  // Below the output Nyquist frequency the fit isolates the tone from noise. Above it the tone
  // cannot appear at its own frequency, so the total rms is compared with the input sine's rms,
  // 0.5 / sqrt(2).
  if (frequency < 0.5 * outRate) {
    const double w = 2.0 * signals::kPi * frequency / outRate;
    return metrics::ToDb(metrics::FitSine(out.Data(), span.begin, span.end, w).amplitude /
                         kAmplitude);
  }
  return metrics::ToDb(metrics::Rms(out.Data(), span.begin, span.end) /
                       (kAmplitude / std::sqrt(2.0)));
}

SFigures Measure(IResampler& r, int inRate, int outRate) {
  SFigures q;
  bool ok = true;
  const double lower = LowerNyquist(inRate, outRate);
  q.snr997 = Snr(r, inRate, outRate, 997.0, &ok);
  q.snrHigh = Snr(r, inRate, outRate, 0.7 * lower, &ok);
  q.gain05 = Level(r, inRate, outRate, 0.5 * lower);
  q.gain08 = Level(r, inRate, outRate, 0.8 * lower);
  q.gain09 = Level(r, inRate, outRate, 0.9 * lower);
  if (std::isnan(q.gain05) || std::isnan(q.gain09)) ok = false;

  // -3 dB point by bisection between 0.5 and 0.999 of the lower Nyquist frequency.
  double lo = 0.5, hi = 0.999;
  // A response still above -3 dB at the upper limit is reported as 0.999, so that value means at
  // least this far.
  if (Level(r, inRate, outRate, hi * lower) > -3.0) {
    q.edge3dB = hi;
  } else {
    // Moves lo up while the level stays above -3 dB and hi down otherwise, which assumes a
    // response that falls with frequency. Fourteen halvings narrow 0.499 to about 0.00003. A
    // failed run gives NaN, compares false and moves hi.
    for (int it = 0; it < 14; ++it) {
      const double mid = 0.5 * (lo + hi);
      (Level(r, inRate, outRate, mid * lower) > -3.0 ? lo : hi) = mid;
    }
    q.edge3dB = 0.5 * (lo + hi);
  }

  q.rejectionHz = RejectionFrequency(inRate, outRate);
  if (q.rejectionHz > 0) q.rejection = Level(r, inRate, outRate, q.rejectionHz);

  // Latency: an impulse 0.1 s into the stream.
  const size_t at = static_cast<size_t>(inRate / 10);
  const auto impulse = signals::Impulse(static_cast<size_t>(inRate / 2), at, 1.0f);
  COutput out;
  if (harness::RunStream(r, inRate, outRate, impulse, kBlock, out)) {
    // The ideal position is the impulse index scaled by the rate ratio: 4800 at 48000 Hz becomes
    // 9600 at 96000 Hz. A positive result means the peak comes late.
    q.latency =
        metrics::PeakPosition(out.Data(), out.Count()) - static_cast<double>(at) * outRate / inRate;
  } else {
    ok = false;
  }
  q.ok = ok;
  return q;
}

}  // namespace quality
