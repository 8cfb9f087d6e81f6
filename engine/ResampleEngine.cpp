#include "ResampleEngine.h"

#include <new>

namespace {

constexpr double kCountLimit = 2147483647.0;

// Round a non-negative single to the nearest integer, halves upward.
int32_t RoundHalfUp(float v) {
  const int32_t whole = static_cast<int32_t>(v);
  return (v - static_cast<float>(whole) >= 0.5f) ? whole + 1 : whole;
}

// What each mode asks of the engine.
struct ModeRules {
  int32_t blockPeriodic;
  int32_t stretchStep;
  bool frontEnd;
  bool streamingStages;
};
constexpr ModeRules kModes[] = {
    {0, 0, false, false},   // 0: kernel only, streaming
    {-1, 0, true, false},   // 1: block-periodic, nominal step
    {-1, -1, true, false},  // 2: block-periodic, step fitted to each block
    {0, 0, true, true},     // 3: streaming through the front end
};

}  // namespace

CResampleEngine::CResampleEngine() = default;

CResampleEngine::~CResampleEngine() = default;

int32_t CResampleEngine::Initialize(int32_t InputSampleRate, int32_t OutputSampleRate,
                                    int32_t mode_, int32_t reserved_, int32_t maxNofInputSamples_) {
  ReleaseChannels();
  frontEnd.Release();
  flushBlock.reset();
  flushBlockLength = 0;

  inputSampleRate = InputSampleRate;
  outputSampleRate = OutputSampleRate;
  mode = mode_;
  reserved = reserved_;
  maxNofInputSamples = maxNofInputSamples_;
  initialised = 0;

  if (InputSampleRate < 1 || OutputSampleRate < 1) return VQStatus::kBadArgument;
  if (static_cast<uint32_t>(mode) >= sizeof kModes / sizeof kModes[0])
    return VQStatus::kBadArgument;
  const ModeRules& rules = kModes[mode];
  blockPeriodic = rules.blockPeriodic;
  stretchStep = rules.stretchStep;
  if (reserved != 0) return VQStatus::kBadArgument;

  const CResampleFrontEnd::Plan plan = CResampleFrontEnd::MakePlan(
      InputSampleRate, OutputSampleRate, rules.frontEnd, rules.streamingStages);
  if (frontEnd.Build(plan, maxNofInputSamples) != VQStatus::kOk) return VQStatus::kBuildFailed;
  kernel.SelectPath();

  float effectiveRate = static_cast<float>(InputSampleRate);
  if (plan.useChain) effectiveRate = effectiveRate * plan.rateFactor;
  nominalStep = static_cast<float>(static_cast<double>(effectiveRate) /
                                   static_cast<double>(static_cast<float>(OutputSampleRate)));
  initialised = -1;
  Restart();

  int32_t status = CheckBlockLimits();
  // The flush's zeros: the shortest block, which pushes out every output
  // owed in most configurations; a stream whose flush needs more (known at
  // its first block) grows them once. Never the largest block itself, which
  // may be huge.
  if (status == VQStatus::kOk && !blockPeriodic && !ResizeFlush(GetMinimumNofInputSamples(0)))
    status = VQStatus::kBuildFailed;
  if (status != VQStatus::kOk) {
    initialised = 0;
    frontEnd.Release();
    flushBlock.reset();
    flushBlockLength = 0;
  }
  return status;
}

int32_t CResampleEngine::CheckBlockLimits() const {
  // A configuration whose largest block cannot be served, or whose counts do
  // not fit 32 bits, is refused as a whole: the caller sizes nothing from it.
  const int32_t shortest = GetMinimumNofInputSamples(0);
  if (shortest < 0) return VQStatus::kBuildFailed;
  if (maxNofInputSamples < shortest || GetMaximumNofOutputSamples(maxNofInputSamples) < 0)
    return VQStatus::kBadArgument;
  return VQStatus::kOk;
}

bool CResampleEngine::ResizeFlush(int32_t length) {
  std::unique_ptr<float[]> zeros(new (std::nothrow) float[length]());
  if (!zeros) return false;
  flushBlock = std::move(zeros);
  flushBlockLength = length;
  return true;
}

