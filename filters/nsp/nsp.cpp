// Buffers and FIR states. A state owns one plan: its copy of the taps, the term
// tables the kernels read, the chosen kernels, their scratch and a work buffer in which the
// history sits directly in front of the current chunk of input, so no inner loop
// wraps. The history slides forward through the buffer from call to call and is
// moved back to the front only when the next chunk would not fit, so short calls
// do not pay for moving it each time. Long calls run chunk by chunk; nothing is
// allocated per call.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FirKernel.h"
#include "nsp.h"
#include "nspDispatch.h"
#include "nspInternal.h"

// Under AddressSanitizer the alignment slack behind each buffer is poisoned,
// so a write or read past the length asked for is caught like one past a
// plain heap block.
#if defined(__SANITIZE_ADDRESS__)
#define VQ_NSP_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_NSP_POISON 1
#endif
#endif
#if defined(VQ_NSP_POISON)
#include <sanitizer/asan_interface.h>
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace {

constexpr int kMaxTaps = 1 << 20;
constexpr int kChunk = 1024;  // outputs (single rate, down 2) or inputs (up 2) per kernel call
constexpr int kAlign = 64;
constexpr int kWorkPad = 64;   // floats after the last region that vector loads may touch
constexpr int kSlide = 256;    // floats the history may advance before it is moved back
constexpr int kMaxLanes = 16;  // floats in the widest register
// A call's last register may be partly filled; its spare lanes read on past the
// chunk, so a chunk is placed only where its whole registers fit in the region.
static_assert(kChunk % kMaxLanes == 0, "chunk must be a whole number of registers");

enum class FirMode { Single, Down2, Up2 };

}  // namespace

struct NspFirPlan {
  FirMode mode;
  int tapsLen;
  int regionHist;    // samples kept in front of the chunk in each region
  int regionStride;  // floats from the even region to the odd one (down 2)
  int pos;           // where the history starts in each region
  float* taps;       // copy of the caller's taps
  float* coef;
  int* offs;
  float* work;
  FirJob job;  // term tables, read ranges and scratch for the kernels
  FirKernelSet kernels;
};

// ---- allocation -------------------------------------------------------------

namespace {

// Objects in different apartments may allocate at the same time.
std::atomic<int> gLiveAllocations{0};
std::atomic<int> gFailCountdown{-1};

}  // namespace

void* nspAllocBytes(std::size_t bytes) {
  if (gFailCountdown.load(std::memory_order_relaxed) >= 0) {
    // Test hook: counts down to the allocation that is made to fail.
    if (gFailCountdown.fetch_sub(1) == 0) {
      gFailCountdown.store(-1);
      return nullptr;
    }
  }
  if (bytes == 0 || bytes > SIZE_MAX - kAlign - sizeof(void*)) return nullptr;
  void* raw = std::malloc(bytes + kAlign + sizeof(void*));
  if (raw == nullptr) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  const std::uintptr_t aligned = (start + kAlign - 1) & ~static_cast<std::uintptr_t>(kAlign - 1);
  void* p = reinterpret_cast<void*>(aligned);
  std::memcpy(static_cast<char*>(p) - sizeof(void*), &raw, sizeof(void*));
#if defined(VQ_NSP_POISON)
  char* end = static_cast<char*>(p) + bytes;
  ASAN_POISON_MEMORY_REGION(end, static_cast<char*>(raw) + bytes + kAlign + sizeof(void*) - end);
#endif
  ++gLiveAllocations;
  return p;
}

void nspFreeBytes(void* p) {
  if (p == nullptr) return;
  void* raw;
  std::memcpy(&raw, static_cast<char*>(p) - sizeof(void*), sizeof(void*));
#if defined(VQ_NSP_POISON)
  ASAN_UNPOISON_MEMORY_REGION(raw, __sanitizer_get_allocated_size(raw));
#endif
  std::free(raw);
  --gLiveAllocations;
}

int nspLiveAllocations() {
  return gLiveAllocations.load();
}
void nspFailAllocationAfter(int count) {
  gFailCountdown.store(count < 0 ? -1 : count);
}

float* nspsMalloc(int length) {
  if (length < 1 || static_cast<std::size_t>(length) > (SIZE_MAX - 2 * kAlign) / sizeof(float))
    return nullptr;
  return static_cast<float*>(nspAllocBytes(static_cast<std::size_t>(length) * sizeof(float)));
}

void nspFree(void* ptr) {
  nspFreeBytes(ptr);
}

// ---- plans ------------------------------------------------------------------

