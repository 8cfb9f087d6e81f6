// A streaming converter of C channels as CChannelPump drives it: the engine's
// multi-channel stream natively, the server's resampler object through COM.
// Configure sets it up for blocks of up to maxBlock samples per channel;
// Pass takes one block of planar samples per channel, all of one length (0
// flushes, in is not read), and points *ppOut at one row of outputs per
// channel, *pCount of them in each, valid until the next call. The counts
// follow the streaming engine's conventions (ResampleEngine.h): a first block
// of at least GetMinimumNofInputSamples(0) samples, at most
// GetMaximumNofOutputSamples(n) outputs per channel.
#pragma once

#include <cstdint>

class IPumpSource {
 public:
  virtual ~IPumpSource() = default;

  virtual int32_t Channels() const = 0;
  // 0 or a negative status; the engine's kBadArgument when maxBlock is too
  // short for the pair of rates (a longer block may do).
  virtual int32_t Configure(int32_t inputRate, int32_t outputRate, int32_t maxBlock) = 0;
  virtual int32_t GetMinimumNofInputSamples(int32_t outputs) const = 0;
  virtual int32_t GetMaximumNofOutputSamples(int32_t samples) const = 0;
  // The input instant output 0 of a stream stands for (in input samples).
  virtual double GetStreamStartInstant() const = 0;
  // 0 or a negative status.
  virtual int32_t Pass(int32_t n, const float* const* in, int32_t* pCount,
                       const float* const** ppOut) = 0;
};
