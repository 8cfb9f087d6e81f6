// The FIR library's calls with any lengths and arguments: buffers, the
// design and window calls, single-rate and two-times states with any tap
// count, delay-line loads and filter calls of any iteration count (split and
// joined). Every instruction-set path this machine has must give the bits of
// the scalar path; nothing is read or written outside the buffers given.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "nsp.h"
#include "nspDispatch.h"

namespace {

using fuzz::Bits;
using fuzz::GuardedBuffer;
using fuzz::SampleRecipe;

// Bounds the work per input. Both limits cap from above only, so zero and negative values still
// reach the library.
constexpr int kMaxTaps = 600;
constexpr int kMaxIters = 5000;

// A quarter of the draws are any int and a quarter lie in -2 to 3, around the usual boundaries.
// The result can therefore fall outside lo to hi, and callers must cap what they allocate from it.
int PickInt(FuzzedDataProvider& fdp, int lo, int hi) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return fdp.ConsumeIntegral<int>();
    case 1: return fdp.ConsumeIntegralInRange<int>(-2, 3);
    default: return fdp.ConsumeIntegralInRange<int>(lo, hi);
  }
}

// Like PickInt, may return values outside the range: raw bit patterns and listed extremes bring in
// NaN, infinities and denormals.
double PickDouble(FuzzedDataProvider& fdp, double lo, double hi) {
  switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
      const uint64_t b = fdp.ConsumeIntegral<uint64_t>();
      double d;
      std::memcpy(&d, &b, 8);
      return d;
    }
    case 1: return static_cast<double>(fuzz::Extreme(fdp.ConsumeIntegral<uint8_t>()));
    default: return fdp.ConsumeFloatingPointInRange<double>(lo, hi);
  }
}

void Buffers(FuzzedDataProvider& fdp) {
  const int length =
      fdp.ConsumeBool() ? fdp.ConsumeIntegral<int>() : fdp.ConsumeIntegralInRange<int>(-2, 5000);
  if (length > (1 << 22)) return;
  float* p = nspsMalloc(length);
  // Zero and negative lengths must give null, so there is nothing to free on this path.
  if (length < 1) {
    FUZZ_CHECK(p == nullptr, "nspsMalloc(%d) gave a buffer", length);
    return;
  }
  FUZZ_CHECK(p != nullptr, "nspsMalloc(%d) failed", length);
  FUZZ_CHECK(reinterpret_cast<uintptr_t>(p) % 64 == 0, "nspsMalloc(%d) not aligned", length);
  // Touches both ends of the buffer to show that the full length is usable; for length 1 both
  // writes hit the same sample.
  p[0] = 1.0f;
  p[length - 1] = 2.0f;
  nspFree(p);
}

void Design(FuzzedDataProvider& fdp) {
  const int len = PickInt(fdp, 1, 255);
  const double freq = PickDouble(fdp, 0.0, 0.5);
  const int winType = fdp.ConsumeBool() ? 0 : fdp.ConsumeIntegral<int>();
  const int doNormal = fdp.ConsumeBool() ? 1 : fdp.ConsumeIntegral<int>();
  const double alpha = PickDouble(fdp, 0.0, 20.0);
  if (len > kMaxTaps) return;
  // A length below 1 counts as no taps, which makes taps[0] the sentinel, so such a call may not
  // write anything.
  const size_t n = len > 0 ? static_cast<size_t>(len) : 0;
  std::unique_ptr<double[]> taps(new double[n + 1]);
  for (size_t i = 0; i <= n; ++i) taps[i] = -7.0;
  // Each call is made twice. For a length below 1 the first pair gets a null pointer and the
  // second a real one, so the length has to be refused in both cases.
  nspdFirLowpass(freq, len > 0 ? taps.get() : nullptr, len, winType, doNormal);
  nspdWinKaiser(len > 0 ? taps.get() : nullptr, len, alpha);
  nspdFirLowpass(freq, taps.get(), len, winType, doNormal);
  nspdWinKaiser(taps.get(), len, alpha);
  // The extra element holds a marker value that both calls must leave in place.
  FUZZ_CHECK(taps[n] == -7.0, "design wrote past %d taps", len);
  // A plain lowpass design is symmetric.
  if (len > 0 && freq > 0.0 && freq < 0.5 && winType == 0 && std::isfinite(alpha) && alpha >= 0.0 &&
      alpha < 50.0)
    for (size_t i = 0; i < n; ++i)
      FUZZ_CHECK(Bits(static_cast<float>(taps[i])) == Bits(static_cast<float>(taps[n - 1 - i])) ||
                     (std::isnan(taps[i]) && std::isnan(taps[n - 1 - i])),
                 "taps %zu and %zu of %d differ", i, n - 1 - i, len);
}

// One filter call of a script, replayed on every path.
struct Call {
  int what;  // 0 filter, 1 joined, 2 delay line
  // A plain filter call uses iters, a joined one uses lenA and lenB, and a delay-line load uses
  // none of them.
  int iters, lenA, lenB;
  SampleRecipe recipe;
};

