// Converts the channels of a file with the streaming engine (mode 3), the
// resampler object's path (--stream), so that the result is aligned with the
// file and has the length the ratio implies. All channels go through one
// multi-channel stream (CMultiChannelStream), which reads them at the same
// positions; each channel's result has the bits of a converter of that
// channel alone. The pump below sees the stream only as a block source
// (IBlockSource): C planar blocks in, C output blocks of one count out.
//
// Alignment. Output m of an engine stream stands for input instant
// T0 + m * r (r = inRate / outRate, T0 = GetStreamStartInstant()). The
// converter puts Z leading zeros before the file and drops the first N
// outputs, with Z = T0 + N * r as closely as integers allow, so the first
// kept output stands for the file's first frame. N is the smallest count
// whose error is at most kAlignmentTolerance input samples; when no N up to
// kMaxLeadingZeros zeros reaches that, the N with the smallest error. The
// error that remains is AlignmentError().
//
// Length. A file of F frames gives ceil(F * outRate / inRate) outputs: every
// output instant m * r that lies in [0, F). At the end the converter feeds
// zeros until the stream covers the last of them (with a margin for the
// engine's single-precision step), flushes the engine and keeps exactly
// that many outputs.
//
// Blocks. Input is re-cut into blocks of BlockSize() samples (the last one
// padded with zeros), so the result does not depend on how the caller
// splits the channel.
#pragma once

#include <cstdint>
#include <vector>

#include "ChannelResampler.h"
#include "MultiChannelResampler.h"
#include "MultiChannelStream.h"

class CChannelConverter : public CChannelResampler, public CMultiChannelResampler {
 public:
  // Own statuses, below the engine's.
  static constexpr int32_t kUnsupported = -20;  // the engine cannot convert this pair of rates
  static constexpr int32_t kLengthMismatch =
      -21;  // the engine delivered a different count than owed
  static constexpr int32_t kOutOfMemory = -22;

  static constexpr int32_t kDefaultBlock = 4096;
  static constexpr int32_t kMaxBlock = 1 << 22;

  CChannelConverter() = default;
  CChannelConverter(const CChannelConverter&) = delete;
  CChannelConverter& operator=(const CChannelConverter&) = delete;

  // Configures the stream and the alignment; 0 or a negative status.
  int32_t Initialize(int32_t inputRate, int32_t outputRate, int32_t channels) override;
  // Feeds frames of every channel (any count); appends the finished outputs.
  int32_t Process(const float* const* pIn, int64_t count, std::vector<float>* out) override;
  // Ends the file; appends the remaining outputs. Initialize again to reuse.
  int32_t Finish(std::vector<float>* out) override;

  // The same for a single channel.
  int32_t Initialize(int32_t inputRate, int32_t outputRate) override {
    return Initialize(inputRate, outputRate, 1);
  }
  int32_t Process(const float* pIn, int64_t count, std::vector<float>& out) override {
    return Process(&pIn, count, &out);
  }
  int32_t Finish(std::vector<float>& out) override { return Finish(&out); }

  // ceil(frames * outputRate / inputRate), without overflow.
  static int64_t OutputLength(int64_t frames, int32_t inputRate, int32_t outputRate);
  static const char* toString(int32_t status);

  int64_t LeadingZeros() const { return leadingZeros; }
  int64_t DroppedOutputs() const { return droppedOutputs; }
  // Z - (T0 + N * r): how far (in input samples) the first kept output lies
  // after the file's first frame.
  double AlignmentError() const { return alignmentError; }
  int32_t BlockSize() const { return blockSize; }
  int32_t MinimumBlock() const { return minimumBlock; }

 private:
  // Feeds count frames of every channel, or zeros with pIn null.
  int32_t Push(const float* const* pIn, int64_t count, std::vector<float>* out);
  int32_t PushZeros(int64_t count, std::vector<float>* out);
  int32_t FeedPending(std::vector<float>* out);
  int32_t Feed(int32_t n, const float* const* in, std::vector<float>* out);
  void Keep(int32_t count, std::vector<float>* out);

  CMultiChannelStream stream;
  IBlockSource& source = stream;
  int32_t channels = 0;
  int32_t inputRate = 0;
  int32_t outputRate = 0;
  int32_t blockSize = 0;
  int32_t minimumBlock = 0;
  bool configured = false;
  int64_t leadingZeros = 0;
  int64_t droppedOutputs = 0;
  double alignmentError = 0.0;
  double startInstant = 0.0;

  std::vector<std::vector<float>> pending;  // the block being filled, per channel
  int32_t pendingCount = 0;
  std::vector<std::vector<float>> sourceOut;
  std::vector<const float*> inList;
  std::vector<float*> outList;
  int64_t zerosOwed = 0;      // leading zeros not yet pushed
  int64_t streamSamples = 0;  // samples pushed into the stream, zeros included
  int64_t fileFrames = 0;     // frames of the file pushed so far
  int64_t produced = 0;       // engine outputs so far
  int64_t kept = 0;           // outputs handed out
  int64_t keepLimit = 0;      // outputs to hand out in all
};
