// Four outputs per vector of double lanes, eight vectors (a pass of 32
// outputs) in flight. Each output's coefficients are two single-precision
// multiply-adds across its 16 padded taps (the bits of the double form, see
// KernelBatch.h); its terms c * window are exact products of singles, formed
// across taps and turned so that each lane carries one output's sum; the sums
// then run tap by tap, each term added in double and rounded to single.
//
// What limits it, on the CPUs this was tuned on (AMD Zen 3, measured by
// KernelPort/ in the benchmarks): conversions between widths and
// lane-crossing shuffles share two pipes. A 256-bit conversion or permute
// between registers takes both for a cycle, a widening from memory one of
// them. Per output that is 7 cycles for the sums' rounding and widening (two
// conversions per tap and four outputs), 3.5 for the transposes' permutes, 4
// for the 8 widenings of coefficients and window from memory and about 1 for
// the positions: a floor of 15.5 cycles, against 17.5 measured. The terms of
// the next pass are formed between the taps of the current pass's sums, which
// hides the sums' latency (about 14 cycles per tap).
//
// Over several channels (Job::channels) a pass's positions and coefficients
// are formed once; each channel's terms are formed from its own block, and
// the terms of the next (pass, channel) unit while the current one's sums run.
//
// Runs and placed outputs share this code and differ only in where their
// positions come from (RunAt, PlacedAt) and in how the coefficients are
// formed: a placed fraction (or a fine one at a block's start) need not be a
// multiple of 2^-21, so its coefficients take the double form (w * difference
// + row from the double tables, rounded once to single), which costs about a
// fifth more per output.
//
// This path keeps its own code rather than the lanes of KernelLanes.h: with
// sixteen registers, every form that keeps the transposed products in
// registers measured slower here (21-24 against 17.5 cycles per output on
// Zen 3): eight sums in flight and their terms do not fit, and the forms that
// fit either read twice as many widenings or transpose singles on the pipes
// the sums' conversions need. Running half of each quad two taps ahead, so
// that blends replace the permutes (16 steps a sum), measured 15 % slower.
// Built with the AVX2 and FMA options; uses intrinsics only.
#include "KernelBatch.h"
#include "KernelBatchPlaced.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

#include "KernelPlaceAvx2.h"

namespace kernel_batch {
namespace {

// Quads whose sums run side by side: enough chains to cover the latency of a
// sum's add and two conversions per tap, few enough for the registers.
constexpr int kQuads = 8;
constexpr int kPass = 4 * kQuads;

struct Pass {
  alignas(32) int32_t first[kPass];  // window start of each output
  alignas(32) int32_t row[kPass];    // phase row
  alignas(32) float weight[kPass];
  alignas(32) float c[kPass][kStride];
};

// The positions of a run (KernelPlaceAvx2.h): x = single(m * step + carry)
// in double, plus the job's shift in single. Its fractions are multiples of
// 2^-21, so the coefficients may be formed with the single-precision
// multiply-add; a job with finer fractions (Job::fine) takes the double form
// (Single = false).
template <bool Single = true>
struct RunAt {
  const Job& job;
  int32_t last;  // m of the run's last output
  static constexpr bool kSingleFma = Single;

  explicit RunAt(const Job& j) : job(j), last(j.firstOutput + j.count - 1) {}

  // Outputs j .. j + 7 of the run, lanes past it repeating its last output.
  void Positions8(int32_t j, int32_t* first, int32_t* row, float* weight) const {
    Avx2Place::PlaceRun(job, job.firstOutput + j, last, first, row, weight);
  }
};

// The positions of placed outputs: index + fraction from the caller. Their
// fractions are arbitrary, so the coefficients are formed in double.
struct PlacedAt {
  const PlacedJob& job;
  int32_t last;  // the job's last output
  static constexpr bool kSingleFma = false;

  explicit PlacedAt(const PlacedJob& j) : job(j), last(j.count - 1) {}

