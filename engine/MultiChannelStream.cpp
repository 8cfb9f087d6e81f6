#include "MultiChannelStream.h"

int32_t CMultiChannelStream::Initialize(int32_t inputRate, int32_t outputRate, int32_t count,
                                        int32_t maxNofInputSamples) {
  channels = 0;
  if (count < 1) return VQStatus::kBadArgument;
  int32_t status = engine.Initialize(inputRate, outputRate, kStreamingMode, 0, maxNofInputSamples);
  if (status == VQStatus::kOk) status = engine.SetChannels(count);
  if (status != VQStatus::kOk) return status;
  channels = count;
  return VQStatus::kOk;
}

int32_t CMultiChannelStream::Reset() {
  return engine.Reset();
}

int32_t CMultiChannelStream::GetMinimumNofInputSamples(int32_t outputs) const {
  return engine.GetMinimumNofInputSamples(outputs);
}

int32_t CMultiChannelStream::GetMaximumNofOutputSamples(int32_t samples) const {
  return engine.GetMaximumNofOutputSamples(samples);
}

double CMultiChannelStream::GetStreamStartInstant() const {
  return engine.GetStreamStartInstant();
}

int32_t CMultiChannelStream::DoBlock(int32_t n, const float* const* in, int32_t* pCount,
                                     float* const* out) {
  if (channels == 0) {
    if (pCount) *pCount = 0;
    return VQStatus::kNotInitialised;
  }
  return engine.DoBlocks(n, in, pCount, out);
}
