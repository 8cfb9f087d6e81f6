// CResampleEngine: arbitrary-ratio sample-rate conversion of single-precision
// samples with a 14-tap, 21-phase interpolation kernel (CResampleKernel),
// optionally behind a front end (octave chain and lowpass stage,
// CResampleFrontEnd) that keeps the kernel's input band-limited. The engine
// itself holds the stream rules: priming, carry, flush and counts.
//
// Conventions
// -----------
// Status and counts. Every operation returns a 32-bit signed value. Statuses
//   are the negative codes of Status.h (0 is success); count queries
//   return a count (>= 0) or a negative status, told apart by sign.
// Modes. 0: kernel only, streaming. 1: block-periodic with the nominal step.
//   2: block-periodic, step fitted to each block. 3: streaming through the
//   front end. Modes 1 to 3 use the front end.
// Block. One DoBlock call with NoOfInSamples > 0 samples. Streaming modes treat
//   consecutive blocks as one continuous signal: the engine keeps the last 13
//   kernel-stage samples and the read position, so the block boundaries do
//   not change the output sequence (beyond single-precision position
//   rounding). Block-periodic modes treat every block as one period of a
//   periodic signal and carry nothing. A block yields the outputs whose kernel
//   window it completes; the caller provides room for
//   GetMaximumNofOutputSamples(NoOfInSamples) of them.
// First block. The first block of a stream (after Initialize, Reset, a
//   rejected block or a flush) must hold at least GetMinimumNofInputSamples(0)
//   samples; it primes the stream and yields fewer outputs, because the first
//   output instants would need samples before the stream. Modes with a front
//   end take at most maxNofInputSamples samples per block.
// Flush. DoBlock(0, ...) ends a stream: the engine feeds zeros through itself
//   to release the outputs still owed, then resets. A flush before any
//   accepted block is refused (-2); in block-periodic modes a flush only
//   resets. The flush block is never longer than maxNofInputSamples in modes
//   with a front end (GetMinimumNofInputSamples(0) in mode 0), so its outputs
//   fit GetMaximumNofOutputSamples of that count.
// Rejection. A rejected block (-2) produces nothing and resets the engine:
//   the next block starts a new stream. Missing buffers (null pointers) are
//   refused with -5 and change nothing.
// Reset. Reset, a rejection and the end of a flush restart the stream in place:
//   the stages and the kernel drop their history and priming, nothing is
//   allocated, and nothing can fail. The engine never returns -4: a stage's
//   too-short block reaches the caller as -2.
// Block-periodic modes. A block of n samples yields about n / ratio outputs,
//   the first at its first sample; mode 2 stops at that rounded count (one
//   more would repeat the first output).
// Counts. GetMinimumNofInputSamples(n) is the number of input samples a block
//   needs to yield n outputs, counting what a first block needs to pass every
//   stage (0 gives the shortest block accepted); it uses the current step.
//   GetMaximumNofOutputSamples(n) is the most outputs a block of n samples
//   can yield (in mode 2 whatever step the next block is fitted to). A count
//   that does not fit 32 bits is refused with -5.
// Positions. Output m of a block is read at kernel-stage position
//   m * step + carry, counted from the block's first sample; step is the
//   single-precision ratio of kernel-stage rate to output rate.
// Kernel operations. GetCoefficients, GetInputWindow and DotProduct work on an
//   engine that was never initialised; such an engine follows the streaming
//   window rules.
#pragma once

#include <cstdint>
#include <memory>

#include "ResampleFrontEnd.h"
#include "ResampleKernel.h"
#include "Status.h"

class CResampleEngine {
 public:
  static constexpr int32_t kTaps = CResampleKernel::kTaps;
  static constexpr int32_t kPhases = CResampleKernel::kPhases;
  static constexpr int32_t kKernelDelay = CResampleKernel::kKernelDelay;
  static constexpr int32_t kHistory = CResampleKernel::kHistory;

  CResampleEngine();
  ~CResampleEngine();
  CResampleEngine(const CResampleEngine&) = delete;
  CResampleEngine& operator=(const CResampleEngine&) = delete;

  int32_t Initialize(int32_t InputSampleRate, int32_t OutputSampleRate, int32_t mode,
                     int32_t reserved, int32_t maxNofInputSamples);
  int32_t GetMinimumNofInputSamples(int32_t RequiredNoOfOutputSamples) const;
  int32_t GetMaximumNofOutputSamples(int32_t NoOfInputSamples) const;
  int32_t Reset();
  int32_t DoBlock(int32_t NoOfInSamples, const float* pInSamples, int32_t* pNoOfOutSamples,
                  float* pOutSamples);

