// The vector batch kernel, written once over a lane policy V and instantiated
// in each path's own file with that path's instruction-set options (so every
// name here has internal linkage).
//
// A pass of Q groups of V::kLanes outputs: the positions of all its outputs
// (rows, weights, window starts) and their coefficients are formed first, then
// the sums of every group run tap by tap in registers, lanes = outputs, each
// term added in double and the sum rounded to single after every term. Only
// the positions and coefficients of a pass are staged in memory, a whole pass
// ahead of the sums that read them; the sums and the products never leave the
// registers, so no store-to-load forwarding sits in a sum's chain.
//
// A job over several channels (Job::channels) runs each pass's sums once per
// channel on the same positions and coefficients: only the window is each
// channel's (the transposed source reads it from that channel's block, the
// picked one widens that channel's stretch again; its picks depend on the
// positions alone). The next pass is prepared during the last channel's sums.
//
// Two ways to bring a tap's terms into the lanes (the term source S):
//  - Transposed (SSE2, AVX2): each output's coefficients are formed across its
//    taps, and each output's products c * window across kLanes taps; a
//    kLanes x kLanes transpose in registers turns them so that each lane
//    carries one output. The widenings read memory, which on the CPUs measured
//    keeps them off the pipe the sums' conversions use.
//  - Picked (AVX-512 and its portable model): lanes = outputs from the start.
//    Each tap's two table entries are picked per lane from the column tables,
//    the window samples per lane from the pass's stretch of the block widened
//    to double (or gathered from the block where the windows lie too far
//    apart), and the term joins the sum in one double multiply-add (exact
//    product, one rounding).
//
// V supplies the lane types and a few operations (see the policies in
// KernelBatchAvx2.cpp, KernelBatchAvx512.cpp, KernelBatchSse2.cpp,
// KernelBatchWide.cpp):
//   kLanes; D (kLanes doubles); Zero, Add, Mul, Fma (picked only), Round (to
//   single and back), WidenLoad (kLanes singles from memory), StoreNarrow;
//   Transpose (transposed only); Pick, Gather, Coefficients16, Widen (picked
//   only); kPlace and PlaceRun/PlacePlaced (positions of kPlace outputs).
#pragma once

#include <cstdint>

#include "KernelBatch.h"
#include "KernelBatchPlaced.h"

namespace kernel_batch {
namespace {

// The positions and coefficients of one pass of N outputs: window start, phase
// row and weight of each output. Lanes past a job's end repeat its last output.
template <int N>
struct Positions {
  alignas(64) int32_t first[N];
  alignas(64) int32_t row[N];
  alignas(64) float weight[N];
};

// Where positions come from: x = single(m * step + carry) + shift for a run,
// index + fraction for placed outputs. kFine: the fractions may be finer than
// 2^-21, so the coefficients take the double form.
template <class V>
struct RunAt {
  const Job& job;
  int32_t last;
  bool fine;
  explicit RunAt(const Job& j) : job(j), last(j.firstOutput + j.count - 1), fine(j.fine) {}
  void Place(int32_t j, int32_t* first, int32_t* row, float* weight) const {
    V::PlaceRun(job, job.firstOutput + j, last, first, row, weight);
  }
};

template <class V>
struct PlacedAt {
  const PlacedJob& job;
  int32_t last;
  bool fine = true;
  explicit PlacedAt(const PlacedJob& j) : job(j), last(j.count - 1) {}
  void Place(int32_t j, int32_t* first, int32_t* row, float* weight) const {
    V::PlacePlaced(job, j, last, first, row, weight);
  }
};

// ---- transposed ---------------------------------------------------------------

template <class V, int Q, int H = Q / 2>
struct Transposed {
  static constexpr int kSkew = H;
  using D = typename V::D;
  static constexpr int L = V::kLanes;
  static constexpr int kGroups = Q;
  static constexpr int kTapGroups = kTaps / 2;
  static constexpr int kGranule = V::kPlace;  // outputs whose positions are formed together

  template <int N>
  struct Pass {
    Positions<N> at;
    alignas(64) float c[N][kStride];
    const float* block;
  };

