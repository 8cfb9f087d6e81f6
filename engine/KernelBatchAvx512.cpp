// Sixteen outputs per group, lanes = outputs from the start, so nothing is
// transposed: each tap's two table entries are picked per lane from the
// column tables (one two-source permute covers all 20 rows), the coefficient
// is one single-precision multiply-add (the same bits as the double form, see
// KernelBatch.h), and the window samples come from a stretch of the block
// widened to double, picked per lane from two 8-sample loads. Conversions from
// single to double read memory, which keeps them off the shuffle port that
// the permutes and the sums' rounding need. The positions of the next pass are
// worked out before the current pass's sums, so their latency is hidden.
// Built with the AVX-512 options; uses intrinsics only.
#include "KernelBatch.h"

#if defined(__AVX512F__)
#include <immintrin.h>

// Some compilers' AVX-512 headers trip this warning in their own conversions.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace kernel_batch {
namespace {

constexpr int kLanes = 16;
// Groups whose sums run side by side, so that each sum's add and rounding
// per tap overlap the other groups' work.
constexpr int kGroups = 2;
constexpr int kPass = kLanes * kGroups;
// Kernel-stage samples widened at a time, and the readable tail behind them
// (a window load may reach 7 samples past the last one a pass needs).
constexpr int kChunk = 1024;
constexpr int kTail = 16;
// Up to this step a pass's windows fit a chunk many times over; beyond it the
// window samples are gathered from the block.
constexpr float kLargestChunkStep = 16.0f;

inline __m256 Low(__m512 v) {
  return _mm512_castps512_ps256(v);
}
inline __m256 High(__m512 v) {
  return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
}
inline __m512 Join(__m256 lo, __m256 hi) {
  return _mm512_castpd_ps(
      _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1));
}

// Single to double from memory: the load form of the conversion needs no
// shuffle port. Written as asm so that the compiler does not forward the
// value through registers instead.
inline __m512d WidenFrom(const float* p) {
  __m512d r;
  asm("vcvtps2pd %1, %0" : "=v"(r) : "m"(*reinterpret_cast<const __m256*>(p)));
  return r;
}

// x = single(m * step + carry) in double, for eight outputs.
inline __m256 Positions8(__m256i m, __m512d step, __m512d carry) {
  return _mm512_cvtpd_ps(_mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(m), step), carry));
}
// p = single(20 * f) in double.
inline __m256 Phase8(__m256 f) {
  return _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_set1_pd(20.0), _mm512_cvtps_pd(f)));
}

struct Group {
  __m512 weight;  // w of each lane
  __m512i row;    // phase row of each lane
  __m512i first;  // window start of each lane, in block samples
  // Where the window samples come from: lanes 0-3 of octet o pick from the 8
  // samples at a[o], lanes 4-7 from the 8 at b[o], by pick[o].
  const double* a[2];
  const double* b[2];
  __m512i pick[2];
};

struct Pass {
  Group g[kGroups];
  bool permute;  // false: gather the window samples from the block
};

// Outputs m .. m + 15, each lane's index held at last or below (lanes past
// the run repeat its last output and are not stored).
inline void Place(int32_t m, int32_t last, __m512d step, __m512d carry, Group& g) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i index =
      _mm512_min_epi32(_mm512_add_epi32(_mm512_set1_epi32(m), lane), _mm512_set1_epi32(last));
  const __m512 x = Join(Positions8(_mm512_castsi512_si256(index), step, carry),
                        Positions8(_mm512_extracti64x4_epi64(index, 1), step, carry));
  const __m512i n = _mm512_cvttps_epi32(x);
  const __m512 f = _mm512_sub_ps(x, _mm512_cvtepi32_ps(n));
  const __m512 p = Join(Phase8(Low(f)), Phase8(High(f)));
  const __m512i r = _mm512_cvttps_epi32(p);
  g.weight = _mm512_sub_ps(p, _mm512_cvtepi32_ps(r));
  g.row = r;
  g.first = _mm512_sub_epi32(n, _mm512_set1_epi32(6));
}

