#include "ResampleEngine.h"

#include <cstring>
#include <new>

#include "KernelBatch.h"
#include "KernelConstants.h"
#include "LowpassFirFilter.h"
#include "UpDownSampleChain.h"
#include "nsp.h"

namespace {

// Largest single below 2^31: the highest position whose integer part fits.
constexpr float kLargestPosition = 2147483520.0f;
constexpr double kCountLimit = 2147483647.0;

// The shortest run of outputs worth handing to the batch kernel.
constexpr int32_t kBatch = 16;

// The widest kernel path the machine has, chosen once.
kernel_batch::Fn BatchKernel() {
  static const kernel_batch::Fn fn = kernel_batch::Function(kernel_batch::Best());
  return fn;
}

// Round a non-negative single to the nearest integer, halves upward.
int32_t RoundHalfUp(float v) {
  const int32_t whole = static_cast<int32_t>(v);
  return (v - static_cast<float>(whole) >= 0.5f) ? whole + 1 : whole;
}

}  // namespace

CResampleEngine::CResampleEngine() {
  for (int j = 0; j < kPhases; ++j)
    for (int i = 0; i < kRowStride; ++i)
      phaseTable[j][i] = i < kTaps ? static_cast<float>(KernelConstants::kTable[j][i]) : 0.0f;
  for (int j = 0; j < kPhases - 1; ++j)
    for (int i = 0; i < kRowStride; ++i)
      phaseDifferenceTable[j][i] = phaseTable[j + 1][i] - phaseTable[j][i];
  for (int j = 0; j < kPhases - 1; ++j)
    for (int i = 0; i < kRowStride; ++i) {
      phaseTableWide[j][i] = phaseTable[j][i];
      phaseDifferenceTableWide[j][i] = phaseDifferenceTable[j][i];
    }
  static_assert(kColumnLength == kernel_batch::kColumn, "column layout");
  kernel_batch::BuildColumns(&phaseTable[0][0], &phaseDifferenceTable[0][0], &phaseColumns[0][0],
                             &phaseDifferenceColumns[0][0]);
  for (int i = 0; i < kTaps; ++i) coefficients[i] = window[i] = 0.0f;
  for (int i = 0; i < kHistory; ++i) history[i] = 0.0f;
}

CResampleEngine::~CResampleEngine() {
  ReleaseFrontEnd();
  delete[] flushBlock;
}

void CResampleEngine::ReleaseFrontEnd() {
  if (chain) {
    chain->Release();
    delete chain;
    chain = nullptr;
  }
  if (lowpass) {
    lowpass->Release();
    delete lowpass;
    lowpass = nullptr;
  }
  if (chainBuffer) nspFree(chainBuffer);
  if (lowpassBuffer) nspFree(lowpassBuffer);
  chainBuffer = nullptr;
  lowpassBuffer = nullptr;
  chainBufferLength = 0;
  lowpassBufferLength = 0;
}

int32_t CResampleEngine::BuildFrontEnd() {
  // Whatever is built before a failure stays for the next Initialize or the
  // destructor to release.
  if (useChain) {
    chain = new (std::nothrow) CUpDownSampleChain();
    if (!chain) return EngineStatus::kBuildFailed;
    if (chain->Initialize(stageStreaming, 0, nofUpStages, nofDownStages, maxNofInputSamples) != 0)
      return EngineStatus::kBuildFailed;
  }
  if (useLowpass) {
    lowpass = new (std::nothrow) CLowpassFirFilter();
    if (!lowpass) return EngineStatus::kBuildFailed;
    if (lowpass->Initialize(workingCutoff, stageStreaming, 0) != 0)
      return EngineStatus::kBuildFailed;
  }
  int32_t chainOutput = maxNofInputSamples;
  if (useChain) {
    chainOutput = chain->GetMaximumNofOutputSamples(maxNofInputSamples);
    if (chainOutput < 0) return EngineStatus::kBuildFailed;
    // A largest block too small to use is refused after the build, as -5.
    if (chainOutput < 1) chainOutput = 1;
    chainBuffer = nspsMalloc(chainOutput);
    if (!chainBuffer) return EngineStatus::kBuildFailed;
    chainBufferLength = chainOutput;
  }
  if (useLowpass) {
    int32_t lowpassOutput = lowpass->GetMaximumNofOutputSamples(chainOutput);
    if (lowpassOutput < 0) return EngineStatus::kBuildFailed;
    if (lowpassOutput < 1) lowpassOutput = 1;
    lowpassBuffer = nspsMalloc(lowpassOutput);
    if (!lowpassBuffer) return EngineStatus::kBuildFailed;
    lowpassBufferLength = lowpassOutput;
  }
  return EngineStatus::kOk;
}

