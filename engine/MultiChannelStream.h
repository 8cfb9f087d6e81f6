// CMultiChannelStream: C channels of one stream through the streaming engine
// (mode 3), read at the same positions. Each channel has its own front end
// (octave chain and lowpass stage) and kernel history; the positions, and
// each output's kernel coefficients, are formed once for all channels. Every
// channel gives exactly the outputs a CResampleEngine in mode 3 gives for the
// same block sequence, and the counts, refusals, flush and restarts follow
// the engine's conventions (ResampleEngine.h) for all channels at once.
#pragma once

#include <cstdint>

#include "ResampleEngine.h"

class CMultiChannelStream {
 public:
  static constexpr int32_t kStreamingMode = 3;

  CMultiChannelStream() = default;
  CMultiChannelStream(const CMultiChannelStream&) = delete;
  CMultiChannelStream& operator=(const CMultiChannelStream&) = delete;

  // The engine's Initialize in mode 3 for channels channels (at least 1);
  // 0 or the engine's status.
  int32_t Initialize(int32_t inputRate, int32_t outputRate, int32_t channels,
                     int32_t maxNofInputSamples);
  int32_t Reset();

  int32_t Channels() const { return channels; }
  int32_t GetMinimumNofInputSamples(int32_t outputs) const;
  int32_t GetMaximumNofOutputSamples(int32_t samples) const;
  // The input instant output 0 of a stream stands for (in input samples).
  double GetStreamStartInstant() const;
  // n samples of every channel, in[c] (n = 0 flushes, in is not read); the
  // outputs into out[c], *pCount of them per channel, with room for
  // GetMaximumNofOutputSamples(n). 0 or a negative status.
  int32_t DoBlock(int32_t n, const float* const* in, int32_t* pCount, float* const* out);

 private:
  CResampleEngine engine;
  int32_t channels = 0;
};
