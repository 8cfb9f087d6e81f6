/*
 * Chooses which kernel implementation runs on this CPU and builds the column-wise copy of the
 * tables. One support check feeds both the search for the widest path and the function lookup, so
 * asking for an unsupported path yields the scalar kernel. A forced path, held in one atomic,
 * overrides the detected best until it is cleared.
 */
#include "KernelBatch.h"

#include <atomic>

namespace kernel_batch {

void BuildColumns(const float* phase, const float* difference, float* phaseColumns,
                  float* differenceColumns) {
  for (int i = 0; i < kTaps; ++i)
    for (int r = 0; r < kColumn; ++r) {
      // Transposes the tables: row r of tap i lands at i * kColumn + r, so one tap's values for
      // successive rows are adjacent. Slots from kRows up are zero padding.
      phaseColumns[i * kColumn + r] = r < kRows ? phase[r * kStride + i] : 0.0f;
      differenceColumns[i * kColumn + r] = r < kRows ? difference[r * kStride + i] : 0.0f;
    }
}

bool Supported(Path path) {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_cpu_init();
  switch (path) {
    case Path::Scalar: return true;
    case Path::Sse2: return __builtin_cpu_supports("sse2");
    // The AVX2 path forms its coefficients with fused multiply-adds.
    case Path::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Path::Avx512: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return path == Path::Scalar;
#endif
}

Fn Function(Path path) {
  if (!Supported(path)) return RunScalar;
  switch (path) {
    case Path::Scalar: return RunScalar;
    case Path::Sse2: return RunSse2;
    case Path::Avx2: return RunAvx2;
    case Path::Avx512: return RunAvx512;
  }
  return RunScalar;
}

Path Best() {
  if (Supported(Path::Avx512)) return Path::Avx512;
  if (Supported(Path::Avx2)) return Path::Avx2;
  if (Supported(Path::Sse2)) return Path::Sse2;
  return Path::Scalar;
}

namespace {
// Holds a Path as int, or -1 when none is forced.
std::atomic<int> gForced{-1};
}  // namespace

Path Active() {
  static const Path best = Best();
  const int forced = gForced.load(std::memory_order_relaxed);
  return forced >= 0 ? static_cast<Path>(forced) : best;
}

// An unsupported path also drops an earlier forced one, returning to the detected best.
void ForcePath(Path path) { gForced.store(Supported(path) ? static_cast<int>(path) : -1); }

void ClearForcedPath() { gForced.store(-1); }

const char* Name(Path path) {
  switch (path) {
    case Path::Scalar: return "scalar";
    case Path::Sse2: return "sse2";
    case Path::Avx2: return "avx2";
    case Path::Avx512: return "avx512";
  }
  return "unknown";
}

}  // namespace kernel_batch