int32_t CResampleEngine::Initialize(int32_t InputSampleRate, int32_t OutputSampleRate,
                                    int32_t mode_, int32_t reserved_,
                                    int32_t maxNofInputSamples_) {
  ReleaseFrontEnd();

  inputSampleRate = InputSampleRate;
  outputSampleRate = OutputSampleRate;
  mode = mode_;
  reserved = reserved_;
  maxNofInputSamples = maxNofInputSamples_;
  initialised = 0;

  if (InputSampleRate < 1 || OutputSampleRate < 1) return EngineStatus::kBadArgument;
  if (nofTaps <= 0 || (nofTaps & 1) != 0) return EngineStatus::kBuildFailed;

  inputNyquist = static_cast<float>(InputSampleRate) * 0.5f;
  outputNyquist = static_cast<float>(OutputSampleRate) * 0.5f;

  switch (static_cast<uint32_t>(mode)) {
    case 0: blockPeriodic = 0; stretchStep = 0; useChain = 0; useLowpass = 0; stageStreaming = 0; break;
    case 1: blockPeriodic = -1; stretchStep = 0; useChain = -1; useLowpass = -1; stageStreaming = 0; break;
    case 2: blockPeriodic = -1; stretchStep = -1; useChain = -1; useLowpass = -1; stageStreaming = 0; break;
    case 3: blockPeriodic = 0; stretchStep = 0; useChain = -1; useLowpass = -1; stageStreaming = 1; break;
    default: return EngineStatus::kBadArgument;
  }
  if (reserved != 0) return EngineStatus::kBadArgument;

  // Front-end frequencies; the octave scaling keeps the kernel-stage passband
  // edge between half the band limit and the band limit.
  passbandEdge = outputNyquist * 0.8f;
  normalisedCutoff = passbandEdge / inputNyquist;
  rateFactor = 1.0f;
  workingCutoff = normalisedCutoff;
  nofUpStages = 0;
  nofDownStages = 0;
  if (useChain) {
    const float half = bandLimit * 0.5f;
    if (normalisedCutoff >= half && normalisedCutoff <= bandLimit) {
      useChain = 0;
    } else if (normalisedCutoff > bandLimit) {
      do {
        workingCutoff = workingCutoff * 0.5f;
        rateFactor = rateFactor * 2.0f;
        ++nofUpStages;
      } while (workingCutoff > bandLimit);
    } else {
      do {
        workingCutoff = workingCutoff * 2.0f;
        rateFactor = rateFactor * 0.5f;
        ++nofDownStages;
      } while (workingCutoff < half);
    }
  }
  if (useChain || useLowpass) {
    if (BuildFrontEnd() != EngineStatus::kOk) return EngineStatus::kBuildFailed;
  }

  float effectiveRate = static_cast<float>(InputSampleRate);
  if (useChain) effectiveRate = effectiveRate * rateFactor;
  step = nominalStep = static_cast<float>(static_cast<double>(effectiveRate) /
                                          static_cast<double>(static_cast<float>(OutputSampleRate)));

  outputIndex = -1;
  primingCount = -1;
  carry = 0.0f;
  blockOutputCount = 0;
  wrapAllowance = 0;
  for (int i = 0; i < kHistory; ++i) history[i] = 0.0f;

  initialised = -1;

  // A configuration whose largest block cannot be served, or whose counts do
  // not fit 32 bits, is refused as a whole: the caller sizes nothing from it.
  const int32_t shortest = GetMinimumNofInputSamples(0);
  if (shortest < 0) {
    initialised = 0;
    ReleaseFrontEnd();
    return EngineStatus::kBuildFailed;
  }
  if (maxNofInputSamples < shortest || GetMaximumNofOutputSamples(maxNofInputSamples) < 0) {
    initialised = 0;
    ReleaseFrontEnd();
    return EngineStatus::kBadArgument;
  }
  return EngineStatus::kOk;
}

