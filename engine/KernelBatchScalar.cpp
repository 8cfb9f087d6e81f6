#include "KernelBatch.h"
#include "KernelBatchPlaced.h"

namespace kernel_batch {
namespace {

// The output read at position x of block: its window starts at trunc(x) - 6.
inline float Value(const Tables& tables, const float* block, float x) {
  const int32_t n = static_cast<int32_t>(x);
  const float p = static_cast<float>(20.0 * static_cast<double>(x - static_cast<float>(n)));
  const int32_t r = static_cast<int32_t>(p);
  const double w = static_cast<double>(p - static_cast<float>(r));
  const float* diff = tables.difference + r * kStride;
  const float* row = tables.phase + r * kStride;
  const float* window = block + (n - 6);
  float sum = 0.0f;
  for (int i = 0; i < kTaps; ++i) {
    const float c = static_cast<float>(w * diff[i] + static_cast<double>(row[i]));
    sum = static_cast<float>(static_cast<double>(c) * window[i] + static_cast<double>(sum));
  }
  return sum;
}

}  // namespace

void RunScalar(const Tables& tables, const Job& job) {
  const double step = job.step, carry = job.carry;
  for (int32_t j = 0; j < job.count; ++j) {
    const float x =
        static_cast<float>(static_cast<double>(job.firstOutput + j) * step + carry) + job.shift;
    job.out[j] = Value(tables, job.block, x);
  }
}

void RunPlacedScalar(const Tables& tables, const PlacedJob& job) {
  for (int32_t k = 0; k < job.count; ++k)
    job.out[k] = Value(tables, job.block + job.index[k], job.fraction[k]);
}

}  // namespace kernel_batch
