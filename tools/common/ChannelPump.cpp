#include "ChannelPump.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "MultiChannelExactConverter.h"
#include "Status.h"
#include "StreamAlignment.h"

namespace {

// Extra zeros after the last output instant: the kernel's and the stages'
// reach is covered by the flush; this covers the drift of the engine's
// single-precision step (relative error up to about 2^-23) over the file.
constexpr double kDriftMargin = 1.0 / (1 << 21);
constexpr int64_t kTailMargin = 32;

}  // namespace

int64_t CChannelPump::OutputLength(int64_t frames, int32_t in, int32_t out) {
  return CMultiChannelExactConverter::OutputLength(frames, in, out);
}

const char* CChannelPump::toString(int32_t status) {
  switch (status) {
    case kUnsupported: return "the engine cannot convert between these rates";
    case kLengthMismatch: return "the engine's output count does not match the file's length";
    case kOutOfMemory: return "out of memory";
    default: return VQStatus::toString(status);
  }
}

// The block size: large upward ratios multiply the source's buffers, so keep
// them near a million samples by shortening the block; steep downward
// ratios need long first blocks, so grow until the source accepts it.
int32_t CChannelPump::Plan() {
  int32_t block = kDefaultBlock;
  while (block > 256 && static_cast<double>(block) * outputRate / inputRate > 65536.0) block /= 2;
  int32_t status;
  for (;;) {
    status = source->Configure(inputRate, outputRate, block);
    if (status != VQStatus::kBadArgument || block >= kMaxBlock) break;
    block *= 2;
  }
  if (status != VQStatus::kOk) return status == VQStatus::kBadArgument ? kUnsupported : status;
  blockSize = block;
  minimumBlock = source->GetMinimumNofInputSamples(0);
  startInstant = source->GetStreamStartInstant();
  if (minimumBlock < 1 || minimumBlock > blockSize ||
      source->GetMaximumNofOutputSamples(blockSize) < 1 || startInstant < 0.0)
    return kUnsupported;
  return VQStatus::kOk;
}

int32_t CChannelPump::Initialize(IPumpSource* pSource, int32_t inRate, int32_t outRate) {
  configured = false;
  source = pSource;
  inputRate = inRate;
  outputRate = outRate;
  if (!source || inRate < 1 || outRate < 1 || source->Channels() < 1) return VQStatus::kBadArgument;
  const int32_t status = Plan();
  if (status != VQStatus::kOk) return status;

  try {
    pending.Allocate(source->Channels(), blockSize);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  channels = source->Channels();

  const StreamAlignment alignment = AlignStream(startInstant, inRate, outRate);
  leadingZeros = alignment.leadingZeros;
  droppedOutputs = alignment.droppedOutputs;
  alignmentError = alignment.error;

  streamSamples = 0;
  fileFrames = 0;
  produced = 0;
  kept = 0;
  keepLimit = INT64_MAX;
  zerosOwed = leadingZeros;
  configured = true;
  return VQStatus::kOk;
}

void CChannelPump::Keep(const float* const* rows, int32_t count, std::vector<float>* out) {
  // Stream outputs [droppedOutputs, droppedOutputs + keepLimit) belong to the file.
  const int64_t first = produced;
  produced += count;
  const int64_t end = keepLimit == INT64_MAX ? INT64_MAX : droppedOutputs + keepLimit;
  const int64_t from = std::max(first, droppedOutputs);
  const int64_t to = std::min(produced, end);
  if (to <= from) return;
  for (int32_t c = 0; c < channels; ++c) {
    const float* y = rows[c];
    out[c].insert(out[c].end(), y + (from - first), y + (to - first));
  }
  kept += to - from;
}

int32_t CChannelPump::Feed(int32_t n, const float* const* in, std::vector<float>* out) {
  int32_t count = 0;
  const float* const* rows = nullptr;
  const int32_t status = source->Pass(n, in, &count, &rows);
  if (status != VQStatus::kOk) {
    configured = false;
    return status;
  }
  Keep(rows, count, out);
  return VQStatus::kOk;
}

int32_t CChannelPump::FeedPending(std::vector<float>* out) {
  const int32_t n = pending.Count();
  pending.Clear();
  return Feed(n, pending.Rows(), out);
}

int32_t CChannelPump::Push(const float* const* pIn, int64_t count, std::vector<float>* out) {
  for (int64_t done = 0; done < count;) {
    const int32_t n = pending.Fill(pIn, done, count - done);
    streamSamples += n;
    done += n;
    if (pending.Full()) {
      const int32_t status = FeedPending(out);
      if (status != VQStatus::kOk) return status;
    }
  }
  return VQStatus::kOk;
}

int32_t CChannelPump::PushZeros(int64_t count, std::vector<float>* out) {
  return Push(nullptr, count, out);
}

int32_t CChannelPump::Process(const float* const* pIn, int64_t count, std::vector<float>* out) {
  if (!configured) return VQStatus::kNotInitialised;
  if (count < 0 || !out || (count > 0 && pIn == nullptr)) return VQStatus::kBadArgument;
  for (int32_t c = 0; count > 0 && c < channels; ++c)
    if (pIn[c] == nullptr) return VQStatus::kBadArgument;
  try {
    int32_t status = VQStatus::kOk;
    if (zerosOwed > 0) {
      status = PushZeros(zerosOwed, out);
      zerosOwed = 0;
    }
    fileFrames += count;
    if (status == VQStatus::kOk) status = Push(pIn, count, out);
    if (status != VQStatus::kOk) configured = false;
    return status;
  } catch (const std::bad_alloc&) {
    configured = false;
    return kOutOfMemory;
  }
}

// Zeros until the stream reaches past the last owed output's instant, the
// last block padded to one the source accepts; the flush then releases what
// the kernel and the stages still hold.
int32_t CChannelPump::PushTail(int64_t owed, std::vector<float>* out) {
  const double r = static_cast<double>(inputRate) / outputRate;
  const double last = startInstant + static_cast<double>(droppedOutputs + owed - 1) * r;
  const int64_t target = static_cast<int64_t>(std::ceil(last * (1.0 + kDriftMargin))) + kTailMargin;
  int32_t status = PushZeros(std::max<int64_t>(0, target - streamSamples), out);
  if (status == VQStatus::kOk && pending.Count() > 0 && pending.Count() < minimumBlock)
    status = PushZeros(minimumBlock - pending.Count(), out);
  if (status == VQStatus::kOk && pending.Count() > 0) status = FeedPending(out);
  if (status == VQStatus::kOk) status = Feed(0, nullptr, out);
  return status;
}

int32_t CChannelPump::Finish(std::vector<float>* out) {
  if (!configured) return VQStatus::kNotInitialised;
  if (!out) return VQStatus::kBadArgument;
  configured = false;
  const int64_t owed = OutputLength(fileFrames, inputRate, outputRate);
  keepLimit = owed;
  // Outputs handed out during Process all stand for instants inside the file.
  if (kept > owed) return kLengthMismatch;
  if (owed == 0) return VQStatus::kOk;
  try {
    const int32_t status = PushTail(owed, out);
    if (status != VQStatus::kOk) return status;
    return kept == owed ? VQStatus::kOk : kLengthMismatch;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}