int32_t CResampleEngine::CountKernelInput(int32_t RequiredNoOfOutputSamples) const {
  const double span = static_cast<double>(step) * RequiredNoOfOutputSamples;
  if (span >= kCountLimit - 1.0) return EngineStatus::kBadArgument;
  int32_t b = static_cast<int32_t>(span) + 1;
  if (b < nofTaps) b = nofTaps;
  return b;
}

int32_t CResampleEngine::ToEngineInputCount(int32_t kernelCount) const {
  int32_t b = kernelCount;
  if (useLowpass) {
    b = lowpass->GetMinimumNofInputSamples(b);
    if (b < 0) return b;
    // The stage's count rule does not include the shortest block it accepts.
    if (b < lowpass->nofTaps) b = lowpass->nofTaps;
  }
  if (useChain) b = chain->GetMinimumNofInputSamples(b);
  return b;
}

int32_t CResampleEngine::GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const {
  if (!initialised) return EngineStatus::kNotInitialised;
  if (RequiredNoOfOutputSamples < 0) return EngineStatus::kBadArgument;
  const int32_t b = CountKernelInput(RequiredNoOfOutputSamples);
  if (b < 0) return b;
  return ToEngineInputCount(b);
}

int32_t CResampleEngine::GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const {
  if (!initialised) return EngineStatus::kNotInitialised;
  const int32_t shortest = GetMinimumNofInputSamples(0);
  if (shortest < 0) return shortest;
  if (NoOfInputSamples < shortest) return EngineStatus::kBadArgument;
  const double a = static_cast<double>(static_cast<int64_t>(static_cast<double>(rateFactor) *
                                                            NoOfInputSamples)) + 1.0;
  // Mode 2 refits step to each block and the next block starts again from
  // nominalStep: the smaller of the two bounds every block.
  const float bound = (stretchStep && nominalStep < step) ? nominalStep : step;
  const double outputs = a / static_cast<double>(bound);
  if (outputs >= kCountLimit - 1.0) return EngineStatus::kBadArgument;
  return static_cast<int32_t>(outputs) + 1;
}

int32_t CResampleEngine::Reset() {
  if (!initialised) return EngineStatus::kNotInitialised;
  return Initialize(inputSampleRate, outputSampleRate, mode, reserved, maxNofInputSamples);
}

int32_t CResampleEngine::PrimingInstants() const {
  // The first output instant whose window starts at or after the stream's
  // first sample: the first j with single(j * step) >= kernelDelay. The
  // rounded position grows monotonically with j, so start just below the
  // estimate and walk.
  const double s = static_cast<double>(step);
  auto position = [s](int64_t j) { return static_cast<float>(static_cast<double>(j) * s); };
  int64_t j = static_cast<int64_t>(static_cast<double>(kernelDelay) / s) - 2;
  if (j < 0) j = 0;
  while (j > 0 && position(j) >= static_cast<float>(kernelDelay)) --j;
  while (position(j) < static_cast<float>(kernelDelay)) ++j;
  return static_cast<int32_t>(j);
}

