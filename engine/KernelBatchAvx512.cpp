// Sixteen outputs per group, lanes = outputs from the start: each tap's two
// table entries are picked per lane from the column tables (one two-source
// permute each covers all 20 rows), the coefficient is one single-precision
// multiply-add (the same bits as the double form, see KernelBatch.h), and the
// window samples come from a copy of the block widened to double, picked per
// lane from two 8-sample loads. No transposes; the only conversions left per
// tap are the coefficient's widening and the sum's rounding. Built with the
// AVX-512 options; uses intrinsics only.
#include "KernelBatch.h"

#if defined(__AVX512F__)
#include <immintrin.h>

// Some compilers' AVX-512 headers trip this warning in their own conversions.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace kernel_batch {
namespace {

constexpr int kLanes = 16;
// Groups whose sums run side by side, so that each sum's add and two
// conversions per tap overlap the other groups' work.
constexpr int kGroups = 2;
constexpr int kPass = kLanes * kGroups;
// Kernel-stage samples widened per refill, and the tail kept readable after
// them (a window load may reach 7 samples past the last one a group needs).
constexpr int kChunk = 1024;
constexpr int kTail = 8;
// Above this step a pass may not fit one chunk; its windows are gathered.
constexpr float kLargestChunkStep = (kChunk - 2 * kTaps) / static_cast<float>(kPass + 1);

struct Group {
  __m512 weight;       // w of each lane
  __m512i row;         // phase row of each lane
  __m512i first;       // window start of each lane, in block samples
};

inline __m256 Low(__m512 v) { return _mm512_castps512_ps256(v); }
inline __m256 High(__m512 v) {
  return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
}
inline __m512 Join(__m256 lo, __m256 hi) {
  return _mm512_castpd_ps(
      _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1));
}

// x = single(m * step + carry) in double, for eight outputs.
inline __m256 Positions8(__m256i m, __m512d step, __m512d carry) {
  return _mm512_cvtpd_ps(_mm512_add_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(m), step), carry));
}
// p = single(20 * f) in double.
inline __m256 Phase8(__m256 f) {
  return _mm512_cvtpd_ps(_mm512_mul_pd(_mm512_set1_pd(20.0), _mm512_cvtps_pd(f)));
}

// Outputs m .. m + 15, each lane's index held at last or below (the lanes
// past the run repeat its last output and are not stored).
inline Group Place(int32_t m, int32_t last, __m512d step, __m512d carry) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i index = _mm512_min_epi32(_mm512_add_epi32(_mm512_set1_epi32(m), lane),
                                         _mm512_set1_epi32(last));
  const __m512 x = Join(Positions8(_mm512_castsi512_si256(index), step, carry),
                        Positions8(_mm512_extracti64x4_epi64(index, 1), step, carry));
  const __m512i n = _mm512_cvttps_epi32(x);
  const __m512 f = _mm512_sub_ps(x, _mm512_cvtepi32_ps(n));
  const __m512 p = Join(Phase8(Low(f)), Phase8(High(f)));
  const __m512i r = _mm512_cvttps_epi32(p);
  Group g;
  g.weight = _mm512_sub_ps(p, _mm512_cvtepi32_ps(r));
  g.row = r;
  g.first = _mm512_sub_epi32(n, _mm512_set1_epi32(6));
  return g;
}

inline int32_t Lane(__m512i v, int k) {
  alignas(64) int32_t a[kLanes];
  _mm512_store_si512(a, v);
  return a[k];
}

// Where each lane's window comes from. From the widened chunk: lanes 0-3 of
// an octet pick from the 8 samples at their first lane's window, lanes 4-7
// from the 8 at lane 4's (so each quarter's windows must start within 8
// samples). Otherwise each lane's sample is gathered from the block.
struct Source {
  const double* a[2];
  const double* b[2];
  __m512i pick[2];     // two-source permute indices, 64-bit lanes
  const float* block;  // gathering: block samples
  __m256i start[2];    // gathering: window starts
};

// True when the group's windows fit the quarter rule; fills the permute part.
inline bool Permutable(const Group& g, const double* wide, int32_t chunkStart, Source& s) {
  const __m512i quarter = _mm512_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
  const __m512i offset = _mm512_sub_epi32(g.first, _mm512_permutexvar_epi32(quarter, g.first));
  if (_mm512_cmpgt_epi32_mask(offset, _mm512_set1_epi32(7))) return false;
  const __m512i half = _mm512_setr_epi32(0, 0, 0, 0, 8, 8, 8, 8, 0, 0, 0, 0, 8, 8, 8, 8);
  const __m512i pick = _mm512_add_epi32(offset, half);
  s.pick[0] = _mm512_cvtepi32_epi64(_mm512_castsi512_si256(pick));
  s.pick[1] = _mm512_cvtepi32_epi64(_mm512_extracti64x4_epi64(pick, 1));
  alignas(64) int32_t first[kLanes];
  _mm512_store_si512(first, g.first);
  for (int o = 0; o < 2; ++o) {
    s.a[o] = wide + (first[8 * o] - chunkStart);
    s.b[o] = wide + (first[8 * o + 4] - chunkStart);
  }
  return true;
}

inline void Gathering(const Group& g, const float* block, Source& s) {
  s.block = block;
  s.start[0] = _mm512_castsi512_si256(g.first);
  s.start[1] = _mm512_extracti64x4_epi64(g.first, 1);
}

