// A streaming converter of C channels as a pump sees it: it takes one block
// of planar samples per channel, all of one length, and returns one block of
// outputs per channel, all of one count. The counts follow the streaming
// engine's conventions (ResampleEngine.h): a first block of at least
// GetMinimumNofInputSamples(0) samples, room for
// GetMaximumNofOutputSamples(n) outputs per channel, a block of 0 samples
// flushes, a refused block restarts the stream.
#pragma once

#include <cstdint>

class IBlockSource {
 public:
  virtual ~IBlockSource() = default;

  virtual int32_t Channels() const = 0;
  virtual int32_t GetMinimumNofInputSamples(int32_t outputs) const = 0;
  virtual int32_t GetMaximumNofOutputSamples(int32_t samples) const = 0;
  // The input instant output 0 of a stream stands for (in input samples).
  virtual double GetStreamStartInstant() const = 0;
  // n samples of every channel, in[c] (n = 0 flushes, in is not read); the
  // outputs into out[c], *pCount of them per channel. 0 or a negative status.
  virtual int32_t DoBlock(int32_t n, const float* const* in, int32_t* pCount,
                          float* const* out) = 0;
};