// Fills the permute part of g for windows read from wide (block sample
// chunkStart at wide[0]); false when a quarter's windows do not start within
// 8 samples of each other.
inline bool Permutable(Group& g, const double* wide, int32_t chunkStart) {
  const __m512i quarter = _mm512_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m512i offset = _mm512_sub_epi32(g.first, _mm512_permutexvar_epi32(quarter, g.first));
  if (_mm512_cmpgt_epi32_mask(offset, _mm512_set1_epi32(7))) return false;
  const __m512i half = _mm512_setr_epi32(0, 0, 0, 0, 8, 8, 8, 8, 0, 0, 0, 0, 8, 8, 8, 8);
  const __m512i pick = _mm512_add_epi32(offset, half);
  g.pick[0] = _mm512_cvtepi32_epi64(_mm512_castsi512_si256(pick));
  g.pick[1] = _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(pick, 1));
  alignas(64) int32_t first[kLanes];
  _mm512_store_si512(first, g.first);
  for (int o = 0; o < 2; ++o) {
    g.a[o] = wide + (first[8 * o] - chunkStart);
    g.b[o] = wide + (first[8 * o + 4] - chunkStart);
  }
  return true;
}

inline void Prepare(int32_t m, int32_t last, __m512d step, __m512d carry, const double* wide,
                    int32_t chunkStart, bool chunked, Pass& pass) {
  pass.permute = chunked;
  for (int q = 0; q < kGroups; ++q) {
    Place(m + kLanes * q, last, step, carry, pass.g[q]);
    if (pass.permute) pass.permute = Permutable(pass.g[q], wide, chunkStart);
  }
}

template <bool Gather>
inline __m512d Window(const Group& g, const float* block, int o, int i) {
  if (Gather) {
    const __m256i start =
        o == 0 ? _mm512_castsi512_si256(g.first) : _mm512_extracti64x4_epi64(g.first, 1);
    return _mm512_cvtps_pd(_mm256_i32gather_ps(block + i, start, 4));
  }
  return _mm512_permutex2var_pd(_mm512_loadu_pd(g.a[o] + i), g.pick[o],
                                _mm512_loadu_pd(g.b[o] + i));
}

// The 14 taps of a pass: sums in tap order, each term's product and sum in
// double, the sum rounded to single after every term. The rounded sums stay
// in sum, which ends holding the outputs.
template <bool Gather>
inline void Sums(const Tables& tables, const Pass& pass, const float* block, float (*sum)[kLanes]) {
  alignas(64) float c[kGroups][kLanes];
  for (int q = 0; q < kGroups; ++q) _mm512_store_ps(sum[q], _mm512_setzero_ps());
#pragma GCC unroll 14
  for (int i = 0; i < kTaps; ++i) {
    const float* dc = tables.differenceColumns + i * kColumn;
    const float* pc = tables.phaseColumns + i * kColumn;
    const __m512 d0 = _mm512_load_ps(dc), d1 = _mm512_load_ps(dc + 16);
    const __m512 p0 = _mm512_load_ps(pc), p1 = _mm512_load_ps(pc + 16);
    for (int q = 0; q < kGroups; ++q) {
      const Group& g = pass.g[q];
      _mm512_store_ps(c[q], _mm512_fmadd_ps(g.weight, _mm512_permutex2var_ps(d0, g.row, d1),
                                            _mm512_permutex2var_ps(p0, g.row, p1)));
    }
    for (int q = 0; q < kGroups; ++q)
      for (int o = 0; o < 2; ++o) {
        // The product of two singles is exact in double, so the fused form
        // rounds once, like the product followed by the sum.
        const __m512d t =
            _mm512_fmadd_pd(WidenFrom(c[q] + 8 * o), Window<Gather>(pass.g[q], block, o, i),
                            WidenFrom(sum[q] + 8 * o));
        _mm256_store_ps(sum[q] + 8 * o, _mm512_cvtpd_ps(t));
      }
  }
}

