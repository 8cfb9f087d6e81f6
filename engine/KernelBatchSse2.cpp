// Two outputs per pair of double lanes, six pairs (a pass of 12 outputs) in
// flight. Each output's coefficients are formed in double from the double
// tables (w * difference + row) and rounded once to single; its terms
// c * window are exact products of singles, formed two taps at a time and
// paired with the other output's; the sums then run tap by tap across the
// pairs, each term added in double and rounded to single. What limits it is
// the conversions between doubles and singles (two per tap and pair for the
// sums' rounding, one per two taps for each widening and each coefficient
// pair), which share two pipes with the adds on the CPUs this was measured
// on; a conversion reading its singles from memory costs no extra shuffle.
// Runs and placed outputs share this code; only their positions differ
// (RunAt, PlacedAt).
#include "KernelBatch.h"
#include "KernelBatchPlaced.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace kernel_batch {
namespace {

// Pairs whose sums run side by side: enough to cover a sum's add and two
// conversions per tap, few enough for x86's eight registers.
constexpr int kPairs = 6;
constexpr int kPass = 2 * kPairs;

struct Pass {
  alignas(16) int32_t first[kPass];  // window start of each output
  alignas(16) int32_t row[kPass];    // phase row times kStride
  alignas(16) float weight[kPass];
  alignas(16) float c[kPass][kStride];
};

inline __m128 LoadTwo(const float* p) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// From four read positions x (singles) and whole-sample offsets base:
// n = trunc(x), p = single(20 * (x - n)) (the single product is the rounded
// exact product), r = trunc(p), w = p - r (exact); the window starts at
// base + n - 6.
inline void Place4(__m128 x, __m128i base, int32_t* first, int32_t* row, float* weight) {
  const __m128i n = _mm_cvttps_epi32(x);
  const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(n));
  const __m128 p = _mm_mul_ps(_mm_set1_ps(20.0f), f);
  const __m128i r = _mm_cvttps_epi32(p);
  _mm_store_si128(reinterpret_cast<__m128i*>(first),
                  _mm_sub_epi32(_mm_add_epi32(base, n), _mm_set1_epi32(6)));
  _mm_store_si128(reinterpret_cast<__m128i*>(row), _mm_slli_epi32(r, 4));
  _mm_store_ps(weight, _mm_sub_ps(p, _mm_cvtepi32_ps(r)));
}

// The positions of a run: x = single(m * step + carry) in double, plus the
// job's shift in single.
struct RunAt {
  __m128d step, carry;
  __m128 shift;
  int32_t firstOutput, last;  // m of the run's first and last outputs

  RunAt(const Job& job)
      : step(_mm_set1_pd(static_cast<double>(job.step))),
        carry(_mm_set1_pd(static_cast<double>(job.carry))),
        shift(_mm_set1_ps(job.shift)),
        firstOutput(job.firstOutput),
        last(job.firstOutput + job.count - 1) {}

  // Outputs j .. j + 3 of the run, each held at the last one or below (lanes
  // past a run repeat its last output).
  void Positions4(int32_t j, int32_t* first, int32_t* row, float* weight) const {
    const int32_t m = firstOutput + j;
    alignas(16) int32_t index[4];
    for (int k = 0; k < 4; ++k) index[k] = m + k < last ? m + k : last;
    const __m128i i4 = _mm_load_si128(reinterpret_cast<const __m128i*>(index));
    const __m128 x01 = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(i4), step), carry));
    const __m128 x23 = _mm_cvtpd_ps(_mm_add_pd(
        _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(i4, _MM_SHUFFLE(1, 0, 3, 2))), step), carry));
    const __m128 x = _mm_add_ps(_mm_movelh_ps(x01, x23), shift);
    Place4(x, _mm_setzero_si128(), first, row, weight);
  }
};

// The positions of placed outputs: index + fraction from the caller.
struct PlacedAt {
  const int32_t* index;
  const float* fraction;
  int32_t last;  // the job's last output

  PlacedAt(const PlacedJob& job) : index(job.index), fraction(job.fraction), last(job.count - 1) {}

  // Outputs j .. j + 3, lanes past the job repeating its last output.
  void Positions4(int32_t j, int32_t* first, int32_t* row, float* weight) const {
    if (j + 3 <= last) {
      Place4(_mm_loadu_ps(fraction + j),
             _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + j)), first, row, weight);
      return;
    }
    alignas(16) float x[4];
    alignas(16) int32_t base[4];
    for (int k = 0; k < 4; ++k) {
      const int32_t o = j + k < last ? j + k : last;
      x[k] = fraction[o];
      base[k] = index[o];
    }
    Place4(_mm_load_ps(x), _mm_load_si128(reinterpret_cast<const __m128i*>(base)), first, row,
           weight);
  }
};

