#include "KernelBatchPlaced.h"

namespace kernel_batch {

PlacedFn PlacedFunction(Path path) {
  if (!nspPathSupported(path)) return RunPlacedScalar;
  switch (path) {
    case Path::Scalar: return RunPlacedScalar;
    case Path::Sse2: return RunPlacedSse2;
    case Path::Avx2: return RunPlacedAvx2;
    case Path::Avx512: return RunPlacedAvx512;
  }
  return RunPlacedScalar;
}

}  // namespace kernel_batch