double CResampleEngine::GetStreamStartInstant() const {
  if (!initialised || blockPeriodic) return -1.0;
  const int32_t k = PrimingInstants();
  double t = static_cast<double>(static_cast<float>(static_cast<double>(k) * step));
  // Back through the stages: lowpass output j is centred on its input j + 30;
  // an upward chain's output s on input s/2^k + 24 (1 - 2^-k), a downward
  // chain's output m on 2^k m + 25 (2^k - 1).
  if (useLowpass) t += lowpass->delay;
  if (useChain) {
    const double scale = 1.0 / static_cast<double>(rateFactor);
    if (nofUpStages > 0)
      t = t * scale + 24.0 * (1.0 - scale);
    else
      t = t * scale + 25.0 * (scale - 1.0);
  }
  return t;
}

int32_t CResampleEngine::RejectBlock() {
  Reset();
  return EngineStatus::kBlockRejected;
}

int32_t CResampleEngine::PassFrontEnd(int32_t n, const float* pIn, const float** ppBlock,
                                      int32_t* pCount) {
  *ppBlock = pIn;
  *pCount = n;
  if (n < 0) return EngineStatus::kBlockRejected;
  if (!useChain && !useLowpass) return EngineStatus::kOk;
  // The work buffers are sized for the largest block.
  if (n > maxNofInputSamples) return EngineStatus::kBlockRejected;
  if (useChain) {
    int32_t written = 0;
    if (chain->DoBlock(*pCount, *ppBlock, &written, chainBuffer) != 0)
      return EngineStatus::kBlockRejected;
    *ppBlock = chainBuffer;
    *pCount = written;
  }
  if (useLowpass) {
    int32_t written = 0;
    if (lowpass->DoBlock(*pCount, *ppBlock, &written, lowpassBuffer) != 0)
      return EngineStatus::kBlockRejected;
    *ppBlock = lowpassBuffer;
    *pCount = written;
  }
  return EngineStatus::kOk;
}

int32_t CResampleEngine::DoBlock(int32_t NoOfInSamples, const float* pInSamples,
                                 int32_t* pNoOfOutSamples, float* pOutSamples) {
  if (pNoOfOutSamples) *pNoOfOutSamples = 0;
  if (!initialised) return EngineStatus::kNotInitialised;
  // Missing buffers are refused before anything changes.
  if (!pNoOfOutSamples || !pOutSamples || (NoOfInSamples > 0 && !pInSamples))
    return EngineStatus::kBadArgument;

  if (NoOfInSamples != 0) return ProcessBlock(NoOfInSamples, pInSamples, pNoOfOutSamples, pOutSamples);

  // Flush.
  if (blockPeriodic) {
    Reset();
    return EngineStatus::kOk;
  }
  if (primingCount < 0) return RejectBlock();
  const int32_t shortest = GetMinimumNofInputSamples(0);
  if (flushLength < shortest) flushLength = shortest;
  // Through a front end the flush is a block like any other: it must fit the
  // work buffers, and its outputs the caller's buffer for the largest block.
  // The shortest block already pushes every owed output out of the stages.
  int32_t zeros = flushLength;
  if ((useChain || useLowpass) && zeros > maxNofInputSamples) zeros = maxNofInputSamples;
  flushBlock = new (std::nothrow) float[zeros]();
  if (!flushBlock) return RejectBlock();
  const int32_t status = ProcessBlock(zeros, flushBlock, pNoOfOutSamples, pOutSamples);
  delete[] flushBlock;
  flushBlock = nullptr;
  if (status == EngineStatus::kOk) Reset();
  return status;
}

