// Scalar reference loops: the operation order every other path reproduces.
#include "FirKernel.h"
#include "FirKernelScalarTail.h"

namespace {

void DotScalar(const FirJob* job, const float* w, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = nspfir::OneOutput(&job->phase[0], w, i);
}

void InterpScalar(const FirJob* job, const float* w, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    out[2 * i] = nspfir::OneOutput(&job->phase[0], w, i);
    out[2 * i + 1] = nspfir::OneOutput(&job->phase[1], w, i);
  }
}

void SplitScalar(const float* in, float* even, float* odd, int n) {
  for (int j = 0; j < n; ++j) {
    even[j] = in[2 * j];
    odd[j] = in[2 * j + 1];
  }
}

}  // namespace

FirKernelSet nspKernelsScalar(const FirJob&) {
  return FirKernelSet{DotScalar, InterpScalar, SplitScalar, false};
}