void CResampleEngine::ReleaseChannels() {
  channels = 1;
  moreFrontEnds.reset();
  histories.reset();
  blockList.reset();
  historyList.reset();
  flushList.reset();
}

int32_t CResampleEngine::SetChannels(int32_t count) {
  ReleaseChannels();
  if (!initialised || count < 1) return VQStatus::kBadArgument;
  if (count == 1) return VQStatus::kOk;
  const auto n = static_cast<size_t>(count);
  moreFrontEnds.reset(new (std::nothrow) CResampleFrontEnd[n - 1]);
  histories.reset(new (std::nothrow) float[n * kHistory]());
  blockList.reset(new (std::nothrow) const float*[n]);
  historyList.reset(new (std::nothrow) float*[n]);
  flushList.reset(new (std::nothrow) const float*[n]);
  bool built = moreFrontEnds && histories && blockList && historyList && flushList;
  for (size_t c = 0; built && c + 1 < n; ++c)
    built = moreFrontEnds[c].Build(frontEnd.GetPlan(), maxNofInputSamples) == VQStatus::kOk;
  if (!built) {
    ReleaseChannels();
    return VQStatus::kBuildFailed;
  }
  for (size_t c = 0; c < n; ++c) historyList[c] = histories.get() + c * kHistory;
  channels = count;
  Restart();
  return VQStatus::kOk;
}

void CResampleEngine::Restart() {
  frontEnd.Restart();
  kernel.ClearHistory();
  for (int32_t c = 1; c < channels; ++c) moreFrontEnds[c - 1].Restart();
  if (channels > 1)
    for (int32_t i = 0; i < channels * kHistory; ++i) histories[i] = 0.0f;
  step = nominalStep;
  outputIndex = -1;
  primingCount = -1;
  carry = 0.0f;
  blockOutputCount = 0;
  wrapAllowance = 0;
}

int32_t CResampleEngine::CountKernelInput(int32_t RequiredNoOfOutputSamples) const {
  const double span = static_cast<double>(step) * RequiredNoOfOutputSamples;
  if (span >= kCountLimit - 1.0) return VQStatus::kBadArgument;
  int32_t b = static_cast<int32_t>(span) + 1;
  if (b < kTaps) b = kTaps;
  return b;
}

int32_t CResampleEngine::GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const {
  if (!initialised) return VQStatus::kNotInitialised;
  if (RequiredNoOfOutputSamples < 0) return VQStatus::kBadArgument;
  const int32_t b = CountKernelInput(RequiredNoOfOutputSamples);
  if (b < 0) return b;
  return frontEnd.ToEngineInputCount(b);
}

int32_t CResampleEngine::GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const {
  if (!initialised) return VQStatus::kNotInitialised;
  const int32_t shortest = GetMinimumNofInputSamples(0);
  if (shortest < 0) return shortest;
  if (NoOfInputSamples < shortest) return VQStatus::kBadArgument;
  const double rateFactor = static_cast<double>(frontEnd.GetPlan().rateFactor);
  const double a = static_cast<double>(static_cast<int64_t>(rateFactor * NoOfInputSamples)) + 1.0;
  // Mode 2 refits step to each block and the next block starts again from
  // nominalStep: the smaller of the two bounds every block.
  const float bound = (stretchStep && nominalStep < step) ? nominalStep : step;
  const double outputs = a / static_cast<double>(bound);
  if (outputs >= kCountLimit - 1.0) return VQStatus::kBadArgument;
  return static_cast<int32_t>(outputs) + 1;
}

int32_t CResampleEngine::Reset() {
  if (!initialised) return VQStatus::kNotInitialised;
  Restart();
  return VQStatus::kOk;
}