inline void Store(float* out, int32_t count, const float* sum) {
  const __m512 v = _mm512_load_ps(sum);
  if (count >= kLanes)
    _mm512_storeu_ps(out, v);
  else
    _mm512_mask_storeu_ps(out, static_cast<__mmask16>((1u << count) - 1u), v);
}

// Widens block samples start .. end - 1 (at most kChunk) into wide and zeroes
// the readable tail behind them.
inline void Widen(const float* block, int32_t start, int32_t end, double* wide) {
  const int32_t n = end - start;
  int32_t t = 0;
  for (; t + 8 <= n; t += 8)
    _mm512_store_pd(wide + t, _mm512_cvtps_pd(_mm256_loadu_ps(block + start + t)));
  const __mmask16 rest = static_cast<__mmask16>((1u << (n - t)) - 1u);
  _mm512_store_pd(wide + t, _mm512_cvtps_pd(Low(_mm512_maskz_loadu_ps(rest, block + start + t))));
  _mm512_store_pd(wide + t + 8, _mm512_setzero_pd());
}

inline int32_t WindowStart(const Job& job, int32_t m) {
  return static_cast<int32_t>(static_cast<float>(static_cast<double>(m) * job.step + job.carry)) -
         6;
}

// Outputs first .. first + count - 1, passes pipelined.
inline void Run(const Tables& tables, const Job& job, int32_t first, int32_t count,
                const double* wide, int32_t chunkStart, bool chunked) {
  const __m512d step = _mm512_set1_pd(static_cast<double>(job.step));
  const __m512d carry = _mm512_set1_pd(static_cast<double>(job.carry));
  const int32_t last = first + count - 1;
  float* out = job.out + (first - job.firstOutput);
  Pass pass[2];
  Prepare(first, last, step, carry, wide, chunkStart, chunked, pass[0]);
  for (int32_t j = 0, k = 0; j < count; j += kPass, k ^= 1) {
    if (j + kPass < count)
      Prepare(first + j + kPass, last, step, carry, wide, chunkStart, chunked, pass[k ^ 1]);
    alignas(64) float sum[kGroups][kLanes];
    if (pass[k].permute)
      Sums<false>(tables, pass[k], job.block, sum);
    else
      Sums<true>(tables, pass[k], job.block, sum);
    for (int q = 0; q < kGroups; ++q) {
      const int32_t left = count - j - kLanes * q;
      if (left > 0) Store(out + j + kLanes * q, left, sum[q]);
    }
  }
}

}  // namespace

void RunAvx512(const Tables& tables, const Job& job) {
  if (job.count <= 0) return;
  // Shifted jobs are the few outputs at a block's start: the AVX2 path has
  // them.
  if (job.shift != 0.0f) {
    RunAvx2(tables, job);
    return;
  }
  if (!(job.step <= kLargestChunkStep)) {
    Run(tables, job, job.firstOutput, job.count, nullptr, 0, false);
    return;
  }
  alignas(64) double wide[kChunk + kTail];
  const int32_t last = job.firstOutput + job.count - 1;
  // Runs of outputs whose windows all lie in one chunk, in whole passes
  // where the job allows.
  const double fit = (kChunk - 2 * kTaps) / static_cast<double>(job.step);
  const int32_t perChunk =
      (fit < (1 << 30) ? static_cast<int32_t>(fit) : (1 << 30)) / kPass * kPass;
  for (int32_t m = job.firstOutput; m <= last;) {
    const int32_t start = WindowStart(job, m);
    int32_t n = last - m + 1;
    if (n > perChunk) n = perChunk;
    while (n > 1 && WindowStart(job, m + n - 1) + kTaps > start + kChunk)
      n = n > kPass ? n - kPass : n - 1;
    Widen(job.block, start, WindowStart(job, m + n - 1) + kTaps, wide);
    Run(tables, job, m, n, wide, start, true);
    m += n;
  }
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunAvx512(const Tables& tables, const Job& job) {
  RunAvx2(tables, job);
}
}  // namespace kernel_batch

#endif