// Everything random is drawn into the script beforehand, and Run draws nothing more. Replays on
// different paths therefore see the same taps, delay line and calls, and any difference in output
// comes from the kernels.
struct Script {
  int mode;  // 0 single rate, 1 down 2, 2 up 2, 3 any factors
  int up, upPhase, down, downPhase;
  int tapsLen;
  SampleRecipe taps;
  bool initialDelay;
  SampleRecipe delay;
  std::vector<Call> calls;
};

// Runs the script on one path; appends every output written.
bool Run(const Script& s, NspPath path, std::vector<float>* pOut) {
  // The forced path matters only while the state is initialised, so it is cleared right after the
  // init, before any early return.
  nspForcePath(path);
  std::vector<float> taps(static_cast<size_t>(std::max(s.tapsLen, 0)) + 1);
  s.taps.Fill(taps.data(), static_cast<int64_t>(taps.size()));
  // Zeroed so that plan is null from the start; the checks after a failed init and the release
  // rely on that.
  NSPFirState state{};
  // Widened because tapsLen may be INT_MIN, where len - 1 would overflow an int. For 25 taps the
  // history is 24 samples at a single rate, 25 when halving the rate and 13 when doubling it.
  const int64_t len = s.tapsLen;
  // The delay line the state will take: exactly that many samples.
  const bool down = s.mode == 1 ||
                    (s.mode == 3 && s.up == 1 && s.upPhase == 0 && s.down == 2 && s.downPhase == 1);
  const int hist = static_cast<int>(std::clamp<int64_t>(s.mode == 0 ? len - 1
                                                        : down      ? len
                                                                    : (len + 1) / 2,
                                                        0, 1 << 20));
  std::vector<float> delay(static_cast<size_t>(std::max(hist, 0)) + 1);
  s.delay.Fill(delay.data(), static_cast<int64_t>(delay.size()));
  const float* tapsPtr = s.tapsLen > 0 ? taps.data() : nullptr;
  const float* delayPtr = s.initialDelay ? delay.data() : nullptr;
  int status;
  if (s.mode == 0)
    status = nspsFirInit(tapsPtr, s.tapsLen, delayPtr, &state);
  else if (s.mode == 1)
    status = nspsFirInitMr(tapsPtr, s.tapsLen, delayPtr, 1, 0, 2, 1, &state);
  else if (s.mode == 2)
    status = nspsFirInitMr(tapsPtr, s.tapsLen, delayPtr, 2, 1, 1, 0, &state);
  else
    status =
        nspsFirInitMr(tapsPtr, s.tapsLen, delayPtr, s.up, s.upPhase, s.down, s.downPhase, &state);
  nspClearForcedPath();
  // Modes 0 to 2 use fixed, supported factors, so with at least one tap the init may fail only for
  // lack of memory. Mode 3 passes arbitrary factors and may be refused.
  const bool valid = s.tapsLen >= 1 && s.mode <= 2;
  if (status != NSP_StsOk) {
    FUZZ_CHECK(!valid || status == NSP_StsNoMem, "init of %d taps (mode %d) = %d", s.tapsLen,
               s.mode, status);
    FUZZ_CHECK(state.plan == nullptr, "failed init left a plan");
    // Releasing a state whose init failed must be harmless, because an owner frees it without
    // knowing the status.
    nspFirFree(&state);
    return false;
  }
  FUZZ_CHECK(state.historyLen == (s.mode == 3 ? state.historyLen : hist), "history %d, expected %d",
             state.historyLen, hist);
  // One iteration reads two samples when halving the rate and writes two when doubling it;
  // otherwise it reads and writes one.
  const int inPer = state.downFactor == 2 ? 2 : 1;
  const int outPer = state.upFactor == 2 ? 2 : 1;
  for (const Call& c : s.calls) {
    if (c.what == 2) {
      std::vector<float> d(static_cast<size_t>(state.historyLen));
      c.recipe.Fill(d.data(), static_cast<int64_t>(d.size()));
      // A single-rate filter with one tap has no history, so null is passed for its empty delay
      // line.
      nspsFirSetDlyl(d.empty() ? nullptr : d.data(), &state);
      continue;
    }
    int64_t in = 0, outs = 0;
    if (c.what == 0) {
      in = c.iters > 0 ? static_cast<int64_t>(c.iters) * inPer : 0;
      outs = c.iters > 0 ? static_cast<int64_t>(c.iters) * outPer : 0;
    } else {
      const int64_t total = static_cast<int64_t>(std::max(c.lenA, 0)) + std::max(c.lenB, 0);
      // A joined call is valid when neither part is negative and the total is a positive multiple
      // of inPer. When halving the rate, lengths 3 and 5 give 8 / 2 = 4 outputs, while 3 and 4
      // make an odd total, and the call must write nothing.
      const bool ok = c.lenA >= 0 && c.lenB >= 0 && total > 0 && total % inPer == 0;
      outs = ok ? total / inPer * outPer : 0;
    }
    // Inputs of exactly the length the call reads.
    std::unique_ptr<float[]>
    a(new float[static_cast<size_t>(c.what == 0 ? std::max<int64_t>(in, 1) : std::max(c.lenA, 1))]);
    std::unique_ptr<float[]> b(new float[static_cast<size_t>(std::max(c.lenB, 1))]);
    c.recipe.Fill(a.get(), c.what == 0 ? in : std::max(c.lenA, 0));
    SampleRecipe other = c.recipe;
    // Gives the second part other generated samples than the first, so exchanging the parts would
    // show. It is derived from the recipe and so stays the same on every path.
    other.seed ^= 0x5bd1e995u;
    other.Fill(b.get(), std::max(c.lenB, 0));
    // Sized to the exact number of outputs, so one sample too many lands in the guard zone.
    GuardedBuffer out(outs);
    if (c.what == 0)
      nspsbFir(&state, a.get(), out.data(), c.iters);
    else
      nspsbFirJoined(&state, a.get(), c.lenA, b.get(), c.lenB, out.data());
    FUZZ_CHECK(out.FirstTouched(outs) < 0, "filter call wrote past %lld outputs",
               static_cast<long long>(outs));
    // Outputs of all calls are joined in order, which also compares the history carried from one
    // call to the next.
    pOut->insert(pOut->end(), out.data(), out.data() + outs);
  }
  nspFirFree(&state);
  FUZZ_CHECK(state.plan == nullptr, "nspFirFree left a plan");
  nspFirFree(&state);  // twice is harmless
  return true;
}

