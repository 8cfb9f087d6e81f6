#include "KernelBatch.h"

namespace kernel_batch {

void RunScalar(const Tables& tables, const Job& job) {
  const double step = job.step, carry = job.carry;
  for (int32_t j = 0; j < job.count; ++j) {
    const float x = static_cast<float>(static_cast<double>(job.firstOutput + j) * step + carry) + job.shift;
    const int32_t n = static_cast<int32_t>(x);
    const float p = static_cast<float>(20.0 * static_cast<double>(x - static_cast<float>(n)));
    const int32_t r = static_cast<int32_t>(p);
    const double w = static_cast<double>(p - static_cast<float>(r));
    const float* diff = tables.difference + r * kStride;
    const float* row = tables.phase + r * kStride;
    const float* window = job.block + (n - 6);
    float sum = 0.0f;
    for (int i = 0; i < kTaps; ++i) {
      const float c = static_cast<float>(w * diff[i] + static_cast<double>(row[i]));
      sum = static_cast<float>(static_cast<double>(c) * window[i] + static_cast<double>(sum));
    }
    job.out[j] = sum;
  }
}

}  // namespace kernel_batch