  void Positions8(int32_t j, int32_t* first, int32_t* row, float* weight) const {
    Avx2Place::PlacePlaced(job, j, last, first, row, weight);
  }
};

// Positions and coefficients of the N outputs of a pass from output j on.
template <int N = kPass, class At>
inline void Prepare(const Tables& tables, const At& at, int32_t j, Pass& pass) {
  static_assert(N % 8 == 0 && N <= kPass, "whole octets of a pass");
#pragma GCC unroll 24
  for (int k = 0; k < N; k += 8)
    at.Positions8(j + k, pass.first + k, pass.row + k, pass.weight + k);
#pragma GCC unroll 24
  for (int k = 0; k < N; ++k) {
    if constexpr (At::kSingleFma) {
      const float* diff = tables.difference + pass.row[k] * kStride;
      const float* row = tables.phase + pass.row[k] * kStride;
      const __m256 w = _mm256_broadcast_ss(&pass.weight[k]);
      _mm256_store_ps(pass.c[k], _mm256_fmadd_ps(w, _mm256_loadu_ps(diff), _mm256_loadu_ps(row)));
      _mm256_store_ps(pass.c[k] + 8,
                      _mm256_fmadd_ps(w, _mm256_loadu_ps(diff + 8), _mm256_loadu_ps(row + 8)));
    } else {
      // w * difference is exact in double; the sum is rounded once to double
      // and once to single, as the rules form it.
      const double* diff = tables.differenceWide + pass.row[k] * kStride;
      const double* row = tables.phaseWide + pass.row[k] * kStride;
      const __m256d w = _mm256_set1_pd(static_cast<double>(pass.weight[k]));
      for (int i = 0; i < kStride; i += 4)
        _mm_store_ps(pass.c[k] + i,
                     _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(w, _mm256_load_pd(diff + i)),
                                                   _mm256_load_pd(row + i))));
    }
  }
}

inline __m256d Step(__m256d sum, __m256d term) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(term, sum)));
}

// Terms of taps 4G .. 4G + 3 for the four outputs of quad q, lane k for
// output k. Group 3 has taps 12 and 13 only and reads nothing beyond them.
template <int G>
inline void Terms(const Pass& pass, const float* block, int q, __m256d* tap) {
  if (G < 3) {
    __m256d t[4];
#pragma GCC unroll 24
    for (int k = 0; k < 4; ++k) {
      const int o = 4 * q + k;
      t[k] = _mm256_mul_pd(_mm256_cvtps_pd(_mm_load_ps(pass.c[o] + 4 * G)),
                           _mm256_cvtps_pd(_mm_loadu_ps(block + pass.first[o] + 4 * G)));
    }
    const __m256d a = _mm256_unpacklo_pd(t[0], t[1]), b = _mm256_unpackhi_pd(t[0], t[1]);
    const __m256d c = _mm256_unpacklo_pd(t[2], t[3]), d = _mm256_unpackhi_pd(t[2], t[3]);
    tap[0] = _mm256_permute2f128_pd(a, c, 0x20);
    tap[1] = _mm256_permute2f128_pd(b, d, 0x20);
    tap[2] = _mm256_permute2f128_pd(a, c, 0x31);
    tap[3] = _mm256_permute2f128_pd(b, d, 0x31);
  } else {
    // Taps 10 .. 13 read in place (nothing beyond tap 13), of which 12 and 13
    // are kept.
    __m256d t[4];
#pragma GCC unroll 24
    for (int k = 0; k < 4; ++k) {
      const int o = 4 * q + k;
      t[k] = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(pass.c[o] + 10)),
                           _mm256_cvtps_pd(_mm_loadu_ps(block + pass.first[o] + 10)));
    }
    const __m256d a = _mm256_unpacklo_pd(t[0], t[1]), b = _mm256_unpackhi_pd(t[0], t[1]);
    const __m256d c = _mm256_unpacklo_pd(t[2], t[3]), d = _mm256_unpackhi_pd(t[2], t[3]);
    tap[0] = _mm256_permute2f128_pd(a, c, 0x31);
    tap[1] = _mm256_permute2f128_pd(b, d, 0x31);
  }
}

template <int Q>
struct TermBuffer {
  alignas(32) double v[kTaps][Q][4];  // tap, quad, lane
};

// Unit U of a pass's terms: group U % 4 of quad U / 4.
template <int Q, int U>
inline void Unit(const Pass& pass, const float* block, TermBuffer<Q>& terms) {
  constexpr int q = U / 4, g = U % 4;
  __m256d tap[4];
  Terms<g>(pass, block, q, tap);
  constexpr int n = g < 3 ? 4 : 2;
  for (int i = 0; i < n; ++i) _mm256_store_pd(terms.v[4 * g + i][q], tap[i]);
}

template <int Q, int Lo, int Hi>
inline void Units(const Pass& pass, const float* block, TermBuffer<Q>& terms) {
  if constexpr (Lo < Hi) {
    Unit<Q, Lo>(pass, block, terms);
    Units<Q, Lo + 1, Hi>(pass, block, terms);
  }
}

// Tap I of every quad's sum from the terms in cur; with Next, a share of the
// next pass's terms follows each tap, so that the sums' conversions and the
// terms' loads, products and transposes run side by side. Inlined whole:
// a call between the taps would store and reload every sum.
template <int Q, bool Next, int I>
[[gnu::always_inline]] inline void Rounds(__m256d* sum, const TermBuffer<Q>& cur, const Pass& next,
                                          const float* block, TermBuffer<Q>& nextTerms) {
  if constexpr (I < kTaps) {
    for (int q = 0; q < Q; ++q) sum[q] = Step(sum[q], _mm256_load_pd(cur.v[I][q]));
    if constexpr (Next)
      Units<Q, I * 4 * Q / kTaps, (I + 1) * 4 * Q / kTaps>(next, block, nextTerms);
    Rounds<Q, Next, I + 1>(sum, cur, next, block, nextTerms);
  }
}