  // Coefficients of every output across its 16 padded taps: the single
  // multiply-add where the fractions allow it, the double form otherwise.
  // Part P of Parts: the coefficients of a share of the outputs across their
  // 16 padded taps, the single multiply-add where the fractions allow it, the
  // double form otherwise.
  template <int P, int Parts, int N>
  [[gnu::always_inline]] static inline void Coefficients(const Tables& tables, bool fine,
                                                         Pass<N>& pass) {
    constexpr int from = P * N / Parts, to = (P + 1) * N / Parts;
    if (V::kSingleFma && !fine) {
#pragma GCC unroll 8
      for (int k = from; k < to; ++k) {
        const int32_t r = pass.at.row[k] * kStride;
        V::RowFma(pass.at.weight[k], tables.difference + r, tables.phase + r, pass.c[k]);
      }
    } else {
#pragma GCC unroll 8
      for (int k = from; k < to; ++k) {
        const int32_t r = pass.at.row[k] * kStride;
        V::RowDouble(pass.at.weight[k], tables.differenceWide + r, tables.phaseWide + r, pass.c[k]);
      }
    }
  }

  // Taps 2G and 2G + 1 of group q: the products of the group's outputs,
  // V::kRead taps each from start, turned by V::TwoTaps (which takes the half
  // of them that holds the two taps) so that t[0] holds tap 2G and t[1] tap
  // 2G + 1 of each lane's output. Nothing past tap 13 is read.
  using Term = D;
  static constexpr int kTerms = 2;
  static constexpr int R = V::kRead;
  template <int G>
  static constexpr int kStart = (2 * G / R) * R + R <= kTaps ? (2 * G / R) * R : kTaps - R;

  template <int G, int N>
  [[gnu::always_inline]] static inline void Terms(const Pass<N>& pass, int q, Term* t) {
    const float* c[L];
    const float* w[L];
#pragma GCC unroll 8
    for (int k = 0; k < L; ++k) {
      const int o = q * L + k;
      c[k] = pass.c[o] + kStart<G>;
      w[k] = pass.block + pass.at.first[o] + kStart<G>;
    }
    V::template TwoTaps<(2 * G - kStart<G>) / 2>(c, w, t[0], t[1]);
  }
  [[gnu::always_inline]] static inline D Step(D sum, Term t) {
    return V::Round(V::Add(t, sum));
  }

  template <int N>
  static void Window(const float* block, Pass<N>& pass) {
    pass.block = block;
  }
  // Another channel's block at the same positions.
  template <int N>
  static void Rewindow(const float* block, Pass<N>& pass) {
    pass.block = block;
  }
};

// ---- picked -------------------------------------------------------------------

template <class V, int Q>
struct Picked {
  static constexpr int kSkew = 0;
  using D = typename V::D;
  using Index = typename V::Index;
  static constexpr int L = V::kLanes;
  static constexpr int kGroups = Q;
  static constexpr int kTapGroups = kTaps;
  static constexpr int kGranule = 2 * L;  // coefficients are formed 2L lanes at a time
  // Samples of a pass widened at most; a pass whose windows span more gathers.
  static constexpr int kWide = 256;
  static_assert(L == 8, "the picks use two quarters of four lanes");

  template <int N>
  struct Pass {
    Positions<N> at;
    alignas(64) float c[kTaps][N];  // tap-major: lanes = outputs
    alignas(64) double wide[kWide + 32];
    const double* a[Q];  // lanes 0-3 of group q pick from the 8 doubles at a[q] ...
    const double* b[Q];  // ... lanes 4-7 from the 8 at b[q]
    Index pick[Q];
    const float* block;
    int32_t lo, span;  // the widened stretch: span samples from block + lo
    bool gather;
  };

  // Part P of kTaps: the coefficients of tap P for every lane.
  template <int P, int Parts, int N>
  [[gnu::always_inline]] static inline void Coefficients(const Tables& tables, bool fine,
                                                         Pass<N>& pass) {
    static_assert(N % (2 * L) == 0 && Parts == kTaps, "whole 2L-lane sets, a tap a part");
    for (int h = 0; h < N; h += 2 * L)
      V::Coefficients16(tables.differenceColumns + P * kColumn, tables.phaseColumns + P * kColumn,
                        pass.at.row + h, pass.at.weight + h, fine, pass.c[P] + h);
  }

