#include "KernelBatch.h"

namespace kernel_batch {

void BuildColumns(const float* phase, const float* difference, float* phaseColumns,
                  float* differenceColumns) {
  for (int i = 0; i < kTaps; ++i)
    for (int r = 0; r < kColumn; ++r) {
      phaseColumns[i * kColumn + r] = r < kRows ? phase[r * kStride + i] : 0.0f;
      differenceColumns[i * kColumn + r] = r < kRows ? difference[r * kStride + i] : 0.0f;
    }
}

Fn Function(Path path) {
  if (!nspPathSupported(path)) return RunScalar;
  switch (path) {
    case Path::Scalar: return RunScalar;
    case Path::Sse2: return RunSse2;
    case Path::Avx2: return RunAvx2;
    case Path::Avx512: return RunAvx512;
  }
  return RunScalar;
}

}  // namespace kernel_batch
