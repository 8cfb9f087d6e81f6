#include "PathCost.h"

#include <cstring>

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

double KernelFloorCycles(const char* path) {
  // Zen 3 (KernelPort/ in bench/micro): conversions between widths and
  // lane-crossing shuffles share two pipes, a 256-bit conversion or shuffle
  // in registers taking both for a cycle, a widening from memory one of them.
  // AVX2 per output: the sums' 3.5 steps of four lanes (7.0), the
  // transposes' 3.5 lane-crossing permutes (3.5), 8 widenings of coefficients
  // and window from memory (4.0), the positions (0.6-1.1): 15.5. SSE2: 7 steps
  // of two lanes (10.5), 14 two-single widenings (7), the coefficients in
  // double (4), the positions (1): 22.5. Scalar: 14 steps (17.2) and six
  // conversions per tap (42): 59. AVX-512 (an Intel core with two 512-bit
  // pipes, port counts, not measured): per 16 outputs and tap 17 operations on
  // the two pipes, 7.4 per output, and the positions: 7.9.
  const struct {
    const char* name;
    double cycles;
  } floors[] = {{"scalar", 59.0}, {"sse2", 22.5}, {"avx2", 15.5}, {"avx512", 7.9}};
  for (const auto& f : floors)
    if (std::strcmp(path, f.name) == 0) return f.cycles;
  return 0.0;
}

SFloor ConversionFloor(const SCost& cost, int inRate, int outRate, double peakPerSecond,
                       double kernelFloorCycles, double clockHz) {
  SFloor f;
  if (peakPerSecond > 0.0) f.stages = (cost.chain + cost.lowpass) / peakPerSecond;
  if (clockHz > 0.0) f.kernel = kernelFloorCycles * static_cast<double>(outRate) / inRate / clockHz;
  return f;
}

}  // namespace pathcost
