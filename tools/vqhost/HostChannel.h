// Converts one channel of a file through one resampler object of the
// registered server, with the timing rules of vqresample's streaming path
// (tools/vqresample/ChannelConverter.h): Z leading zeros before the file, the
// first N outputs dropped so that the first kept one stands for the file's
// first frame, ceil(F * outRate / inRate) outputs in all, input re-cut into
// blocks of one size.
//
// The samples go through the object's copy-free _DoBlock: each block is read
// from the object's own output buffer. That buffer is valid only in the
// object's apartment (through a proxy the marshaler hands out a copy of one
// sample), so the channel refuses an object it reaches through a proxy. The timing plan needs the
// stream's start instant, which the automation interface does not report: a local engine of the
// same core, configured alike, supplies it, and the object's own counts must agree with that
// engine's or the channel refuses to run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ResampleEngine.h"
#include "doZororaviv.h"

class CHostChannel {
 public:
  // Own statuses, below the engine's (as vqresample's).
  static constexpr int32_t kUnsupported = -20;
  static constexpr int32_t kLengthMismatch = -21;
  static constexpr int32_t kOutOfMemory = -22;
  static constexpr int32_t kServerFailed = -23;     // a method of the object failed
  static constexpr int32_t kServerMismatch = -24;   // the object's counts differ from the core's
  static constexpr int32_t kServerNotDirect = -25;  // the object is in another apartment

  static constexpr int32_t kDefaultBlock = 4096;
  static constexpr int32_t kMaxBlock = 1 << 22;

  CHostChannel() = default;
  ~CHostChannel();
  CHostChannel(const CHostChannel&) = delete;
  CHostChannel& operator=(const CHostChannel&) = delete;

  // Takes a reference to the object and configures it; 0 or a status.
  // Whether the object is reached through a proxy: COM's proxy manager
  // answers IClientSecurity on every proxy, the objects themselves never do.
  static bool ReachedThroughProxy(IUnknown* object);
  int32_t Initialize(IVQAbitraryResampler* object, int32_t inputRate, int32_t outputRate);
  int32_t Process(const float* pIn, int64_t count, std::vector<float>& out);
  int32_t Finish(std::vector<float>& out);

  static int64_t OutputLength(int64_t frames, int32_t inputRate, int32_t outputRate);
  static const char* toString(int32_t status);

  // The timing plan: blocks of BlockSize() samples, LeadingZeros() zeros
  // before the file, the first DroppedOutputs() outputs dropped.
  int32_t BlockSize() const { return blockSize; }
  int64_t LeadingZeros() const { return leadingZeros; }
  int64_t DroppedOutputs() const { return droppedOutputs; }
  double AlignmentError() const { return alignmentError; }

 private:
  int32_t Plan();
  int32_t Push(const float* pIn, int64_t count, std::vector<float>& out);
  int32_t FeedPending(std::vector<float>& out);
  void Keep(const float* pOut, int32_t count, std::vector<float>& out);

  IVQAbitraryResampler* server = nullptr;
  int32_t inputRate = 0;
  int32_t outputRate = 0;
  int32_t blockSize = 0;
  int32_t minimumBlock = 0;
  bool configured = false;
  int64_t leadingZeros = 0;
  int64_t droppedOutputs = 0;
  double alignmentError = 0.0;
  double startInstant = 0.0;

  std::vector<float> pending;
  int32_t pendingCount = 0;
  int64_t zerosOwed = 0;
  int64_t streamSamples = 0;
  int64_t fileFrames = 0;
  int64_t produced = 0;
  int64_t kept = 0;
  int64_t keepLimit = 0;
};