int32_t CResampleEngine::ProcessBlock(int32_t NoOfInSamples, const float* pInSamples,
                                      int32_t* pNoOfOutSamples, float* pOutSamples) {
  const float* block = nullptr;
  int32_t count = 0;
  if (PassFrontEnd(NoOfInSamples, pInSamples, &block, &count) != EngineStatus::kOk)
    return RejectBlock();

  if (blockPeriodic) {
    step = nominalStep;
    const float e = static_cast<float>(static_cast<double>(rateFactor) * NoOfInSamples);
    // The rounded period never exceeds what the stages delivered; a guard only.
    const int32_t period = RoundHalfUp(e);
    if (period < count) count = period;
    blockOutputCount = RoundHalfUp(e / nominalStep);
    if (blockOutputCount < 1) return RejectBlock();
    wrapAllowance = static_cast<int32_t>(static_cast<double>(nominalStep) * blockOutputCount) -
                    count + 1;
    if (stretchStep)
      step = static_cast<float>(static_cast<double>(e) / blockOutputCount);
    carry = 0.0f;
    outputIndex = -1;
  }

  if (count < nofTaps) return RejectBlock();

  if (!blockPeriodic && primingCount < 0) {
    primingCount = PrimingInstants();
    outputIndex = primingCount - 1;
    const int64_t lead = static_cast<int64_t>(static_cast<double>(outputIndex) * step);
    const int64_t frontDelay =
        NoOfInSamples - static_cast<int64_t>(static_cast<double>(count) / rateFactor);
    flushLength = static_cast<int32_t>(nofTaps / 2 + lead + frontDelay + 1);
  }

  // Mode 2 fits blockOutputCount steps into the period; an output beyond them
  // would repeat the first.
  const int32_t limit = stretchStep ? blockOutputCount : INT32_MAX;
  RunKernel(block, count, limit, pNoOfOutSamples, pOutSamples);
  return EngineStatus::kOk;
}

void CResampleEngine::RunKernel(const float* block, int32_t count, int32_t limit,
                                int32_t* pNoOfOutSamples, float* pOutSamples) {
  static_assert(kRowStride == kernel_batch::kStride, "table layout");
  const kernel_batch::Fn batch = BatchKernel();
  const kernel_batch::Tables tables{&phaseTable[0][0], &phaseDifferenceTable[0][0],
                                    &phaseTableWide[0][0], &phaseDifferenceTableWide[0][0],
                                    &phaseColumns[0][0], &phaseDifferenceColumns[0][0]};
  const double s = static_cast<double>(step);
  const double c = static_cast<double>(carry);
  auto position = [s, c](int32_t m) {
    return static_cast<float>(static_cast<double>(m) * s + c);
  };
  int32_t produced = 0;
  float x;
  for (;;) {
    // A run of outputs whose windows all lie inside the block goes to the
    // batch kernel, which gives the bits of the per-output steps below. The
    // positions grow, so the run's first and last outputs decide.
    if (limit - produced >= kBatch) {
      const float xFirst = position(outputIndex + 1);
      if (xFirst >= static_cast<float>(kernelDelay) && position(outputIndex + kBatch) < 2147483648.0f) {
        // The last output m with trunc(x) - kernelDelay + nofTaps <= count.
        const double reach = static_cast<double>(count - nofTaps + kernelDelay + 1);
        int64_t run = static_cast<int64_t>((reach - c) / s) - (outputIndex + 1) - 1;
        const int64_t room = static_cast<int64_t>(limit) - produced;
        if (run > room) run = room;
        if (run > INT32_MAX / 2) run = INT32_MAX / 2;
        while (run > 0 && !(static_cast<double>(position(static_cast<int32_t>(outputIndex + run))) < reach))
          --run;
        if (run >= kBatch) {
          const kernel_batch::Job job{block, outputIndex + 1, static_cast<int32_t>(run), step, carry,
                                      pOutSamples + produced};
          batch(tables, job);
          produced += static_cast<int32_t>(run);
          outputIndex += static_cast<int32_t>(run);
          continue;
        }
      }
    }
    ++outputIndex;
    x = position(outputIndex);
    if (produced == limit) break;
    int32_t firstIndex;
    GetCoefficients(x, &firstIndex, coefficients);
    const float* w;
    if (!GetInputWindow(block, count, firstIndex, &w)) break;
    pOutSamples[produced++] = DotProduct(coefficients, w);
  }
  *pNoOfOutSamples = produced;
  carry = static_cast<float>(static_cast<double>(x) - count);
  outputIndex = -1;
}

