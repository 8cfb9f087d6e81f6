// The engine's multi-channel stream (CMultiChannelStream, mode 3) as a pump
// source: vqresample's streaming path. The outputs go into rows of its own,
// long enough for any block the pump passes.
#pragma once

#include <cstdint>
#include <vector>

#include "IPumpSource.h"
#include "MultiChannelStream.h"

class CStreamPumpSource : public IPumpSource {
 public:
  explicit CStreamPumpSource(int32_t channels = 1) : channels(channels) {}
  CStreamPumpSource(const CStreamPumpSource&) = delete;
  CStreamPumpSource& operator=(const CStreamPumpSource&) = delete;

  // The channels the next Configure sets up.
  void SetChannels(int32_t count) { channels = count; }

  int32_t Channels() const override { return channels; }
  int32_t Configure(int32_t inputRate, int32_t outputRate, int32_t maxBlock) override;
  int32_t GetMinimumNofInputSamples(int32_t outputs) const override {
    return stream.GetMinimumNofInputSamples(outputs);
  }
  int32_t GetMaximumNofOutputSamples(int32_t samples) const override {
    return stream.GetMaximumNofOutputSamples(samples);
  }
  double GetStreamStartInstant() const override { return stream.GetStreamStartInstant(); }
  int32_t Pass(int32_t n, const float* const* in, int32_t* pCount,
               const float* const** ppOut) override;

 private:
  CMultiChannelStream stream;
  int32_t channels = 1;
  std::vector<std::vector<float>> rows;
  std::vector<float*> outList;
};
