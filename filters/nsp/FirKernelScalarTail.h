// One output of a phase, in the fixed operation order (see FirKernel.h). The
// scalar path is built on it and the vector paths use it for their last outputs.
#pragma once

#include "FirKernel.h"

namespace nspfir {
namespace {

inline float OneOutput(const FirPhase* ph, const float* w, int i) {
  const int np = ph->nPairs;
  const int nt = np + ph->nSingles;
  if (nt == 0) return 0.0f;
  float acc;
  int t = 0;
  if (np > 0) {
    acc = ph->coef[0] * (w[ph->offA[0] + i] + w[ph->offB[0] + i]);
    for (t = 1; t < np; ++t) acc = acc + ph->coef[t] * (w[ph->offA[t] + i] + w[ph->offB[t] + i]);
  } else {
    acc = ph->coef[0] * w[ph->offA[0] + i];
    t = 1;
  }
  for (; t < nt; ++t) acc = acc + ph->coef[t] * w[ph->offA[t] + i];
  return acc;
}

}  // namespace
}  // namespace nspfir
