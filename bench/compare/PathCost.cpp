#include "PathCost.h"

namespace pathcost {

SCost OurPath(int inRate, int outRate, int mode) {
  SCost c;
  c.kernel = 28.0 * static_cast<double>(outRate) / inRate;
  if (mode == 0) return c;
  // Octave scaling as the engine does it, in single precision.
  const float inputNyquist = static_cast<float>(inRate) * 0.5f;
  const float outputNyquist = static_cast<float>(outRate) * 0.5f;
  const float edge = outputNyquist * 0.8f;
  const float cutoff = edge / inputNyquist;
  const float bandLimit = 0.6f, half = bandLimit * 0.5f;
  float working = cutoff;
  if (cutoff > bandLimit) {
    do {
      working *= 0.5f;
      ++c.upStages;
    } while (working > bandLimit);
  } else if (cutoff < half) {
    do {
      working *= 2.0f;
      ++c.downStages;
    } while (working < half);
  }
  double rate = 1.0;  // stage input rate relative to the engine input
  for (int i = 0; i < c.upStages; ++i, rate *= 2.0) c.chain += 49.0 * rate;
  for (int i = 0; i < c.downStages; ++i, rate *= 0.5) c.chain += 24.5 * rate;
  c.rateFactor = rate;
  c.lowpass = 61.0 * rate;
  return c;
}

}  // namespace pathcost
