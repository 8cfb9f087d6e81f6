#include "UpSampleMultiPrecision.h"

#include "FirCoefficients.h"
#include "Status.h"

#include <utility>

namespace {
constexpr int32_t kTaps = CFirCoefficients::kFixedNofTaps;
constexpr int32_t kHalfDelay = CFirCoefficients::kFixedDelay / 2;
// Samples of input the library's delay line holds for the interpolating filter.
constexpr int32_t kHistoryLength = 2 * kHalfDelay + 1;
}  // namespace

int32_t CUpSampleMultiPrecision::Initialize(int32_t stageStreaming, int32_t reserved) {
  if ((stageStreaming != 0 && stageStreaming != 1) || reserved != 0) return VQStatus::kBuildFailed;
  firState.reset();
  Restart();
  blockPeriodic = stageStreaming == 0;
  CFirCoefficients coefficients;
  if (coefficients.LoadFixedLowpass() != VQStatus::kOk) return VQStatus::kBuildFailed;
  nofTaps = coefficients.GetNofTaps();
  // Only every second tap meets a sample: doubling restores unit gain per phase.
  coefficients.ScaleTaps(2.0f);
  NspFirStatePtr state = nspMakeFirState();
  // Up phase 1: each input takes the second slot of its pair of output instants.
  if (!state || coefficients.InitFilterState(state.get(), 2, 1, 1, 0) != VQStatus::kOk)
    return VQStatus::kBuildFailed;
  firState = std::move(state);
  return VQStatus::kOk;
}

int32_t CUpSampleMultiPrecision::GetNofTaps() {
  return firState ? nofTaps : VQStatus::kNotInitialised;
}

int32_t CUpSampleMultiPrecision::GetMinimumNofInputSamples(
    int32_t RequiredNoOfOutputSamples) const {
  if (!firState) return VQStatus::kNotInitialised;
  // Two outputs a sample, after the history a streaming first block fills.
  const int64_t pairs = (static_cast<int64_t>(RequiredNoOfOutputSamples) + 1) / 2;
  const int64_t needed = pairs + (blockPeriodic ? 0 : kHistoryLength);
  return needed < kTaps + 1 ? kTaps + 1 : static_cast<int32_t>(needed);
}

int32_t CUpSampleMultiPrecision::GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const {
  if (!firState) return VQStatus::kNotInitialised;
  if (NoOfInputSamples <= 0) return 0;
  // Blocks whose outputs cannot be counted are refused by DoBlock.
  return NoOfInputSamples > INT32_MAX / 2 ? INT32_MAX : 2 * NoOfInputSamples;
}

int32_t CUpSampleMultiPrecision::GetShortestBlock() const {
  return firState ? kTaps + 1 : VQStatus::kNotInitialised;
}

void CUpSampleMultiPrecision::Restart() {
  // The first block after this loads the whole delay line from its own samples.
  primed = false;
}

int32_t CUpSampleMultiPrecision::GetDelay() const {
  return kHalfDelay;
}

double CUpSampleMultiPrecision::ToInputInstant(double outputInstant) const {
  return outputInstant * 0.5 + kHalfDelay;
}

int32_t CUpSampleMultiPrecision::DoBlock(int32_t NoOfInSamples, const float* pInSamples,
                                         int32_t* pNoOfOutSamples, float* pOutSamples) {
  if (!firState) return VQStatus::kNotInitialised;
  const int32_t n = NoOfInSamples;
  if (n <= kTaps) return VQStatus::kStageTooShort;
  // 2n outputs must be countable.
  if (n > INT32_MAX / 2) return VQStatus::kBlockRejected;
  const float* x = pInSamples;
  float* y = pOutSamples;
  NSPFirState* state = firState.get();

  if (blockPeriodic) {
    // The 25 samples that precede x[13] when the block repeats.
    float history[kHistoryLength];
    for (int32_t i = 0; i < kHalfDelay; ++i) history[i] = x[n - kHalfDelay + i];
    for (int32_t i = 0; i <= kHalfDelay; ++i) history[kHalfDelay + i] = x[i];
    nspsFirSetDlyl(history, state);
    // x[13] .. x[n - 1] then x[0] .. x[12], the delay line running on between them.
    nspsbFirJoined(state, x + kHalfDelay + 1, n - (kHalfDelay + 1), x, kHalfDelay + 1, y);
    *pNoOfOutSamples = 2 * n;
    return VQStatus::kOk;
  }

  if (!primed) {
    nspsFirSetDlyl(x, state);
    nspsbFir(state, x + kHistoryLength, y, n - kHistoryLength);
    *pNoOfOutSamples = 2 * (n - kHistoryLength);
    primed = true;
    return VQStatus::kOk;
  }

  nspsbFir(state, x, y, n);
  *pNoOfOutSamples = 2 * n;
  return VQStatus::kOk;
}
