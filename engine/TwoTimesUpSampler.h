// CTwoTimesUpSampler: doubles the rate of a stream of singles with the
// streaming two-times stage (the fixed 49-tap lowpass). The first block
// after Initialize or Restart gives its first 25 samples to the stage's
// history and yields 2(n - 25); every later block yields 2n. Output 2t is
// centred on input t + 12 of the stream.
//
// Every block needs at least kShortestBlock samples; a block refused for any
// reason (too short, missing pointers, not configured) changes no stream state.
#pragma once

#include <cstdint>

#include "UpSampleMultiPrecision.h"

class CTwoTimesUpSampler {
 public:
  static constexpr int32_t kShortestBlock = 50;

  CTwoTimesUpSampler() = default;
  CTwoTimesUpSampler(const CTwoTimesUpSampler&) = delete;
  CTwoTimesUpSampler& operator=(const CTwoTimesUpSampler&) = delete;

  // Configures the stage for a new stream; 0 or a negative status.
  int32_t Initialize();
  bool IsConfigured() const { return configured; }
  // The stage's taps (49), or -3 before Initialize. Blocks must be longer.
  int32_t GetNofTaps();
  // 2 * n, the most a block of n samples yields; -5 for a count that is
  // negative or whose double does not fit 32 bits; -3 before Initialize.
  int32_t GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const;
  // The same count configured or not: the room a holder that sizes its
  // buffer before the stage sees the block makes for it (2 * n, or -5).
  static int32_t GetOutputRoom(int32_t NoOfInputSamples);
  // Converts one block into pOutSamples, which holds
  // GetMaximumNofOutputSamples(NoOfInSamples) singles. 0; -3 before
  // Initialize; -4 for a block shorter than kShortestBlock; -5 for missing
  // pointers or a count out of range; -2 when the stage fails.
  int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                  float* pOutSamples);
  // A new stream with the same configuration; allocates nothing.
  void Restart();
  // 12: output 2t is centred on input t + 12.
  int32_t GetDelay() const { return stage.GetDelay(); }

 private:
  CUpSampleMultiPrecision stage;
  bool configured = false;
};
