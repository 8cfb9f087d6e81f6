// Run-time choice of the kernel path: CPUID (with the operating system's support
// for the wider register state, which GCC's builtin checks) decides once; a
// forced path overrides it for states initialised afterwards.
#include "nspDispatch.h"

#include <atomic>

#include "FirKernel.h"
#include "nspInternal.h"

namespace {

std::atomic<int> gForced{-1};

NspPath FindBestPath() {
  if (nspPathSupported(NspPath::Avx512)) return NspPath::Avx512;
  if (nspPathSupported(NspPath::Avx2)) return NspPath::Avx2;
  if (nspPathSupported(NspPath::Sse2)) return NspPath::Sse2;
  return NspPath::Scalar;
}

NspPath BestPath() {
  static const NspPath best = FindBestPath();
  return best;
}

}  // namespace

bool nspPathSupported(NspPath path) {
#if defined(VQ_NSP_X86)
  __builtin_cpu_init();
  switch (path) {
    case NspPath::Scalar: return true;
    case NspPath::Sse2: return __builtin_cpu_supports("sse2");
    // The engine's AVX2 kernel forms its coefficients with fused multiply-adds.
    case NspPath::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    // The AVX-512 kernels use AVX2 instructions as well.
    case NspPath::Avx512:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return path == NspPath::Scalar;
#endif
}

void nspForcePath(NspPath path) {
  gForced.store(nspPathSupported(path) ? static_cast<int>(path) : -1);
}

void nspClearForcedPath() {
  gForced.store(-1);
}

NspPath nspActivePath() {
  const int forced = gForced.load();
  return forced >= 0 ? static_cast<NspPath>(forced) : BestPath();
}

const char* nspPathName(NspPath path) {
  switch (path) {
    case NspPath::Scalar: return "scalar";
    case NspPath::Sse2: return "sse2";
    case NspPath::Avx2: return "avx2";
    case NspPath::Avx512: return "avx512";
  }
  return "?";
}

FirKernelSet nspSelectKernels(const FirJob& job) {
  switch (nspActivePath()) {
#if defined(VQ_NSP_X86)
    case NspPath::Avx512: return nspKernelsAvx512(job);
    case NspPath::Avx2: return nspKernelsAvx2(job);
    case NspPath::Sse2: return nspKernelsSse2(job);
#endif
    default: return nspKernelsScalar(job);
  }
}
