// The channels of a file converted to another rate: what the file converter
// needs of a converter, whichever timing it keeps. Every channel is fed the
// same number of frames and gives the same number of outputs.
#pragma once

#include <cstdint>
#include <vector>

class CMultiChannelResampler {
 public:
  virtual ~CMultiChannelResampler() = default;

  // Configures for a pair of rates and a channel count; 0 or a negative status.
  virtual int32_t Initialize(int32_t inputRate, int32_t outputRate, int32_t channels) = 0;
  // Feeds count frames of every channel (pIn[c]); appends channel c's
  // finished outputs to out[c].
  virtual int32_t Process(const float* const* pIn, int64_t count, std::vector<float>* out) = 0;
  // Ends the file; appends the remaining outputs, ceil(frames * out / in) in
  // all per channel.
  virtual int32_t Finish(std::vector<float>* out) = 0;
};