// Builds one script, runs it on the scalar path as the reference, then on each wider path the
// machine supports.
void Filter(FuzzedDataProvider& fdp) {
  Script s;
  s.mode = fdp.ConsumeIntegralInRange<int>(0, 3);
  s.up = PickInt(fdp, 1, 2);
  s.upPhase = PickInt(fdp, 0, 1);
  s.down = PickInt(fdp, 1, 2);
  s.downPhase = PickInt(fdp, 0, 1);
  // The listed counts reach small filters and lengths around 64 more often than a uniform draw
  // would.
  s.tapsLen = fdp.ConsumeBool() ? fdp.PickValueInArray({1, 2, 3, 14, 25, 49, 61, 64, 65})
                                : PickInt(fdp, 1, kMaxTaps);
  if (s.tapsLen > kMaxTaps) s.tapsLen = kMaxTaps;
  s.taps = SampleRecipe::From(fdp);
  s.initialDelay = fdp.ConsumeBool();
  s.delay = SampleRecipe::From(fdp);
  const int nCalls = fdp.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < nCalls && fdp.remaining_bytes() > 0; ++i) {
    Call c;
    c.what = fdp.ConsumeIntegralInRange<int>(0, 2);
    // Capped from above only, so negative and zero iteration counts remain, and they must produce
    // no output.
    c.iters = std::min(PickInt(fdp, 0, 300), kMaxIters);
    c.lenA = std::min(PickInt(fdp, 0, 300), kMaxIters);
    c.lenB = std::min(PickInt(fdp, 0, 300), kMaxIters);
    c.recipe = SampleRecipe::From(fdp);
    s.calls.push_back(c);
  }

  std::vector<float> reference;
  const bool built = Run(s, NspPath::Scalar, &reference);
  for (NspPath path : {NspPath::Sse2, NspPath::Avx2, NspPath::Avx512}) {
    // Skipping is necessary, because forcing an unsupported path falls back to the best one and
    // would test that under the wrong name.
    if (!nspPathSupported(path)) continue;
    std::vector<float> out;
    // The paths must also agree on whether the init succeeds; if both fail, the two output lists
    // are empty and match.
    FUZZ_CHECK(Run(s, path, &out) == built, "%s and scalar disagree on the init",
               nspPathName(path));
    FUZZ_CHECK(out.size() == reference.size(), "%s gave %zu outputs, scalar %zu", nspPathName(path),
               out.size(), reference.size());
    // Equal bits are required, so the vector paths must round just as the scalar one does; NaNs
    // may differ in payload.
    for (size_t i = 0; i < out.size(); ++i)
      FUZZ_CHECK(
          Bits(out[i]) == Bits(reference[i]) || (std::isnan(out[i]) && std::isnan(reference[i])),
          "%s output %zu: %a, scalar %a (taps %d, mode %d)", nspPathName(path), i,
          static_cast<double>(out[i]), static_cast<double>(reference[i]), s.tapsLen, s.mode);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  // Taken before any library call, so the comparison at the end covers every buffer and state of
  // this input, including those of failed inits.
  const int live = nspLiveAllocations();
  switch (fdp.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: Buffers(fdp); break;
    case 1: Design(fdp); break;
    default: Filter(fdp); break;
  }
  FUZZ_CHECK(nspLiveAllocations() == live, "%d library allocations leaked",
             nspLiveAllocations() - live);
  return 0;
}
