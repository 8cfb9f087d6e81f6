// Scalar reference loops: the operation order every other path reproduces (see
// FirKernel.h). A few consecutive outputs advance term by term side by side,
// each in its own sum, so the adds' latency overlaps; every sum still sees its
// terms one after the other in table order. Compiled without auto-vectorisation
// so that this path stays a plain scalar reference.
#include <cstring>

#include "FirKernel.h"

namespace {

// Sums in flight together: four hide most of an add's latency; more gain nothing,
// the loads set the pace then.
constexpr int kGroup = 4;

// G consecutive outputs of a phase from i into result; NP, NS fixed term counts or -1.
template <int G, int NP, int NS>
inline void Outputs(const FirPhase* ph, const float* w, int i, float* result) {
  float acc[G];  // local, so the sums stay in registers whatever result points at
  const int np = NP >= 0 ? NP : ph->nPairs;
  const int nt = np + (NS >= 0 ? NS : ph->nSingles);
  const float* coef = ph->coef;
  const int* offA = ph->offA;
  const int* offB = ph->offB;
  if (nt == 0) {
    for (int g = 0; g < G; ++g) result[g] = 0.0f;
    return;
  }
  int t = 1;
  if (np > 0) {
    const float c = coef[0];
    const float* a = w + offA[0] + i;
    const float* b = w + offB[0] + i;
    for (int g = 0; g < G; ++g) acc[g] = c * (a[g] + b[g]);
    for (; t < np; ++t) {
      const float ct = coef[t];
      const float* at = w + offA[t] + i;
      const float* bt = w + offB[t] + i;
      for (int g = 0; g < G; ++g) acc[g] = acc[g] + ct * (at[g] + bt[g]);
    }
  } else {
    const float c = coef[0];
    const float* a = w + offA[0] + i;
    for (int g = 0; g < G; ++g) acc[g] = c * a[g];
  }
  for (; t < nt; ++t) {
    const float ct = coef[t];
    const float* at = w + offA[t] + i;
    for (int g = 0; g < G; ++g) acc[g] = acc[g] + ct * at[g];
  }
  for (int g = 0; g < G; ++g) result[g] = acc[g];
}

template <int NP, int NS>
void DotScalar(const FirJob* job, const float* w, float* out, int n) {
  const FirPhase* ph = &job->phase[0];
  int i = 0;
  for (; i + kGroup <= n; i += kGroup) Outputs<kGroup, NP, NS>(ph, w, i, out + i);
  for (; i < n; ++i) Outputs<1, NP, NS>(ph, w, i, out + i);
}

template <int NP0, int NS0, int NP1, int NS1>
void InterpScalar(const FirJob* job, const float* w, float* out, int n) {
  float e[kGroup];
  float o[kGroup];
  int i = 0;
  for (; i + kGroup <= n; i += kGroup) {
    Outputs<kGroup, NP0, NS0>(&job->phase[0], w, i, e);
    Outputs<kGroup, NP1, NS1>(&job->phase[1], w, i, o);
    for (int g = 0; g < kGroup; ++g) {
      out[2 * (i + g)] = e[g];
      out[2 * (i + g) + 1] = o[g];
    }
  }
  for (; i < n; ++i) {
    Outputs<1, NP0, NS0>(&job->phase[0], w, i, e);
    Outputs<1, NP1, NS1>(&job->phase[1], w, i, o);
    out[2 * i] = e[0];
    out[2 * i + 1] = o[0];
  }
}

void SplitScalar(const float* in, float* even, float* odd, int n) {
  for (int j = 0; j < n; ++j) {
    even[j] = in[2 * j];
    odd[j] = in[2 * j + 1];
  }
}

void CopyScalar(const float* in, float* out, int n) {
  std::memcpy(out, in, static_cast<std::size_t>(n) * sizeof(float));
}

}  // namespace

// The hot shapes as in the vector paths: 30 pairs and the centre (61-tap lowpass),
// 23 pairs and the centre (49-tap decimator), 11 pairs and the centre with 12
// pairs (49-tap interpolator).
FirKernelSet nspKernelsScalar(const FirJob& job) {
  const FirPhase& a = job.phase[0];
  const FirPhase& b = job.phase[1];
  FirKernelSet k{DotScalar<-1, -1>, InterpScalar<-1, -1, -1, -1>, SplitScalar, CopyScalar, false};
  if (a.nPairs == 30 && a.nSingles == 1) k.dot = DotScalar<30, 1>;
  if (a.nPairs == 23 && a.nSingles == 1) k.dot = DotScalar<23, 1>;
  if (a.nPairs == 11 && a.nSingles == 1 && b.nPairs == 12 && b.nSingles == 0)
    k.interp = InterpScalar<11, 1, 12, 0>;
  return k;
}
