// Converts the channels of a file with exact timing: output j stands for
// input instant j * in / out exactly, at every ratio and over any length.
// Every channel is read at the same positions: they are formed once, and so
// is each output's set of kernel coefficients, for all channels; each
// channel's outputs have the bits a converter of that channel alone gives
// (CExactChannelConverter is this class with one channel).
//
// Signal path. The engine's own front end (CResampleFrontEnd: octave chain
// and lowpass stage, planned and built as in streaming mode), one per
// channel, then the 14-tap
// kernel (CResampleKernel). Only where the kernel reads differs. The engine
// advances a single-precision position by a single-precision step; here the
// position of output j in kernel-stage samples is the rational number
// (j * P + C) / M, kept as an integer part and a remainder that advance by
// exact integer steps. The kernel gets only the fraction, remainder / M
// rounded to single precision, and the window starts at the integer part
// counted from the first kernel-stage sample held, so no error accumulates;
// runs of such outputs go to the kernel's batch path at once.
//
// Alignment. The front end says which input instant kernel-stage sample s
// stands for (every stage is linear-phase): s / R + B with R its rate factor,
// a power of two, and B * R a whole number. Z leading zeros put the first
// output's window inside the stream; they enter C, so output 0 stands for
// the file's first frame exactly.
//
// Position error. The fraction is rounded once to single precision (at most
// 2^-25 kernel-stage samples, as it lies below 1) and the kernel rounds
// 20 times it to single precision (at most 2^-20 phase steps, 2^-20 / 20
// samples); together at most 7.8e-8 kernel-stage samples, and since the
// kernel-stage step is at least 4/3, at most 5.9e-8 output samples, for
// every output of every file.
//
// Equal rates pass the samples through unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "MultiChannelResampler.h"
#include "PlanarBlock.h"
#include "ResampleFrontEnd.h"
#include "ResampleKernel.h"

class CMultiChannelExactConverter : public CMultiChannelResampler {
 public:
  static constexpr int32_t kUnsupported = -20;
  static constexpr int32_t kLengthMismatch = -21;
  static constexpr int32_t kOutOfMemory = -22;

  static constexpr int32_t kDefaultBlock = 4096;
  static constexpr int32_t kMaxBlock = 1 << 22;

  CMultiChannelExactConverter();
  ~CMultiChannelExactConverter() override;
  CMultiChannelExactConverter(const CMultiChannelExactConverter&) = delete;
  CMultiChannelExactConverter& operator=(const CMultiChannelExactConverter&) = delete;

  // Configures for a pair of rates and a channel count (at least 1); 0 or a
  // negative status.
  int32_t Initialize(int32_t inputRate, int32_t outputRate, int32_t channels) override;
  // Feeds count frames of every channel (pIn[c]); appends the finished
  // outputs of channel c to out[c], the same count for every channel.
  int32_t Process(const float* const* pIn, int64_t count, std::vector<float>* out) override;
  // Ends the file; appends the remaining outputs, ceil(frames * out / in) in
  // all per channel. Initialize again to reuse.
  int32_t Finish(std::vector<float>* out) override;

  // ceil(frames * outputRate / inputRate), without overflow: the outputs a
  // file of that many frames gives.
  static int64_t OutputLength(int64_t frames, int32_t inputRate, int32_t outputRate);

  int32_t Channels() const { return channels; }
  bool PassThrough() const { return passThrough; }
  int64_t LeadingZeros() const { return leadingZeros; }
  int32_t BlockSize() const { return blockSize; }
  // The stages in use: the engine's plan for mode 3.
  const CResampleFrontEnd::Plan& FrontEnd() const { return plan; }

 private:
  int32_t Configure();
  void Advance(int64_t outputs);
  // Feeds count frames of every channel, or zeros with pIn null.
  int32_t Push(const float* const* pIn, int64_t count, std::vector<float>* out);
  int32_t RunBlock(std::vector<float>* out);
  void Emit(std::vector<float>* out);
  void ReleaseStages();

  CResampleKernel kernel;
  CResampleFrontEnd::Plan plan;
  int32_t channels = 0;
  // Per channel: the front end, the block being filled and the kernel-stage
  // samples held (all channels hold the same count).
  std::unique_ptr<CResampleFrontEnd[]> frontEnds;
  CPlanarBlock pending;
  std::vector<std::vector<float>> buffers;
  std::vector<const float*> blockList;
  std::vector<float*> outList;

  int32_t inputRate = 0;
  int32_t outputRate = 0;
  int32_t blockSize = 0;
  bool configured = false;
  bool passThrough = false;
  int64_t leadingZeros = 0;

  int64_t fileFrames = 0;

  // The buffers hold kernel-stage samples from global index bufferStart on.
  int64_t bufferStart = 0;

  // Position of the next output: whole + remainder / denominator, advancing
  // by stepWhole + stepRemainder / denominator.
  int64_t whole = 0;
  int64_t remainder = 0;
  int64_t denominator = 1;
  int64_t stepWhole = 0;
  int64_t stepRemainder = 0;
  int64_t emitted = 0;
  int64_t limit = INT64_MAX;  // outputs owed, once the file's length is known
};