// Positions and coefficients of the N outputs of a pass from output j on; coefficient i is
// w * difference + row in double, rounded once to single.
template <int N = kPass, class At>
inline void Prepare(const Tables& tables, const At& at, int32_t j, Pass& pass) {
  static_assert(N % 4 == 0 && N <= kPass, "whole quarters of a pass");
  for (int k = 0; k < N; k += 4)
    at.Positions4(j + k, pass.first + k, pass.row + k, pass.weight + k);
  for (int k = 0; k < N; ++k) {
    const double* diff = tables.differenceWide + pass.row[k];
    const double* row = tables.phaseWide + pass.row[k];
    const __m128d w = _mm_set1_pd(static_cast<double>(pass.weight[k]));
    for (int i = 0; i < kTaps; i += 4) {
      const __m128 lo =
          _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(w, _mm_load_pd(diff + i)), _mm_load_pd(row + i)));
      const __m128 hi = _mm_cvtpd_ps(
          _mm_add_pd(_mm_mul_pd(w, _mm_load_pd(diff + i + 2)), _mm_load_pd(row + i + 2)));
      _mm_store_ps(pass.c[k] + i, _mm_movelh_ps(lo, hi));
    }
  }
}

inline __m128d Step(__m128d sum, __m128d term) {
  return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(term, sum)));
}

// Terms of every tap for every pair, then the sums tap by tap across the
// pairs; each tap's steps are independent of each other, so the sums'
// latency overlaps.
template <int P>
inline void Sums(const Pass& pass, const float* block, float* out) {
  alignas(16) double term[kTaps][P][2];
  for (int q = 0; q < P; ++q) {
    const int a = 2 * q, b = 2 * q + 1;
    const float* wa = block + pass.first[a];
    const float* wb = block + pass.first[b];
    for (int i = 0; i < kTaps; i += 2) {
      const __m128d ta =
          _mm_mul_pd(_mm_cvtps_pd(LoadTwo(pass.c[a] + i)), _mm_cvtps_pd(LoadTwo(wa + i)));
      const __m128d tb =
          _mm_mul_pd(_mm_cvtps_pd(LoadTwo(pass.c[b] + i)), _mm_cvtps_pd(LoadTwo(wb + i)));
      _mm_store_pd(term[i][q], _mm_unpacklo_pd(ta, tb));
      _mm_store_pd(term[i + 1][q], _mm_unpackhi_pd(ta, tb));
    }
  }
  __m128d sum[P];
  for (int q = 0; q < P; ++q) sum[q] = _mm_setzero_pd();
  for (int i = 0; i < kTaps; ++i)
    for (int q = 0; q < P; ++q) sum[q] = Step(sum[q], _mm_load_pd(term[i][q]));
  for (int q = 0; q < P; ++q)
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * q), _mm_cvtpd_ps(sum[q]));
}

// count outputs from the positions of at.
template <class At>
void Run(const Tables& tables, const float* block, int32_t count, const At& at, float* result) {
  Pass pass;
  int32_t j = 0;
  for (; j + kPass <= count; j += kPass) {
    Prepare(tables, at, j, pass);
    Sums<kPairs>(pass, block, result + j);
  }
  if (j < count) {
    // The pairs that hold the rest, spare lanes repeating the last output;
    // only the job's outputs are stored.
    alignas(16) float out[kPass];
    const int32_t rest = count - j;
    if (rest <= 4) {
      Prepare<4>(tables, at, j, pass);
      Sums<2>(pass, block, out);
    } else if (rest <= 8) {
      Prepare<8>(tables, at, j, pass);
      Sums<4>(pass, block, out);
    } else {
      Prepare(tables, at, j, pass);
      Sums<kPairs>(pass, block, out);
    }
    for (int32_t k = 0; j + k < count; ++k) result[j + k] = out[k];
  }
}

}  // namespace

void RunSse2(const Tables& tables, const Job& job) {
  if (job.count > 0) Run(tables, job.block, job.count, RunAt(job), job.out);
}

void RunPlacedSse2(const Tables& tables, const PlacedJob& job) {
  if (job.count > 0) Run(tables, job.block, job.count, PlacedAt(job), job.out);
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunSse2(const Tables& tables, const Job& job) {
  RunScalar(tables, job);
}
void RunPlacedSse2(const Tables& tables, const PlacedJob& job) {
  RunPlacedScalar(tables, job);
}
}  // namespace kernel_batch

#endif
