#include "KernelBatchPlaced.h"

namespace kernel_batch {

void RunPlacedScalar(const Tables& tables, const PlacedJob& job) {
  for (int32_t k = 0; k < job.count; ++k) {
    const float x = job.fraction[k];
    const int32_t n = static_cast<int32_t>(x);
    const float p = static_cast<float>(20.0 * static_cast<double>(x - static_cast<float>(n)));
    const int32_t r = static_cast<int32_t>(p);
    const double w = static_cast<double>(p - static_cast<float>(r));
    const float* diff = tables.difference + r * kStride;
    const float* row = tables.phase + r * kStride;
    const float* window = job.block + job.index[k] + (n - 6);
    float sum = 0.0f;
    for (int i = 0; i < kTaps; ++i) {
      const float c = static_cast<float>(w * diff[i] + static_cast<double>(row[i]));
      sum = static_cast<float>(static_cast<double>(c) * window[i] + static_cast<double>(sum));
    }
    job.out[k] = sum;
  }
}

PlacedFn PlacedFunction(Path path) {
  if (!nspPathSupported(path)) return RunPlacedScalar;
  switch (path) {
    case Path::Scalar: return RunPlacedScalar;
    case Path::Sse2: return RunPlacedSse2;
    case Path::Avx2:
    case Path::Avx512: return RunPlacedAvx2;
  }
  return RunPlacedScalar;
}

}  // namespace kernel_batch
