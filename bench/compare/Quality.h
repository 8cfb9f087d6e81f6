// Quality figures of one converter for one rate pair.
#pragma once

#include "IResampler.h"

namespace quality {

struct SFigures {
  bool ok = false;
  double snr997 = 0;   // dB, 997 Hz sine
  double snrHigh = 0;  // dB, sine at 0.7 of the lower Nyquist frequency
  double gain05 = 0;   // dB at 0.5, 0.8 and 0.9 of the lower Nyquist frequency
  double gain08 = 0;
  double gain09 = 0;
  double edge3dB = 0;  // -3 dB point as a fraction of the lower Nyquist frequency
  double rejection =
      0;  // dB, output rms over input rms of a sine above the output band (down-conversion)
  double rejectionHz = 0;  // where it was measured; 0 when not measured
  double latency = 0;  // output samples from the ideal position of an impulse to the output peak
};

// Lower Nyquist frequency: the highest frequency present both before and after.
double LowerNyquist(int inRate, int outRate);
// The frequency at which the rejection is measured; 0 for up-conversions.
double RejectionFrequency(int inRate, int outRate);

// Output level of a sine relative to its input, dB. Above the output Nyquist
// frequency this is the rms of whatever comes out (aliases included).
double Level(IResampler& r, int inRate, int outRate, double frequency, double seconds = 0.25);

SFigures Measure(IResampler& r, int inRate, int outRate);

}  // namespace quality