void CResampleEngine::GetCoefficients(float position, int32_t* pFirstIndex,
                                      float* pCoefficients) const {
  // Outside the domain: NaN and the far end read as the largest position,
  // anything below -nofTaps as -nofTaps; both land on phase row 0.
  if (!(position < 2147483648.0f)) position = kLargestPosition;
  else if (position < -static_cast<float>(nofTaps)) position = -static_cast<float>(nofTaps);

  float a;
  int32_t n;
  if (position < 0.0f) {
    a = position + static_cast<float>(nofTaps);
    n = static_cast<int32_t>(a);
    *pFirstIndex = n - kernelDelay - nofTaps;
  } else {
    a = position;
    n = static_cast<int32_t>(a);
    *pFirstIndex = n - kernelDelay;
  }
  const float f = a - static_cast<float>(n);
  const float p = static_cast<float>(static_cast<double>(nofPhases - 1) * f);
  const int32_t r = static_cast<int32_t>(p);
  const double w = static_cast<double>(p - static_cast<float>(r));
  const float* diff = phaseDifferenceTable[r];
  const float* row = phaseTable[r];
  for (int i = 0; i < kTaps; ++i)
    pCoefficients[i] = static_cast<float>(w * diff[i] + static_cast<double>(row[i]));
}

int32_t CResampleEngine::GetInputWindow(const float* samples, int32_t count, int32_t firstIndex,
                                        const float** ppWindow) {
  if (!samples || !ppWindow) return 0;
  // An engine that is not configured (never, or its last Initialize failed)
  // follows the streaming rules, whatever mode it was configured for before.
  const bool periodic = initialised && blockPeriodic;
  const int64_t end = static_cast<int64_t>(firstIndex) + kTaps;

  if (end <= count) {
    if (firstIndex >= 0) {
      *ppWindow = samples + firstIndex;
      return -1;
    }
    if (firstIndex < -kHistory) return 0;  // reaches further back than anything kept
    const int32_t d = -firstIndex;
    const float* before;
    if (periodic) {
      if (count < kTaps) return 0;
      before = samples + count - d;
    } else {
      before = history + kHistory - d;
    }
    std::memcpy(window, before, sizeof(float) * d);
    std::memcpy(window + d, samples, sizeof(float) * (kTaps - d));
    *ppWindow = window;
    return -1;
  }

  if (!periodic) {
    // The window runs past the block: keep its tail for the next block.
    if (count >= kHistory) {
      std::memcpy(history, samples + count - kHistory, sizeof(float) * kHistory);
    } else if (count > 0) {
      // A short block: what came before it still makes up the oldest samples.
      std::memmove(history, history + count, sizeof(float) * (kHistory - count));
      std::memcpy(history + kHistory - count, samples, sizeof(float) * count);
    }
    return 0;
  }

  if (end > static_cast<int64_t>(count) + wrapAllowance + kernelDelay) return 0;
  const int64_t h = static_cast<int64_t>(count) - firstIndex;
  if (count < kTaps || h < 1 || h > kHistory) return 0;
  std::memcpy(window, samples + firstIndex, sizeof(float) * h);
  std::memcpy(window + h, samples, sizeof(float) * (kTaps - h));
  *ppWindow = window;
  return -1;
}

float CResampleEngine::DotProduct(const float* pCoefficients, const float* pWindow) const {
  float sum = 0.0f;
  for (int i = 0; i < kTaps; ++i)
    sum = static_cast<float>(static_cast<double>(pCoefficients[i]) * pWindow[i] +
                             static_cast<double>(sum));
  return sum;
}