int32_t CResampleEngine::PrimingInstants() const {
  // The first output instant whose window starts at or after the stream's
  // first sample: the first j with single(j * step) >= kKernelDelay. The
  // rounded position grows monotonically with j, so start just below the
  // estimate and walk.
  const double s = static_cast<double>(step);
  auto position = [s](int64_t j) { return static_cast<float>(static_cast<double>(j) * s); };
  int64_t j = static_cast<int64_t>(static_cast<double>(kKernelDelay) / s) - 2;
  if (j < 0) j = 0;
  while (j > 0 && position(j) >= static_cast<float>(kKernelDelay)) --j;
  while (position(j) < static_cast<float>(kKernelDelay)) ++j;
  return static_cast<int32_t>(j);
}

double CResampleEngine::GetStreamStartInstant() const {
  if (!initialised || blockPeriodic) return -1.0;
  const int32_t k = PrimingInstants();
  const double t = static_cast<double>(static_cast<float>(static_cast<double>(k) * step));
  // Back through the stages, each by its own delay.
  return frontEnd.ToInputInstant(t);
}

int32_t CResampleEngine::FlushZeros() const {
  // Through a front end the flush is a block like any other: it must fit the
  // work buffers, and its outputs the caller's buffer for the largest block.
  // Without one it is the shortest block, which pushes out every owed output
  // and whose outputs fit GetMaximumNofOutputSamples of that count.
  const int32_t shortest = GetMinimumNofInputSamples(0);
  if (!frontEnd.IsActive()) return shortest;
  const int32_t zeros = flushLength > shortest ? flushLength : shortest;
  return zeros < maxNofInputSamples ? zeros : maxNofInputSamples;
}

int32_t CResampleEngine::RejectBlock() {
  Restart();
  return VQStatus::kBlockRejected;
}

int32_t CResampleEngine::DoBlock(int32_t NoOfInSamples, const float* pInSamples,
                                 int32_t* pNoOfOutSamples, float* pOutSamples) {
  if (pNoOfOutSamples) *pNoOfOutSamples = 0;
  if (!initialised) return VQStatus::kNotInitialised;
  // Missing buffers are refused before anything changes.
  if (!pNoOfOutSamples || !pOutSamples || (NoOfInSamples > 0 && !pInSamples))
    return VQStatus::kBadArgument;
  if (channels > 1) return VQStatus::kBadArgument;
  if (NoOfInSamples != 0)
    return ProcessBlock(NoOfInSamples, &pInSamples, pNoOfOutSamples, &pOutSamples);
  return Flush(pNoOfOutSamples, &pOutSamples);
}

int32_t CResampleEngine::DoBlocks(int32_t NoOfInSamples, const float* const* in,
                                  int32_t* pNoOfOutSamples, float* const* out) {
  if (pNoOfOutSamples) *pNoOfOutSamples = 0;
  if (!initialised) return VQStatus::kNotInitialised;
  if (!pNoOfOutSamples || !out || (NoOfInSamples > 0 && !in)) return VQStatus::kBadArgument;
  for (int32_t c = 0; c < channels; ++c)
    if (!out[c] || (NoOfInSamples > 0 && !in[c])) return VQStatus::kBadArgument;
  if (NoOfInSamples != 0) return ProcessBlock(NoOfInSamples, in, pNoOfOutSamples, out);
  return Flush(pNoOfOutSamples, out);
}

int32_t CResampleEngine::Flush(int32_t* pNoOfOutSamples, float* const* out) {
  if (blockPeriodic) {
    Restart();
    return VQStatus::kOk;
  }
  if (primingCount < 0) return RejectBlock();
  const int32_t shortest = GetMinimumNofInputSamples(0);
  if (flushLength < shortest) flushLength = shortest;
  int32_t zeros = FlushZeros();
  // A guard only: the zeros were sized for this flush when the stream began.
  if (zeros > flushBlockLength) zeros = flushBlockLength;
  const float* zeroBlock = flushBlock.get();
  const float* const* in = &zeroBlock;
  if (channels > 1) {
    for (int32_t c = 0; c < channels; ++c) flushList[c] = zeroBlock;
    in = flushList.get();
  }
  const int32_t status = ProcessBlock(zeros, in, pNoOfOutSamples, out);
  if (status == VQStatus::kOk) Restart();
  return status;
}

