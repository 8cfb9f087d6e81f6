// One channel of a file converted to another rate: what the file converter
// needs of a converter, whichever timing it keeps.
#pragma once

#include <cstdint>
#include <vector>

class CChannelResampler {
 public:
  virtual ~CChannelResampler() = default;

  // Configures for a pair of rates; 0 or a negative status.
  virtual int32_t Initialize(int32_t inputRate, int32_t outputRate) = 0;
  // Feeds frames of this channel (any count); appends the finished outputs.
  virtual int32_t Process(const float* pIn, int64_t count, std::vector<float>& out) = 0;
  // Ends the file; appends the remaining outputs, ceil(frames * out / in) in all.
  virtual int32_t Finish(std::vector<float>& out) = 0;
};