  // The pass's stretch of the block widened, and each quarter's pick; a
  // quarter whose windows start more than 7 samples apart, or a pass whose
  // windows span more than the widened stretch, gathers instead.
  template <int N>
  static void Window(const float* block, Pass<N>& pass) {
    pass.block = block;
    int32_t lo = pass.at.first[0], hi = pass.at.first[0];
    bool near = true;
    for (int k = 0; k < N; ++k) {
      const int32_t f = pass.at.first[k];
      lo = f < lo ? f : lo;
      hi = f > hi ? f : hi;
      if (f - pass.at.first[k & ~3] > 7 || f < pass.at.first[k & ~3]) near = false;
    }
    pass.gather = !near || hi - lo + kTaps > kWide;
    if (pass.gather) return;
    pass.lo = lo;
    pass.span = hi - lo + kTaps;
    V::Widen(block + lo, pass.span, pass.wide);
    // The pass's own groups only: a shorter pass (N < Q * L) has no
    // positions past N.
    for (int q = 0; q < N / L; ++q) {
      const int32_t* f = pass.at.first + q * L;
      pass.a[q] = pass.wide + (f[0] - lo);
      pass.b[q] = pass.wide + (f[4] - lo);
      alignas(64) int32_t pick[L];
      for (int k = 0; k < L; ++k) pick[k] = k < 4 ? f[k] - f[0] : 8 + f[k] - f[4];
      pass.pick[q] = V::LoadIndex(pick);
    }
  }
  // Another channel's block at the same positions: the picks depend on the
  // positions alone, so only the stretch is widened again.
  template <int N>
  static void Rewindow(const float* block, Pass<N>& pass) {
    pass.block = block;
    if (!pass.gather) V::Widen(block + pass.lo, pass.span, pass.wide);
  }

  struct Term {
    D c, w;
  };
  static constexpr int kTerms = 1;