  // Kernel operations (CResampleKernel), with this engine's window rules.
  // First window index and the 14 coefficients for a read position. Positions
  // below -14 read as -14, positions of 2^31 or more, infinities and NaN as the
  // largest single below 2^31; both give phase row 0.
  void GetCoefficients(float position, int32_t* pFirstIndex, float* pCoefficients) const;
  // -1 with *ppWindow pointing at the 14 window samples, or 0 when the window
  // cannot be formed from this block (for a streaming window past the block
  // end the block's tail then goes into history).
  int32_t GetInputWindow(const float* samples, int32_t count, int32_t firstIndex,
                         const float** ppWindow);
  float DotProduct(const float* pCoefficients, const float* pWindow) const;

  // Input instant, in engine-input samples from the stream's first sample,
  // that output 0 of a stream stands for; output m stands for about this plus
  // m * InputSampleRate / OutputSampleRate. Negative when not initialised or
  // block-periodic.
  double GetStreamStartInstant() const;

 private:
  friend class CResampleEngineProbe;
  friend class CMultiChannelStream;

  // More channels of the same stream (CMultiChannelStream), after a
  // successful Initialize: each has its own front end and kernel history,
  // and every block carries all of them, read at the same positions. 0, or
  // kBuildFailed with the engine back to one channel. Initialize returns to one.
  int32_t SetChannels(int32_t count);
  // DoBlock for every channel: in[c] and out[c] are channel c's.
  int32_t DoBlocks(int32_t NoOfInSamples, const float* const* in, int32_t* pNoOfOutSamples,
                   float* const* out);
  void ReleaseChannels();

  // Back to the start of a stream with the current configuration.
  void Restart();
  // 0, or the status that refuses a configuration whose shortest block
  // exceeds its largest or whose counts do not fit 32 bits.
  int32_t CheckBlockLimits() const;
  // The flush's zeros, length samples; false with the old ones kept when
  // there is no memory.
  bool ResizeFlush(int32_t length);
  int32_t CountKernelInput(int32_t RequiredNoOfOutputSamples) const;
  int32_t PrimingInstants() const;
  // Feeds the zeros that release the outputs still owed, then restarts.
  int32_t Flush(int32_t* pNoOfOutSamples, float* const* out);
  // One block of every channel through the front ends and the kernel (the
  // flush's zeros too).
  int32_t ProcessBlock(int32_t NoOfInSamples, const float* const* in, int32_t* pNoOfOutSamples,
                       float* const* out);
  // Block-periodic: the period, the output count and the step of this block;
  // *pCount becomes the period. False when the block yields no output.
  bool FitPeriod(int32_t NoOfInSamples, int32_t* pCount);
  // Streaming, first block: the priming outputs and the flush this stream
  // needs, its zeros grown to fit; false when they cannot be.
  bool PrimeStream(int32_t NoOfInSamples, int32_t count);
  // Zeros the flush feeds: the owed outputs' reach, at least the shortest block.
  int32_t FlushZeros() const;
  int32_t RejectBlock();

  int32_t initialised = 0;
  int32_t inputSampleRate = 0;
  int32_t outputSampleRate = 0;
  int32_t mode = 0;
  int32_t reserved = 0;
  int32_t maxNofInputSamples = 0;

  int32_t blockPeriodic = 0;
  int32_t stretchStep = 0;

  float step = 0.0f;
  float nominalStep = 0.0f;
  float carry = 0.0f;
  int32_t outputIndex = 0;
  int32_t primingCount = -1;
  int32_t flushLength = 0;
  int32_t blockOutputCount = 0;
  int32_t wrapAllowance = 0;

  // The flush's zeros, allocated with the configuration; the longest flush
  // block fits.
  std::unique_ptr<float[]> flushBlock;
  int32_t flushBlockLength = 0;

  CResampleKernel kernel;
  CResampleFrontEnd frontEnd;

  // Channels beyond the first: front ends, and the histories of every
  // channel (channel 0's too, kHistory each), which the kernel then keeps in
  // place of its own; the lists hand them to the kernel per block.
  int32_t channels = 1;
  std::unique_ptr<CResampleFrontEnd[]> moreFrontEnds;
  std::unique_ptr<float[]> histories;
  std::unique_ptr<const float*[]> blockList;
  std::unique_ptr<float*[]> historyList;
  std::unique_ptr<const float*[]> flushList;
};