namespace {

void FreePlan(NspFirPlan* p) {
  if (p == nullptr) return;
  nspFreeBytes(p->taps);
  nspFreeBytes(p->coef);
  nspFreeBytes(p->offs);
  nspFreeBytes(p->work);
  nspFreeBytes(p->job.scratch);
  nspFreeBytes(p);
}

int RoundUpLanes(int v) {
  return (v + kMaxLanes - 1) & ~(kMaxLanes - 1);
}

// Work-buffer offset of the sample tap k meets at output 0 of the chunk.
int TapOffset(const NspFirPlan& p, int k, int phase) {
  const int h = p.regionHist;
  switch (p.mode) {
    case FirMode::Single: return h - k;
    case FirMode::Down2:
      // Output j reads x[2j + 1 - k]: odd samples for even k, even samples for odd k.
      return (k % 2 == 0) ? p.regionStride + h - k / 2 : h - (k - 1) / 2;
    case FirMode::Up2:
    default:
      // Even outputs see the odd taps, odd outputs the even taps.
      return phase == 0 ? h - (k + 1) / 2 : h - k / 2;
  }
}

// Term list of one phase: parity -1 takes every tap, 0 the even ones, 1 the odd ones.
// Symmetric pairs (merged when allowed) come first in ascending tap order, then the
// unpaired taps in ascending order; zero taps are dropped.
void BuildPhase(NspFirPlan& p, int phase, int parity, float* coef, int* offA, int* offB) {
  const float* h = p.taps;
  const int n = p.tapsLen;
  int s = 0;
  while (s < n && h[s] == 0.0f) ++s;
  int e = n - 1;
  while (e >= s && h[e] == 0.0f) --e;
  FirPhase& ph = p.job.phase[phase];
  ph.coef = coef;
  ph.offA = offA;
  ph.offB = offB;
  ph.nPairs = 0;
  ph.nSingles = 0;
  if (s > e) return;
  bool symmetric = true;
  for (int i = 0; s + i < e - i; ++i)
    if (!(h[s + i] == h[e - i])) symmetric = false;
  // Partners share parity only when s + e is even; the two-phase split needs that.
  const bool pairs = symmetric && (p.mode != FirMode::Up2 || (s + e) % 2 == 0);
  const auto takes = [&](int k) { return parity < 0 || (k % 2) == parity; };
  int np = 0;
  int ns = 0;
  if (pairs) {
    int centre = -1;
    for (int k = s; k <= (s + e) / 2; ++k) {
      if (!takes(k) || h[k] == 0.0f) continue;
      const int partner = s + e - k;
      if (k < partner) {
        coef[np] = h[k];
        offA[np] = TapOffset(p, k, phase);
        offB[np] = TapOffset(p, partner, phase);
        ++np;
      } else {
        centre = k;
      }
    }
    if (centre >= 0) {
      coef[np] = h[centre];
      offA[np] = TapOffset(p, centre, phase);
      ns = 1;
    }
  } else {
    for (int k = s; k <= e; ++k) {
      if (!takes(k) || h[k] == 0.0f) continue;
      coef[ns] = h[k];
      offA[ns] = TapOffset(p, k, phase);
      ++ns;
    }
  }
  ph.nPairs = np;
  ph.nSingles = ns;
}

// The offsets the terms read, as one range, or two (even and odd samples) for down 2.
void SetReadRanges(NspFirPlan& p) {
  FirJob& job = p.job;
  job.nSegs = p.mode == FirMode::Down2 ? 2 : 1;
  bool seen[2] = {false, false};
  for (int s = 0; s < 2; ++s) job.segLo[s] = job.segHi[s] = s * p.regionStride;
  const auto note = [&](int o) {
    const int s = (job.nSegs > 1 && o >= p.regionStride) ? 1 : 0;
    if (!seen[s] || o < job.segLo[s]) job.segLo[s] = o;
    if (!seen[s] || o > job.segHi[s]) job.segHi[s] = o;
    seen[s] = true;
  };
  for (const FirPhase& ph : job.phase) {
    for (int t = 0; t < ph.nPairs + ph.nSingles; ++t) note(ph.offA[t]);
    for (int t = 0; t < ph.nPairs; ++t) note(ph.offB[t]);
  }
}

int HistoryLen(FirMode mode, int n) {
  switch (mode) {
    case FirMode::Single: return n - 1;
    case FirMode::Down2: return n;
    case FirMode::Up2:
    default: return (n + 1) / 2;
  }
}

int InitState(const float* taps, int tapsLen, const float* dlyVals, FirMode mode, int up,
              int upPhase, int down, int downPhase, NSPFirState* st) {
  if (st == nullptr) return NSP_StsBadArg;
  *st = NSPFirState{};
  if (taps == nullptr || tapsLen < 1 || tapsLen > kMaxTaps) return NSP_StsBadArg;

  void* mem = nspAllocBytes(sizeof(NspFirPlan));
  if (mem == nullptr) return NSP_StsNoMem;
  NspFirPlan* p = new (mem) NspFirPlan{};
  p->mode = mode;
  p->tapsLen = tapsLen;
  switch (mode) {
    case FirMode::Single: p->regionHist = tapsLen - 1; break;
    case FirMode::Down2:
    case FirMode::Up2: p->regionHist = (tapsLen + 1) / 2; break;
  }
  // History, the distance it may slide, and one chunk in whole registers.
  p->regionStride = RoundUpLanes(p->regionHist + kSlide + kChunk);
  const int workLen = (mode == FirMode::Down2 ? 2 : 1) * p->regionStride + kWorkPad;
  const std::size_t tn = static_cast<std::size_t>(tapsLen);
  p->taps = static_cast<float*>(nspAllocBytes(tn * sizeof(float)));
  p->coef = static_cast<float*>(nspAllocBytes(2 * tn * sizeof(float)));
  p->offs = static_cast<int*>(nspAllocBytes(4 * tn * sizeof(int)));
  p->work = static_cast<float*>(nspAllocBytes(static_cast<std::size_t>(workLen) * sizeof(float)));
  if (p->taps == nullptr || p->coef == nullptr || p->offs == nullptr || p->work == nullptr) {
    FreePlan(p);
    return NSP_StsNoMem;
  }
  std::memcpy(p->taps, taps, tn * sizeof(float));
  std::memset(p->work, 0, static_cast<std::size_t>(workLen) * sizeof(float));
  if (mode == FirMode::Up2) {
    BuildPhase(*p, 0, 1, p->coef, p->offs, p->offs + tn);
    BuildPhase(*p, 1, 0, p->coef + tn, p->offs + 2 * tn, p->offs + 3 * tn);
  } else {
    BuildPhase(*p, 0, -1, p->coef, p->offs, p->offs + tn);
  }
  SetReadRanges(*p);
  p->kernels = nspSelectKernels(p->job);
  if (p->kernels.needsScratch) {
    p->job.scratch = static_cast<float*>(
        nspAllocBytes(static_cast<std::size_t>(nspScratchFloats(p->job, kChunk)) * sizeof(float)));
    if (p->job.scratch == nullptr) {
      FreePlan(p);
      return NSP_StsNoMem;
    }
  }

  st->tapsLen = tapsLen;
  st->upFactor = up;
  st->upPhase = upPhase;
  st->downFactor = down;
  st->downPhase = downPhase;
  st->historyLen = HistoryLen(mode, tapsLen);
  st->plan = p;
  if (dlyVals != nullptr) nspsFirSetDlyl(dlyVals, st);
  return NSP_StsOk;
}

}  // namespace

