// One FIR coefficient set on its way from its design to the FIR library: the
// 61-tap Kaiser lowpass of the single-rate stage or the fixed 49-tap lowpass of
// the two-times stages. A stage fills one while it initialises and frees it
// before it returns; the library keeps its own copy of the taps.
#pragma once

#include <cstdint>
#include <memory>

#include "nsp.h"

class CFirCoefficients {
 public:
  static constexpr int32_t kKaiserNofTaps = 61;
  static constexpr int32_t kKaiserDelay = 30;
  static constexpr int32_t kFixedNofTaps = 49;
  static constexpr int32_t kFixedDelay = 24;

  CFirCoefficients() = default;
  CFirCoefficients(const CFirCoefficients&) = delete;
  CFirCoefficients& operator=(const CFirCoefficients&) = delete;

  // values: count doubles. Converts them to single precision and normalises
  // them to unit sum. 0, or -1 if count is not positive, values is null or the
  // taps cannot be allocated (the set then holds none).
  int32_t SetTaps(const double* values, int32_t count);
  // cutoff: passband edge as a fraction of the Nyquist frequency (0.3 .. 0.6).
  int32_t DesignKaiserLowpass(float cutoff);
  int32_t LoadFixedLowpass();
  // Multiplies every tap by factor.
  void ScaleTaps(float factor);
  void FreeTaps();
  // Hands the taps to a library filter state: single-rate when both factors
  // are 1, multi-rate otherwise. On failure the state holds nothing. 0 or -1.
  int32_t InitFilterState(NSPFirState* state, int32_t upFactor, int32_t upPhase, int32_t downFactor,
                          int32_t downPhase) const;

  int32_t GetNofTaps() const { return nofTaps; }
  int32_t GetOrder() const { return order; }
  // Offset from which the stages place their history.
  int32_t GetDelay() const { return delay; }
  // nofTaps singles, or null when the set holds none.
  const float* GetTaps() const { return taps.get(); }

 private:
  int32_t nofTaps = 0;
  int32_t order = 0;
  int32_t delay = 0;
  std::unique_ptr<float[]> taps;
};
