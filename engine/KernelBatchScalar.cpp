#include "KernelBatch.h"
#include "KernelBatchPlaced.h"

namespace kernel_batch {
namespace {

// The coefficients of read position x; returns trunc(x), the window then
// starting at trunc(x) - 6.
inline int32_t Coefficients(const Tables& tables, float x, float* c) {
  const int32_t n = static_cast<int32_t>(x);
  const float p = static_cast<float>(20.0 * static_cast<double>(x - static_cast<float>(n)));
  const int32_t r = static_cast<int32_t>(p);
  const double w = static_cast<double>(p - static_cast<float>(r));
  const float* diff = tables.difference + r * kStride;
  const float* row = tables.phase + r * kStride;
  for (int i = 0; i < kTaps; ++i)
    c[i] = static_cast<float>(w * diff[i] + static_cast<double>(row[i]));
  return n;
}

inline float Dot(const float* c, const float* window) {
  float sum = 0.0f;
  for (int i = 0; i < kTaps; ++i)
    sum = static_cast<float>(static_cast<double>(c[i]) * window[i] + static_cast<double>(sum));
  return sum;
}

// Output j of every channel, read at x from each channel's block moved by offset.
inline void Values(const Tables& tables, const ChannelList& channels, int32_t offset, float x,
                   int32_t j) {
  float c[kTaps];
  const int32_t first = offset + Coefficients(tables, x, c) - 6;
  for (int32_t k = 0; k < channels.count; ++k)
    channels.outs[k][j] = Dot(c, channels.blocks[k] + first);
}

}  // namespace

void RunScalar(const Tables& tables, const Job& job) {
  const ChannelList channels = ChannelsOf(job);
  const double step = job.step, carry = job.carry;
  for (int32_t j = 0; j < job.count; ++j) {
    const float x =
        static_cast<float>(static_cast<double>(job.firstOutput + j) * step + carry) + job.shift;
    Values(tables, channels, 0, x, j);
  }
}

void RunPlacedScalar(const Tables& tables, const PlacedJob& job) {
  const ChannelList channels = ChannelsOf(job);
  for (int32_t k = 0; k < job.count; ++k)
    Values(tables, channels, job.index[k], job.fraction[k], k);
}

}  // namespace kernel_batch