template <bool Gather>
inline __m512d Window(const Source& s, int o, int i) {
  if (Gather)
    return _mm512_cvtps_pd(_mm256_i32gather_ps(s.block + i, s.start[o], 4));
  return _mm512_permutex2var_pd(_mm512_loadu_pd(s.a[o] + i), s.pick[o], _mm512_loadu_pd(s.b[o] + i));
}

// Single to double from memory: the load form of the conversion needs no
// shuffle port, which the permutes and the sums' rounding already keep busy.
// Written as asm so that the compiler does not forward the value through
// registers instead.
inline __m512d WidenFrom(const float* p) {
  __m512d r;
  asm("vcvtps2pd %1, %0" : "=v"(r) : "m"(*reinterpret_cast<const __m256*>(p)));
  return r;
}

// The 14 taps of kGroups groups: sums in tap order, each term's product and
// sum in double, the sum rounded to single after every term. The rounded
// sums stay in sum, which ends holding the outputs.
template <bool Gather>
inline void Sums(const Tables& tables, const Group* g, const Source* s, float (*sum)[kLanes]) {
  alignas(64) float c[kGroups][kLanes];
  for (int q = 0; q < kGroups; ++q) _mm512_store_ps(sum[q], _mm512_setzero_ps());
#pragma GCC unroll 14
  for (int i = 0; i < kTaps; ++i) {
    const float* dc = tables.differenceColumns + i * kColumn;
    const float* pc = tables.phaseColumns + i * kColumn;
    const __m512 d0 = _mm512_load_ps(dc), d1 = _mm512_load_ps(dc + 16);
    const __m512 p0 = _mm512_load_ps(pc), p1 = _mm512_load_ps(pc + 16);
    for (int q = 0; q < kGroups; ++q)
      _mm512_store_ps(c[q], _mm512_fmadd_ps(g[q].weight, _mm512_permutex2var_ps(d0, g[q].row, d1),
                                            _mm512_permutex2var_ps(p0, g[q].row, p1)));
    for (int q = 0; q < kGroups; ++q)
      for (int o = 0; o < 2; ++o) {
        // The product of two singles is exact in double, so the fused form
        // rounds once, like the product followed by the sum.
        const __m512d t = _mm512_fmadd_pd(WidenFrom(c[q] + 8 * o), Window<Gather>(s[q], o, i),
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

// Widens block samples from start on into wide, up to kChunk of them and no
// further than end, and zeroes the readable tail behind them.
inline void Widen(const float* block, int32_t start, int32_t end, double* wide) {
  int32_t n = end - start;
  if (n > kChunk) n = kChunk;
  int32_t t = 0;
  for (; t + 8 <= n; t += 8) _mm512_store_pd(wide + t, _mm512_cvtps_pd(_mm256_loadu_ps(block + start + t)));
  const __mmask16 rest = static_cast<__mmask16>((1u << (n - t)) - 1u);
  _mm512_storeu_pd(wide + t, _mm512_cvtps_pd(Low(_mm512_maskz_loadu_ps(rest, block + start + t))));
  _mm512_storeu_pd(wide + t + 8, _mm512_setzero_pd());
}

}  // namespace

void RunAvx512(const Tables& tables, const Job& job) {
  if (job.count <= 0) return;
  alignas(64) double wide[kChunk + 2 * kTail];
  const __m512d step = _mm512_set1_pd(static_cast<double>(job.step));
  const __m512d carry = _mm512_set1_pd(static_cast<double>(job.carry));
  const int32_t last = job.firstOutput + job.count - 1;
  // One past the last sample any window of the run reads.
  const float xLast = static_cast<float>(static_cast<double>(last) * job.step + job.carry);
  const int32_t end = static_cast<int32_t>(xLast) - 6 + kTaps;
  const bool chunked = job.step <= kLargestChunkStep;
  int32_t chunkStart = 0, chunkEnd = 0;  // widened block samples [chunkStart, chunkEnd)
  for (int32_t j = 0; j < job.count; j += kPass) {
    Group g[kGroups];
    for (int q = 0; q < kGroups; ++q) g[q] = Place(job.firstOutput + j + kLanes * q, last, step, carry);
    Source s[kGroups];
    bool permute = chunked;
    if (permute) {
      // The pass reads windows from its first lane's start to its last
      // lane's end; widen a new chunk when they leave the current one.
      const int32_t from = Lane(g[0].first, 0);
      const int32_t to = Lane(g[kGroups - 1].first, kLanes - 1) + kTaps;
      if (from < chunkStart || to > chunkEnd) {
        chunkStart = from;
        Widen(job.block, chunkStart, end, wide);
        chunkEnd = chunkStart + (end - chunkStart < kChunk ? end - chunkStart : kChunk);
      }
      for (int q = 0; q < kGroups && permute; ++q) permute = Permutable(g[q], wide, chunkStart, s[q]);
    }
    alignas(64) float sum[kGroups][kLanes];
    if (permute) {
      Sums<false>(tables, g, s, sum);
    } else {
      for (int q = 0; q < kGroups; ++q) Gathering(g[q], job.block, s[q]);
      Sums<true>(tables, g, s, sum);
    }
    for (int q = 0; q < kGroups; ++q) {
      const int32_t left = job.count - j - kLanes * q;
      if (left > 0) Store(job.out + j + kLanes * q, left, sum[q]);
    }
  }
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunAvx512(const Tables& tables, const Job& job) { RunAvx2(tables, job); }
}  // namespace kernel_batch

#endif
