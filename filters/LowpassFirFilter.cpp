#include "LowpassFirFilter.h"

#include "FirCoefficients.h"
#include "Status.h"

#include <cstdint>
#include <utility>

namespace {
constexpr int32_t kHistoryLength = CFirCoefficients::kKaiserNofTaps - 1;
}

int32_t CLowpassFirFilter::Initialize(float cutoff, int32_t stageStreaming, int32_t reserved) {
  // Written so that a NaN cutoff fails too.
  if (!(cutoff >= 0.3f && cutoff <= 0.6f) || (stageStreaming != 0 && stageStreaming != 1) ||
      reserved != 0)
    return VQStatus::kBuildFailed;
  Release();

  CFirCoefficients coefficients;
  if (coefficients.DesignKaiserLowpass(cutoff) != VQStatus::kOk) return VQStatus::kBuildFailed;
  NspFirStatePtr state = nspMakeFirState();
  if (!state || coefficients.InitFilterState(state.get(), 1, 0, 1, 0) != VQStatus::kOk)
    return VQStatus::kBuildFailed;
  blockPeriodic = stageStreaming == 0;
  nofTaps = coefficients.GetNofTaps();
  delay = coefficients.GetDelay();
  primed = false;
  firState = std::move(state);
  return VQStatus::kOk;
}

int32_t CLowpassFirFilter::GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const {
  if (!firState) return VQStatus::kNotInitialised;
  if (blockPeriodic) return RequiredNoOfOutputSamples;
  const int64_t count = static_cast<int64_t>(RequiredNoOfOutputSamples) + (nofTaps - 1);
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

int32_t CLowpassFirFilter::GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const {
  if (!firState) return VQStatus::kNotInitialised;
  return NoOfInputSamples;
}

int32_t CLowpassFirFilter::GetShortestBlock() const {
  return firState ? nofTaps : VQStatus::kNotInitialised;
}

int32_t CLowpassFirFilter::DoBlock(int32_t NoOfInSamples, const float* pInSamples,
                                   int32_t* pNoOfOutSamples, float* pOutSamples) {
  if (!firState) return VQStatus::kNotInitialised;
  const int32_t n = NoOfInSamples;
  if (n < nofTaps) return VQStatus::kBlockRejected;
  const float* x = pInSamples;
  float* y = pOutSamples;
  const int32_t d = delay;

  if (blockPeriodic) {
    // The 60 samples that precede x[d] when the block repeats.
    float history[kHistoryLength];
    for (int32_t i = 0; i < d; ++i) {
      history[i] = x[n - d + i];
      history[d + i] = x[i];
    }
    nspsFirSetDlyl(history, firState.get());
    // x[d] .. x[n - 1] then x[0] .. x[d - 1], the delay line running on between them.
    nspsbFirJoined(firState.get(), x + d, n - d, x, d, y);
    *pNoOfOutSamples = n;
    return VQStatus::kOk;
  }

  if (!primed) {
    nspsFirSetDlyl(x, firState.get());
    nspsbFir(firState.get(), x + kHistoryLength, y, n - kHistoryLength);
    *pNoOfOutSamples = n - kHistoryLength;
    primed = true;
    return VQStatus::kOk;
  }

  nspsbFir(firState.get(), x, y, n);
  *pNoOfOutSamples = n;
  return VQStatus::kOk;
}

void CLowpassFirFilter::Restart() {
  // The first block after this loads the whole delay line from its own samples.
  primed = false;
}

double CLowpassFirFilter::ToInputInstant(double outputInstant) const {
  return outputInstant + delay;
}

void CLowpassFirFilter::Release() {
  firState.reset();
  primed = false;
}
