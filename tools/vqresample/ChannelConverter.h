// Converts the channels of a file with the streaming engine (mode 3), the
// resampler object's path (--stream), so that the result is aligned with the
// file and has the length the ratio implies (CChannelPump holds the timing
// rules). All channels go through one multi-channel stream
// (CMultiChannelStream), which reads them at the same positions; each
// channel's result has the bits of a converter of that channel alone.
#pragma once

#include <cstdint>
#include <vector>

#include "ChannelPump.h"
#include "ChannelResampler.h"
#include "MultiChannelResampler.h"
#include "StreamPumpSource.h"

class CChannelConverter : public CChannelResampler, public CMultiChannelResampler {
 public:
  static constexpr int32_t kUnsupported = CChannelPump::kUnsupported;
  static constexpr int32_t kLengthMismatch = CChannelPump::kLengthMismatch;
  static constexpr int32_t kOutOfMemory = CChannelPump::kOutOfMemory;

  CChannelConverter() = default;
  CChannelConverter(const CChannelConverter&) = delete;
  CChannelConverter& operator=(const CChannelConverter&) = delete;

  // Configures the stream and the alignment; 0 or a negative status.
  int32_t Initialize(int32_t inputRate, int32_t outputRate, int32_t channels) override;
  // Feeds frames of every channel (any count); appends the finished outputs.
  int32_t Process(const float* const* pIn, int64_t count, std::vector<float>* out) override {
    return pump.Process(pIn, count, out);
  }
  // Ends the file; appends the remaining outputs. Initialize again to reuse.
  int32_t Finish(std::vector<float>* out) override { return pump.Finish(out); }

  // The same for a single channel.
  int32_t Initialize(int32_t inputRate, int32_t outputRate) override {
    return Initialize(inputRate, outputRate, 1);
  }
  int32_t Process(const float* pIn, int64_t count, std::vector<float>& out) override {
    return Process(&pIn, count, &out);
  }
  int32_t Finish(std::vector<float>& out) override { return Finish(&out); }

  static int64_t OutputLength(int64_t frames, int32_t inputRate, int32_t outputRate) {
    return CChannelPump::OutputLength(frames, inputRate, outputRate);
  }
  static const char* toString(int32_t status) { return CChannelPump::toString(status); }

  // The timing plan: the block size, the leading zeros, the dropped outputs.
  const CChannelPump& Pump() const { return pump; }

 private:
  CStreamPumpSource source;
  CChannelPump pump;
};
