/*
 * Searches output counts N upwards for the first whose input instant falls close enough to a whole
 * sample, and returns that sample as the number of leading zeros. With start 10.5 and rates 24000
 * to 48000, N = 0 misses by 0.5 and N = 1 lands on 11, so Z = 11.
 */
#include "StreamAlignment.h"

#include <cmath>

namespace {
constexpr int64_t kMaxLeadingZeros = 1 << 18;
constexpr double kAlignmentTolerance = 1.0 / 1024.0;
}  // namespace

StreamAlignment AlignStream(double startInstant, int32_t inRate, int32_t outRate) {
  const double r = static_cast<double>(inRate) / outRate;
  int64_t bestN = -1, bestZ = 0;
  // Above any rounding distance, which is at most 0.5, so N = 0 is always taken as the first
  // candidate.
  double bestError = 2.0;
  for (int64_t n = 0; n <= (int64_t{1} << 20); ++n) {
    const double t = startInstant + static_cast<double>(n) * r;
    if (t > static_cast<double>(kMaxLeadingZeros) && bestN >= 0) break;
    const double z = std::floor(t + 0.5);
    const double error = std::fabs(z - t);
    // The strict comparison keeps the smaller N on a tie.
    if (error < bestError) {
      bestError = error;
      bestN = n;
      bestZ = static_cast<int64_t>(z);
    }
    if (bestError <= kAlignmentTolerance) break;
  }
  StreamAlignment a;
  a.leadingZeros = bestZ;
  a.droppedOutputs = bestN;
  a.error = static_cast<double>(bestZ) - (startInstant + static_cast<double>(bestN) * r);
  return a;
}
