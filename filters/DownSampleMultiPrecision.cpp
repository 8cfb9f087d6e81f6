#include "DownSampleMultiPrecision.h"

#include "FirCoefficients.h"
#include "FixedLowpassTaps.h"
#include "Status.h"

#include <utility>

namespace {
constexpr int32_t kTaps = CFirCoefficients::kFixedNofTaps;
constexpr int32_t kDelay = CFirCoefficients::kFixedDelay;
}  // namespace

int32_t CDownSampleMultiPrecision::Initialize(int32_t stageStreaming, int32_t reserved) {
  if ((stageStreaming != 0 && stageStreaming != 1) || reserved != 0) return VQStatus::kBuildFailed;
  firState.reset();
  Restart();
  blockPeriodic = stageStreaming == 0;
  CFirCoefficients coefficients;
  if (coefficients.LoadFixedLowpass() != VQStatus::kOk) return VQStatus::kBuildFailed;
  nofTaps = coefficients.GetNofTaps();
  NspFirStatePtr state = nspMakeFirState();
  // Down phase 1: each output is the filtered value at the second sample of a pair.
  if (!state || coefficients.InitFilterState(state.get(), 1, 0, 2, 1) != VQStatus::kOk)
    return VQStatus::kBuildFailed;
  firState = std::move(state);
  return VQStatus::kOk;
}

int32_t CDownSampleMultiPrecision::GetNofTaps() {
  return firState ? nofTaps : VQStatus::kNotInitialised;
}

int32_t CDownSampleMultiPrecision::GetMinimumNofInputSamples(
    int32_t RequiredNoOfOutputSamples) const {
  if (!firState) return VQStatus::kNotInitialised;
  // A streaming first block keeps its first 49 samples as history, a
  // block-periodic one yields ceil(n / 2); both need 50 samples.
  const int64_t outputs = RequiredNoOfOutputSamples;
  const int64_t needed = blockPeriodic ? 2 * outputs - 1 : kTaps + 2 * outputs;
  if (needed < kTaps + 1) return kTaps + 1;
  return needed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(needed);
}

int32_t CDownSampleMultiPrecision::GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const {
  if (!firState) return VQStatus::kNotInitialised;
  return NoOfInputSamples <= 0 ? 0 : NoOfInputSamples / 2 + NoOfInputSamples % 2;
}

int32_t CDownSampleMultiPrecision::GetShortestBlock() const {
  return firState ? kTaps + 1 : VQStatus::kNotInitialised;
}

void CDownSampleMultiPrecision::Restart() {
  // The first block after this loads the whole delay line from its own samples.
  primed = false;
  leftoverCount = 0;
}

int32_t CDownSampleMultiPrecision::GetDelay() const {
  return FixedLowpassTaps::kCentre;
}

double CDownSampleMultiPrecision::ToInputInstant(double outputInstant) const {
  return outputInstant * 2.0 + FixedLowpassTaps::kCentre;
}

int32_t CDownSampleMultiPrecision::DoBlock(int32_t NoOfInSamples, const float* pInSamples,
                                           int32_t* pNoOfOutSamples, float* pOutSamples) {
  if (!firState) return VQStatus::kNotInitialised;
  const int32_t n = NoOfInSamples;
  if (n <= kTaps) return VQStatus::kStageTooShort;
  const float* x = pInSamples;
  float* y = pOutSamples;
  NSPFirState* state = firState.get();

  if (blockPeriodic) {
    // The 49 samples that precede x[24] when the block repeats.
    float history[kTaps];
    for (int32_t i = 0; i <= kDelay; ++i) history[i] = x[n - (kDelay + 1) + i];
    for (int32_t i = 0; i < kDelay; ++i) history[kDelay + 1 + i] = x[i];
    nspsFirSetDlyl(history, state);
    // x[24] .. x[n - 1], then the start of the next period: x[0] .. x[23] when n is
    // even, x[0] .. x[24] when the odd last sample pairs with x[0].
    const int32_t count = (n + 1) / 2;
    nspsbFirJoined(state, x + kDelay, n - kDelay, x, kDelay + n % 2, y);
    *pNoOfOutSamples = count;
    return VQStatus::kOk;
  }

  if (!primed) {
    nspsFirSetDlyl(x, state);
    const int32_t q = (n - kTaps) / 2;
    nspsbFir(state, x + kTaps, y, q);
    *pNoOfOutSamples = q;
    leftoverCount = n - kTaps - 2 * q;
    pairBuffer[0] = x[n - 1];
    primed = true;
    return VQStatus::kOk;
  }

  if (leftoverCount == 1) {
    pairBuffer[1] = x[0];
    // The waiting sample, then x[0] .. x[2q]: q + 1 outputs in one call.
    const int32_t q = (n - 1) / 2;
    nspsbFirJoined(state, pairBuffer, 1, x, 2 * q + 1, y);
    *pNoOfOutSamples = q + 1;
    leftoverCount = n - 1 - 2 * q;
  } else {
    const int32_t q = n / 2;
    nspsbFir(state, x, y, q);
    *pNoOfOutSamples = q;
    leftoverCount = n - 2 * q;
  }
  pairBuffer[0] = x[n - 1];
  return VQStatus::kOk;
}