// The outputs of the pass whose terms are in cur.
template <int Q, bool Next>
inline void Sums(const TermBuffer<Q>& cur, const Pass& next, const float* block,
                 TermBuffer<Q>& nextTerms, float* out) {
  __m256d sum[Q];
  for (int q = 0; q < Q; ++q) sum[q] = _mm256_setzero_pd();
  Rounds<Q, Next, 0>(sum, cur, next, block, nextTerms);
  for (int q = 0; q < Q; ++q) _mm_storeu_ps(out + 4 * q, _mm256_cvtpd_ps(sum[q]));
}

template <int Q>
inline void AllTerms(const Pass& pass, const float* block, TermBuffer<Q>& terms) {
  Units<Q, 0, 4 * Q>(pass, block, terms);
}

// count outputs from the positions of at, for every channel. A pass's
// positions and coefficients serve all channels; the terms are each
// channel's. Units of work are (pass, channel) in that order, and the terms of
// the next unit are formed while the current unit's sums run.
template <class At>
void Run(const Tables& tables, const ChannelList& channels, int32_t count, const At& at) {
  if (count <= 0) return;
  Pass pass[2];
  TermBuffer<kQuads> terms[2];
  const int32_t full = count / kPass;
  const int32_t units = full * channels.count;
  if (full > 0) {
    Prepare(tables, at, 0, pass[0]);
    AllTerms(pass[0], channels.blocks[0], terms[0]);
  }
  for (int32_t u = 0, p = 0, c = 0; u < units; ++u) {
    const int k = u & 1;
    float* out = channels.outs[c] + p * kPass;
    const int32_t nextP = c + 1 < channels.count ? p : p + 1;
    const int32_t nextC = c + 1 < channels.count ? c + 1 : 0;
    Pass& nextPass = pass[nextP & 1];
    if (u + 1 < units) {
      if (nextC == 0) Prepare(tables, at, nextP * kPass, nextPass);
      Sums<kQuads, true>(terms[k], nextPass, channels.blocks[nextC], terms[k ^ 1], out);
    } else {
      Sums<kQuads, false>(terms[k], nextPass, channels.blocks[0], terms[k ^ 1], out);
    }
    p = nextP;
    c = nextC;
  }
  const int32_t j = full * kPass;
  if (j < count) {
    // The quads that hold the rest, spare lanes repeating the last output;
    // only the job's outputs are stored.
    alignas(32) float out[kPass];
    const int32_t rest = count - j;
    const int32_t quads = rest <= 8 ? 2 : rest <= 16 ? 4 : kQuads;
    if (quads == 2)
      Prepare<8>(tables, at, j, pass[0]);
    else if (quads == 4)
      Prepare<16>(tables, at, j, pass[0]);
    else
      Prepare(tables, at, j, pass[0]);
    for (int32_t c = 0; c < channels.count; ++c) {
      const float* block = channels.blocks[c];
      if (quads == 2) {
        TermBuffer<2> t;
        AllTerms(pass[0], block, t);
        Sums<2, false>(t, pass[0], block, t, out);
      } else if (quads == 4) {
        TermBuffer<4> t;
        AllTerms(pass[0], block, t);
        Sums<4, false>(t, pass[0], block, t, out);
      } else {
        AllTerms(pass[0], block, terms[0]);
        Sums<kQuads, false>(terms[0], pass[0], block, terms[0], out);
      }
      for (int32_t k = 0; j + k < count; ++k) channels.outs[c][j + k] = out[k];
    }
  }
}

}  // namespace

void RunAvx2(const Tables& tables, const Job& job) {
  if (job.count <= 0) return;
  if (job.fine)
    Run(tables, ChannelsOf(job), job.count, RunAt<false>(job));
  else
    Run(tables, ChannelsOf(job), job.count, RunAt<true>(job));
}

void RunPlacedAvx2(const Tables& tables, const PlacedJob& job) {
  if (job.count > 0) Run(tables, ChannelsOf(job), job.count, PlacedAt(job));
}

}  // namespace kernel_batch

#else

namespace kernel_batch {
void RunAvx2(const Tables& tables, const Job& job) {
  RunScalar(tables, job);
}
void RunPlacedAvx2(const Tables& tables, const PlacedJob& job) {
  RunPlacedScalar(tables, job);
}
}  // namespace kernel_batch

#endif
