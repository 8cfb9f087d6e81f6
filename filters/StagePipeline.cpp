#include "StagePipeline.h"

#include "Status.h"

int32_t CStagePipeline::Append(IFilterStage* stage) {
  if (!stage || nofStages == kMaxNofStages) return VQStatus::kBuildFailed;
  Release();
  steps[nofStages++].stage = stage;
  return VQStatus::kOk;
}

int32_t CStagePipeline::Build(int32_t maxNofInputSamples_) {
  Release();
  maxNofInputSamples = maxNofInputSamples_;
  int32_t input = maxNofInputSamples;
  for (int32_t i = 0; i < nofStages; ++i) {
    Step& step = steps[i];
    int32_t length = step.stage->GetMaximumNofOutputSamples(input);
    if (length < 0) {
      Release();
      return VQStatus::kBuildFailed;
    }
    // A largest block too small to give any output still gets a buffer; the
    // block itself is refused where it is used.
    if (length < 1) length = 1;
    step.buffer = nspMakeSamples(length);
    if (!step.buffer) {
      Release();
      return VQStatus::kBuildFailed;
    }
    step.bufferLength = length;
    input = length;
  }
  built = true;
  return VQStatus::kOk;
}

void CStagePipeline::Release() {
  for (Step& step : steps) {
    step.buffer.reset();
    step.bufferLength = 0;
  }
  built = false;
}

void CStagePipeline::Clear() {
  Release();
  for (Step& step : steps) step.stage = nullptr;
  nofStages = 0;
  maxNofInputSamples = 0;
}

void CStagePipeline::Restart() {
  for (int32_t i = 0; i < nofStages; ++i) steps[i].stage->Restart();
}

int32_t CStagePipeline::PassBlock(int32_t n, const float* pIn, const float** ppBlock,
                                  int32_t* pCount) {
  *ppBlock = pIn;
  *pCount = n;
  if (n < 0) return VQStatus::kBlockRejected;
  if (nofStages == 0) return VQStatus::kOk;
  // The buffers are sized for the largest block.
  if (!built || n > maxNofInputSamples) return VQStatus::kBlockRejected;
  for (int32_t i = 0; i < nofStages; ++i) {
    Step& step = steps[i];
    int32_t written = 0;
    if (step.stage->DoBlock(*pCount, *ppBlock, &written, step.buffer.get()) != VQStatus::kOk)
      return VQStatus::kBlockRejected;
    *ppBlock = step.buffer.get();
    *pCount = written;
  }
  return VQStatus::kOk;
}

int32_t CStagePipeline::ToInputCount(int32_t outputCount) const {
  if (nofStages > 0 && !built) return VQStatus::kNotInitialised;
  int32_t count = outputCount;
  for (int32_t i = nofStages - 1; i >= 0; --i) {
    const IFilterStage& stage = *steps[i].stage;
    count = stage.GetMinimumNofInputSamples(count);
    if (count < 0) return count;
    // A stage's count rule need not include the shortest block it accepts.
    const int32_t shortest = stage.GetShortestBlock();
    if (count < shortest) count = shortest;
  }
  return count;
}

double CStagePipeline::ToInputInstant(double outputInstant) const {
  double instant = outputInstant;
  for (int32_t i = nofStages - 1; i >= 0; --i) instant = steps[i].stage->ToInputInstant(instant);
  return instant;
}
