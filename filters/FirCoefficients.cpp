#include "FirCoefficients.h"

#include "FixedLowpassTaps.h"
#include "Status.h"
#include "nsp.h"

#include <new>

int32_t CFirCoefficients::SetTaps(const double* values, int32_t count) {
  FreeTaps();
  if (count <= 0 || !values) return VQStatus::kBuildFailed;
  taps.reset(new (std::nothrow) float[count]);
  if (!taps) return VQStatus::kBuildFailed;
  nofTaps = count;
  float sum = 0.0f;
  for (int32_t i = 0; i < nofTaps; ++i) {
    taps[i] = static_cast<float>(values[i]);
    sum += taps[i];
  }
  // Dividing even a set that already sums to 1 in double moves its single
  // taps by their last bits; the stages rely on exactly these bits.
  for (int32_t i = 0; i < nofTaps; ++i) taps[i] = taps[i] / sum;
  return VQStatus::kOk;
}

int32_t CFirCoefficients::DesignKaiserLowpass(float cutoff) {
  // The library takes the cutoff as a fraction of the sampling rate and places
  // it 1.22 times above the passband edge.
  const double libraryCutoff = static_cast<double>(cutoff) * static_cast<double>(1.22f) * 0.5;
  double values[kKaiserNofTaps];
  nspdFirLowpass(libraryCutoff, values, kKaiserNofTaps, 0, 1);
  // Shape 7.9 over half the span, in the library's parameter convention.
  const float shape = 7.9f / static_cast<float>(kKaiserDelay);
  nspdWinKaiser(values, kKaiserNofTaps, static_cast<double>(shape));
  const int32_t status = SetTaps(values, kKaiserNofTaps);
  if (status == VQStatus::kOk) {
    order = kKaiserNofTaps - 1;
    delay = kKaiserDelay;
  }
  return status;
}

static_assert(CFirCoefficients::kFixedNofTaps == FixedLowpassTaps::kNofTaps, "fixed set size");

int32_t CFirCoefficients::LoadFixedLowpass() {
  double values[kFixedNofTaps];
  for (int i = 0; i < kFixedNofTaps; ++i) values[i] = FixedLowpassTaps::Tap(i);
  const int32_t status = SetTaps(values, kFixedNofTaps);
  if (status == VQStatus::kOk) {
    order = kFixedNofTaps - 1;
    delay = kFixedDelay;
  }
  return status;
}

void CFirCoefficients::ScaleTaps(float factor) {
  for (int32_t i = 0; i < nofTaps; ++i) taps[i] = taps[i] * factor;
}

void CFirCoefficients::FreeTaps() {
  taps.reset();
  nofTaps = 0;
  order = 0;
  delay = 0;
}

int32_t CFirCoefficients::InitFilterState(NSPFirState* state, int32_t upFactor, int32_t upPhase,
                                          int32_t downFactor, int32_t downPhase) const {
  if (!state || !taps) return VQStatus::kBuildFailed;
  // The initial delay line never reaches an output: every stage loads its
  // history before it first filters.
  const int status = upFactor == 1 && downFactor == 1
                         ? nspsFirInit(taps.get(), nofTaps, nullptr, state)
                         : nspsFirInitMr(taps.get(), nofTaps, nullptr, upFactor, upPhase,
                                         downFactor, downPhase, state);
  if (status == NSP_StsOk) return VQStatus::kOk;
  nspFirFree(state);
  return VQStatus::kBuildFailed;
}
