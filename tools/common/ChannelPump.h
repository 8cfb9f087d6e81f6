// Pumps the channels of a file through a streaming converter (IPumpSource),
// so that the result is aligned with the file and has the length the ratio
// implies. Both tools' streaming paths run through it: vqresample's
// (CChannelConverter, over the engine's multi-channel stream) and vqhost's
// (CHostChannel, over the server's resampler object).
//
// Alignment. Output m of a stream stands for input instant T0 + m * r
// (r = inRate / outRate, T0 = GetStreamStartInstant()). The pump puts Z
// leading zeros before the file and drops the first N outputs, with
// Z = T0 + N * r as closely as integers allow (AlignStream), so the first
// kept output stands for the file's first frame. The error that remains is
// AlignmentError().
//
// Length. A file of F frames gives ceil(F * outRate / inRate) outputs: every
// output instant m * r that lies in [0, F). At the end the pump feeds zeros
// until the stream covers the last of them (with a margin for the engine's
// single-precision step), flushes the source and keeps exactly that many
// outputs; a source that delivers another count fails with kLengthMismatch.
//
// Blocks. Input is re-cut into blocks of BlockSize() samples (the last one
// padded with zeros to one the source accepts), so the result does not
// depend on how the caller splits the channels. The block is kDefaultBlock,
// shorter for steep upward ratios (their outputs stay near 65536 a block),
// longer where the source needs a longer first block.
#pragma once

#include <cstdint>
#include <vector>

#include "IPumpSource.h"
#include "PlanarBlock.h"

class CChannelPump {
 public:
  // Own statuses, below the engine's: the source cannot convert this pair of
  // rates; the source delivered another count than owed; no memory.
  static constexpr int32_t kUnsupported = -20;
  static constexpr int32_t kLengthMismatch = -21;
  static constexpr int32_t kOutOfMemory = -22;

  static constexpr int32_t kDefaultBlock = 4096;
  static constexpr int32_t kMaxBlock = 1 << 22;

  CChannelPump() = default;
  CChannelPump(const CChannelPump&) = delete;
  CChannelPump& operator=(const CChannelPump&) = delete;

  // Configures the source (which must outlive the pump's use of it) and
  // plans the alignment; 0 or a negative status.
  int32_t Initialize(IPumpSource* source, int32_t inputRate, int32_t outputRate);
  // Forgets the source: Process and Finish refuse until Initialize.
  void Close() { configured = false; }
  // Feeds frames of every channel (any count, pIn[c] for channel c); appends
  // the finished outputs to out[c].
  int32_t Process(const float* const* pIn, int64_t count, std::vector<float>* out);
  // Ends the file; appends the remaining outputs. Initialize again to reuse.
  int32_t Finish(std::vector<float>* out);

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
  int32_t Plan();
  // Feeds count frames of every channel, or zeros with pIn null.
  int32_t Push(const float* const* pIn, int64_t count, std::vector<float>* out);
  int32_t PushZeros(int64_t count, std::vector<float>* out);
  int32_t FeedPending(std::vector<float>* out);
  int32_t Feed(int32_t n, const float* const* in, std::vector<float>* out);
  void Keep(const float* const* rows, int32_t count, std::vector<float>* out);
  int32_t PushTail(int64_t owed, std::vector<float>* out);

  IPumpSource* source = nullptr;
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

  CPlanarBlock pending;       // the block being filled
  int64_t zerosOwed = 0;      // leading zeros not yet pushed
  int64_t streamSamples = 0;  // samples pushed into the stream, zeros included
  int64_t fileFrames = 0;     // frames of the file pushed so far
  int64_t produced = 0;       // source outputs so far
  int64_t kept = 0;           // outputs handed out
  int64_t keepLimit = 0;      // outputs to hand out in all
};