int nspsFirInit(const float* taps, int tapsLen, const float* dlyVals, NSPFirState* statePtr) {
  return InitState(taps, tapsLen, dlyVals, FirMode::Single, 1, 0, 1, 0, statePtr);
}

int nspsFirInitMr(const float* taps, int tapsLen, const float* dlyVals, int upFactor, int upPhase,
                  int downFactor, int downPhase, NSPFirState* statePtr) {
  FirMode mode;
  if (upFactor == 1 && upPhase == 0 && downFactor == 2 && downPhase == 1) {
    mode = FirMode::Down2;
  } else if (upFactor == 2 && upPhase == 1 && downFactor == 1 && downPhase == 0) {
    mode = FirMode::Up2;
  } else {
    if (statePtr != nullptr) *statePtr = NSPFirState{};
    return NSP_StsBadArg;
  }
  return InitState(taps, tapsLen, dlyVals, mode, upFactor, upPhase, downFactor, downPhase,
                   statePtr);
}

void nspsFirSetDlyl(const float* dlyl, NSPFirState* statePtr) {
  if (dlyl == nullptr || statePtr == nullptr || statePtr->plan == nullptr) return;
  NspFirPlan& p = *statePtr->plan;
  const int n = p.tapsLen;
  const int h = p.regionHist;
  float* w = p.work;
  p.pos = 0;
  switch (p.mode) {
    case FirMode::Single:
    case FirMode::Up2: std::memcpy(w, dlyl, static_cast<std::size_t>(h) * sizeof(float)); break;
    case FirMode::Down2: {
      // dlyl[j] is x[j - n]; x[-2i] is even sample -i, x[-2i + 1] odd sample -i,
      // stored at h - i. With h = (n + 1) / 2 that is a plain split of dlyl for
      // even n; for odd n the oldest even slot has no sample and the halves swap.
      float* even = w;
      float* odd = w + p.regionStride;
      if (n % 2 == 0) {
        p.kernels.split(dlyl, even, odd, h);
      } else {
        even[0] = 0.0f;
        p.kernels.split(dlyl, odd, even + 1, h - 1);
        odd[h - 1] = dlyl[n - 1];
      }
      break;
    }
  }
}