  template <int G, int N>
  [[gnu::always_inline]] static inline void Terms(const Pass<N>& pass, int q, Term* t) {
    t->c = V::WidenLoad(pass.c[G] + q * L);
    t->w = pass.gather ? V::Gather(pass.block + G, pass.at.first + q * L)
                       : V::Pick(pass.a[q] + G, pass.b[q] + G, pass.pick[q]);
  }
  // The product of two singles is exact in double, so the fused form rounds
  // once, like the product followed by the sum.
  [[gnu::always_inline]] static inline D Step(D sum, Term t) {
    return V::Round(V::Fma(t.c, t.w, sum));
  }
};

// ---- the passes -----------------------------------------------------------------

// Part P of preparing a pass (parts 0 .. S::kTapGroups - 1): the positions
// first, then a share of the coefficients, the window picks last. The parts
// of the next pass run between the tap groups of the current pass's sums, so
// that the two overlap.
template <class V, class S, int N, int P, class At>
[[gnu::always_inline]] inline void PreparePart(const Tables& tables, const float* block,
                                               const At& at, int32_t j,
                                               typename S::template Pass<N>& pass) {
  static_assert(N % V::kPlace == 0, "whole position sets");
  if constexpr (P == 0) {
#pragma GCC unroll 8
    for (int k = 0; k < N; k += V::kPlace)
      at.Place(j + k, pass.at.first + k, pass.at.row + k, pass.at.weight + k);
    // The rows and weights are read back from memory: taking them out of the
    // position registers instead costs shuffles on the conversions' pipe.
    asm volatile("" ::: "memory");
  }
  S::template Coefficients<P, S::kTapGroups>(tables, at.fine, pass);
  if constexpr (P + 1 == S::kTapGroups) S::Window(block, pass);
}

template <class V, class S, int N, int P = 0, class At>
inline void Prepare(const Tables& tables, const float* block, const At& at, int32_t j,
                    typename S::template Pass<N>& pass) {
  if constexpr (P < S::kTapGroups) {
    PreparePart<V, S, N, P>(tables, block, at, j, pass);
    Prepare<V, S, N, P + 1>(tables, block, at, j, pass);
  }
}

// Prepares a pass part by part between the tap groups of another's sums.
template <class V, class S, int N, class At>
struct NextPass {
  const Tables& tables;
  const float* block;
  const At& at;
  int32_t j;
  typename S::template Pass<N>& pass;
  template <int P>
  [[gnu::always_inline]] void Part() const {
    PreparePart<V, S, N, P>(tables, block, at, j, pass);
  }
};
struct NoNextPass {
  template <int P>
  void Part() const {}
};

// Tap group G of every group's sum. With one term per group the groups
// step side by side. With two (taps 2G and 2G + 1) the second tap of group q
// steps Q / 2 groups later, after the first tap of group q + Q / 2: enough
// other steps between a sum's two to cover its latency, while only Q / 2
// second terms wait in registers. Inlined whole: a call between the groups
// would store and reload every sum.
template <class V, class S, int N, int G, class Next>
[[gnu::always_inline]] inline void Rounds(const typename S::template Pass<N>& pass,
                                          typename V::D* sum, typename S::Term* waiting,
                                          const Next& next) {
  constexpr int Q = N / V::kLanes;
  if constexpr (G < S::kTapGroups) {
#pragma GCC unroll 8
    for (int q = 0; q < Q; ++q) {
      typename S::Term t[S::kTerms];
      S::template Terms<G>(pass, q, t);
      sum[q] = S::Step(sum[q], t[0]);
      if constexpr (S::kTerms == 2) {
        constexpr int H = S::kSkew < Q ? S::kSkew : Q / 2;
        waiting[q] = t[1];
        if (q >= H)
          sum[q - H] = S::Step(sum[q - H], waiting[q - H]);
        else if (G > 0)
          sum[q + Q - H] = S::Step(sum[q + Q - H], waiting[q + Q - H]);
      }
    }
    next.template Part<G>();
    Rounds<V, S, N, G + 1>(pass, sum, waiting, next);
  } else if constexpr (S::kTerms == 2) {
    constexpr int H = S::kSkew < Q ? S::kSkew : Q / 2;
#pragma GCC unroll 8
    for (int q = Q - H; q < Q; ++q) sum[q] = S::Step(sum[q], waiting[q]);
  }
}

// The outputs of a prepared pass, preparing next meanwhile.
template <class V, class S, int N, class Next = NoNextPass>
inline void Sums(const typename S::template Pass<N>& pass, float* out, const Next& next = Next()) {
  constexpr int Q = N / V::kLanes;
  typename V::D sum[Q];
  typename S::Term waiting[Q];
  for (int q = 0; q < Q; ++q) sum[q] = V::Zero();
  Rounds<V, S, N, 0>(pass, sum, waiting, next);
  for (int q = 0; q < Q; ++q) V::StoreNarrow(out + q * V::kLanes, sum[q]);
}

// The last outputs of a job, in the fewest granules that hold them.
template <class V, class S, int N, class At>
inline void Rest(const Tables& tables, const ChannelList& channels, const At& at, int32_t j,
                 int32_t rest) {
  if constexpr (N > S::kGranule) {
    if (rest <= N - S::kGranule) return Rest<V, S, N - S::kGranule>(tables, channels, at, j, rest);
  }
  typename S::template Pass<N> pass;
  alignas(64) float out[N];
  Prepare<V, S, N>(tables, channels.blocks[0], at, j, pass);
  for (int32_t c = 0; c < channels.count; ++c) {
    if (c > 0) S::Rewindow(channels.blocks[c], pass);
    Sums<V, S, N>(pass, out);
    for (int32_t k = 0; k < rest; ++k) channels.outs[c][j + k] = out[k];
  }
}

// count outputs from the positions of at, for every channel; pass p + 1 is
// prepared while the sums of pass p's last channel run. A pass's positions
// and coefficients serve every channel; only the window is each channel's.
template <class V, class S, class At>
void Run(const Tables& tables, const ChannelList& channels, int32_t count, const At& at) {
  constexpr int N = S::kGroups * V::kLanes;
  static_assert(N % S::kGranule == 0, "whole granules per pass");
  if (count <= 0) return;
  const int32_t full = count / N;
  const int32_t last = channels.count - 1;
  const float* first = channels.blocks[0];
  typename S::template Pass<N> pass[2];
  if (full > 0) Prepare<V, S, N>(tables, first, at, 0, pass[0]);
  for (int32_t p = 0; p < full; ++p) {
    const int k = p & 1;
    for (int32_t c = 0; c < last; ++c) {
      if (c > 0) S::Rewindow(channels.blocks[c], pass[k]);
      Sums<V, S, N>(pass[k], channels.outs[c] + p * N);
    }
    if (last > 0) S::Rewindow(channels.blocks[last], pass[k]);
    float* out = channels.outs[last] + p * N;
    if (p + 1 < full)
      Sums<V, S, N>(pass[k], out,
                    NextPass<V, S, N, At>{tables, first, at, (p + 1) * N, pass[k ^ 1]});
    else
      Sums<V, S, N>(pass[k], out);
  }
  const int32_t j = full * N;
  if (j < count) Rest<V, S, N>(tables, channels, at, j, count - j);
}

template <class V, class S>
void RunJob(const Tables& tables, const Job& job) {
  if (job.count > 0) Run<V, S>(tables, ChannelsOf(job), job.count, RunAt<V>(job));
}

template <class V, class S>
void RunPlacedJob(const Tables& tables, const PlacedJob& job) {
  if (job.count > 0) Run<V, S>(tables, ChannelsOf(job), job.count, PlacedAt<V>(job));
}

}  // namespace
}  // namespace kernel_batch