int32_t CResampleEngine::ProcessBlock(int32_t NoOfInSamples, const float* const* in,
                                      int32_t* pNoOfOutSamples, float* const* out) {
  const float* block = nullptr;
  int32_t count = 0;
  if (frontEnd.Pass(NoOfInSamples, in[0], &block, &count) != VQStatus::kOk) return RejectBlock();
  if (channels > 1) {
    // Every channel's stages count alike; a guard only.
    blockList[0] = block;
    for (int32_t c = 1; c < channels; ++c) {
      int32_t n = 0;
      if (moreFrontEnds[c - 1].Pass(NoOfInSamples, in[c], &blockList[c], &n) != VQStatus::kOk ||
          n != count)
        return RejectBlock();
    }
  }
  if (blockPeriodic && !FitPeriod(NoOfInSamples, &count)) return RejectBlock();
  if (count < kTaps) return RejectBlock();
  if (!blockPeriodic && primingCount < 0 && !PrimeStream(NoOfInSamples, count))
    return RejectBlock();

  // Mode 2 fits blockOutputCount steps into the period; an output beyond them
  // would repeat the first.
  const CResampleKernel::Run run{block,
                                 count,
                                 outputIndex,
                                 step,
                                 carry,
                                 stretchStep ? blockOutputCount : INT32_MAX,
                                 blockPeriodic != 0,
                                 wrapAllowance};
  float end = 0.0f;
  *pNoOfOutSamples =
      channels == 1
          ? kernel.Produce(run, out[0], &end)
          : kernel.Produce(
                run, CResampleKernel::Channels{channels, blockList.get(), historyList.get(), out},
                &end);
  carry = static_cast<float>(static_cast<double>(end) - count);
  outputIndex = -1;
  return VQStatus::kOk;
}

bool CResampleEngine::FitPeriod(int32_t NoOfInSamples, int32_t* pCount) {
  const float rateFactor = frontEnd.GetPlan().rateFactor;
  step = nominalStep;
  const float e = static_cast<float>(static_cast<double>(rateFactor) * NoOfInSamples);
  // The rounded period never exceeds what the stages delivered; a guard only.
  const int32_t period = RoundHalfUp(e);
  if (period < *pCount) *pCount = period;
  blockOutputCount = RoundHalfUp(e / nominalStep);
  if (blockOutputCount < 1) return false;
  wrapAllowance =
      static_cast<int32_t>(static_cast<double>(nominalStep) * blockOutputCount) - *pCount + 1;
  if (stretchStep) step = static_cast<float>(static_cast<double>(e) / blockOutputCount);
  carry = 0.0f;
  outputIndex = -1;
  return true;
}

bool CResampleEngine::PrimeStream(int32_t NoOfInSamples, int32_t count) {
  const float rateFactor = frontEnd.GetPlan().rateFactor;
  primingCount = PrimingInstants();
  outputIndex = primingCount - 1;
  const int64_t lead = static_cast<int64_t>(static_cast<double>(outputIndex) * step);
  const int64_t frontDelay =
      NoOfInSamples - static_cast<int64_t>(static_cast<double>(count) / rateFactor);
  flushLength = static_cast<int32_t>(kTaps / 2 + lead + frontDelay + 1);
  // Once per configuration at most: the same stream start needs the same flush.
  return FlushZeros() <= flushBlockLength || ResizeFlush(FlushZeros());
}

void CResampleEngine::GetCoefficients(float position, int32_t* pFirstIndex,
                                      float* pCoefficients) const {
  kernel.GetCoefficients(position, pFirstIndex, pCoefficients);
}

int32_t CResampleEngine::GetInputWindow(const float* samples, int32_t count, int32_t firstIndex,
                                        const float** ppWindow) {
  // An engine that is not configured (never, or its last Initialize failed)
  // follows the streaming rules, whatever mode it was configured for before.
  const bool periodic = initialised && blockPeriodic;
  return kernel.GetInputWindow(samples, count, firstIndex, periodic, wrapAllowance, ppWindow);
}

float CResampleEngine::DotProduct(const float* pCoefficients, const float* pWindow) const {
  return kernel.DotProduct(pCoefficients, pWindow);
}