namespace {

void MoveHistoryToFront(NspFirPlan& p) {
  const std::size_t bytes = static_cast<std::size_t>(p.regionHist) * sizeof(float);
  std::memmove(p.work, p.work + p.pos, bytes);
  if (p.mode == FirMode::Down2)
    std::memmove(p.work + p.regionStride, p.work + p.regionStride + p.pos, bytes);
  p.pos = 0;
}

}  // namespace

namespace {

// The input of one call: up to two runs of samples taken in order.
struct InputRuns {
  const float* ptr[2];
  int len[2];
  int k;  // run being read

  // Drops exhausted runs so that ptr[k] has a sample, if any remain.
  void Skip() {
    while (k < 2 && len[k] == 0) ++k;
  }
  void Advance(int count) {
    ptr[k] += count;
    len[k] -= count;
  }
};

// The next count samples into dst.
void TakeCopy(const NspFirPlan& p, InputRuns& in, float* dst, int count) {
  while (count > 0) {
    in.Skip();
    const int take = in.len[in.k] < count ? in.len[in.k] : count;
    p.kernels.copy(in.ptr[in.k], dst, take);
    in.Advance(take);
    dst += take;
    count -= take;
  }
}

// The next 2 * pairs samples into their even and odd halves.
void TakeSplit(const NspFirPlan& p, InputRuns& in, float* even, float* odd, int pairs) {
  while (pairs > 0) {
    in.Skip();
    int take = in.len[in.k] / 2;
    if (take > pairs) take = pairs;
    if (take > 0) {
      p.kernels.split(in.ptr[in.k], even, odd, take);
      in.Advance(2 * take);
      even += take;
      odd += take;
      pairs -= take;
      continue;
    }
    // One sample left in this run: its pair ends in the next one.
    *even++ = *in.ptr[in.k];
    in.Advance(1);
    in.Skip();
    *odd++ = *in.ptr[in.k];
    in.Advance(1);
    --pairs;
  }
}

void RunFilter(NspFirPlan& p, InputRuns& in, float* outSamps, int numIters) {
  const int h = p.regionHist;
  int left = numIters;
  while (left > 0) {
    const int c = left < kChunk ? left : kChunk;
    if (p.pos + h + RoundUpLanes(c) > p.regionStride) MoveHistoryToFront(p);
    float* w = p.work + p.pos;  // the term offsets count from here
    switch (p.mode) {
      case FirMode::Single:
        TakeCopy(p, in, w + h, c);
        p.kernels.dot(&p.job, w, outSamps, c);
        outSamps += c;
        break;
      case FirMode::Down2:
        TakeSplit(p, in, w + h, w + p.regionStride + h, c);
        p.kernels.dot(&p.job, w, outSamps, c);
        outSamps += c;
        break;
      case FirMode::Up2:
        TakeCopy(p, in, w + h, c);
        p.kernels.interp(&p.job, w, outSamps, c);
        outSamps += 2 * c;
        break;
    }
    p.pos += c;
    left -= c;
  }
}

}  // namespace

void nspsbFir(NSPFirState* statePtr, const float* inSamps, float* outSamps, int numIters) {
  if (statePtr == nullptr || statePtr->plan == nullptr || numIters <= 0) return;
  if (inSamps == nullptr || outSamps == nullptr) return;
  NspFirPlan& p = *statePtr->plan;
  const int inPer = p.mode == FirMode::Down2 ? 2 : 1;
  if (numIters > INT32_MAX / inPer) return;
  InputRuns in{{inSamps, nullptr}, {numIters * inPer, 0}, 0};
  RunFilter(p, in, outSamps, numIters);
}

void nspsbFirJoined(NSPFirState* statePtr, const float* inA, int lenA, const float* inB, int lenB,
                    float* outSamps) {
  if (statePtr == nullptr || statePtr->plan == nullptr || outSamps == nullptr) return;
  if (lenA < 0 || lenB < 0 || lenA > INT32_MAX - lenB) return;
  if ((lenA > 0 && inA == nullptr) || (lenB > 0 && inB == nullptr)) return;
  NspFirPlan& p = *statePtr->plan;
  const int inPer = p.mode == FirMode::Down2 ? 2 : 1;
  const int total = lenA + lenB;
  if (total == 0 || total % inPer != 0) return;
  InputRuns in{{inA, inB}, {lenA, lenB}, 0};
  RunFilter(p, in, outSamps, total / inPer);
}

void nspFirFree(NSPFirState* statePtr) {
  if (statePtr == nullptr) return;
  FreePlan(statePtr->plan);
  *statePtr = NSPFirState{};
}
