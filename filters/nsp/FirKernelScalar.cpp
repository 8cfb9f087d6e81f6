// Scalar reference loops: the operation order every other path reproduces.
#include "FirKernel.h"
#include "FirKernelScalarTail.h"

namespace {

void DotScalar(const FirPhase* ph, const float* w, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = nspfir::OneOutput(ph, w, i);
}

void InterpScalar(const FirPhase* even, const FirPhase* odd, const float* w, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    out[2 * i] = nspfir::OneOutput(even, w, i);
    out[2 * i + 1] = nspfir::OneOutput(odd, w, i);
  }
}

}  // namespace

FirKernelSet nspKernelsScalar(const FirPhase&, const FirPhase&) {
  return FirKernelSet{DotScalar, InterpScalar};
}
