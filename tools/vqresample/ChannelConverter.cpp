#include "ChannelConverter.h"
#include "ExactChannelConverter.h"
#include "StreamAlignment.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Extra zeros after the last output instant: the kernel's and the stages'
// reach is covered by the flush; this covers the drift of the engine's
// single-precision step (relative error up to about 2^-23) over the file.
constexpr double kDriftMargin = 1.0 / (1 << 21);
constexpr int64_t kTailMargin = 32;

}  // namespace

int64_t CChannelConverter::OutputLength(int64_t frames, int32_t in, int32_t out) {
  return CExactChannelConverter::OutputLength(frames, in, out);
}

const char* CChannelConverter::toString(int32_t status) {
  switch (status) {
    case kUnsupported: return "the engine cannot convert between these rates";
    case kLengthMismatch: return "the engine's output count does not match the file's length";
    case kOutOfMemory: return "out of memory";
    default: return VQStatus::toString(status);
  }
}

int32_t CChannelConverter::Initialize(int32_t inRate, int32_t outRate, int32_t count) {
  configured = false;
  inputRate = inRate;
  outputRate = outRate;
  if (inRate < 1 || outRate < 1 || count < 1) return VQStatus::kBadArgument;

  // Large upward ratios multiply the engine's buffers: keep them near a
  // million samples by shortening the block.
  int32_t block = kDefaultBlock;
  while (block > 256 && static_cast<double>(block) * outRate / inRate > 65536.0) block /= 2;
  // Steep downward ratios need long first blocks: grow until the engine
  // accepts the block size.
  int32_t status;
  for (;;) {
    status = stream.Initialize(inRate, outRate, count, block);
    if (status != VQStatus::kBadArgument || block >= kMaxBlock) break;
    block *= 2;
  }
  if (status != VQStatus::kOk) return status == VQStatus::kBadArgument ? kUnsupported : status;
  blockSize = block;
  minimumBlock = source.GetMinimumNofInputSamples(0);
  startInstant = source.GetStreamStartInstant();
  const int32_t maxOut = std::max(source.GetMaximumNofOutputSamples(blockSize),
                                  source.GetMaximumNofOutputSamples(minimumBlock));
  if (minimumBlock < 1 || minimumBlock > blockSize || maxOut < 1 || startInstant < 0.0)
    return kUnsupported;

  const auto n = static_cast<size_t>(count);
  try {
    pending.assign(n, std::vector<float>(static_cast<size_t>(blockSize), 0.0f));
    sourceOut.assign(n, std::vector<float>(static_cast<size_t>(maxOut), 0.0f));
    inList.assign(n, nullptr);
    outList.assign(n, nullptr);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  for (size_t c = 0; c < n; ++c) {
    inList[c] = pending[c].data();
    outList[c] = sourceOut[c].data();
  }
  channels = count;

  const StreamAlignment alignment = AlignStream(startInstant, inRate, outRate);
  leadingZeros = alignment.leadingZeros;
  droppedOutputs = alignment.droppedOutputs;
  alignmentError = alignment.error;

  pendingCount = 0;
  streamSamples = 0;
  fileFrames = 0;
  produced = 0;
  kept = 0;
  keepLimit = INT64_MAX;
  zerosOwed = leadingZeros;
  configured = true;
  return VQStatus::kOk;
}

void CChannelConverter::Keep(int32_t count, std::vector<float>* out) {
  // Stream outputs [droppedOutputs, droppedOutputs + keepLimit) belong to the file.
  const int64_t first = produced;
  produced += count;
  const int64_t end = keepLimit == INT64_MAX ? INT64_MAX : droppedOutputs + keepLimit;
  const int64_t from = std::max(first, droppedOutputs);
  const int64_t to = std::min(produced, end);
  if (to <= from) return;
  for (int32_t c = 0; c < channels; ++c) {
    const float* y = sourceOut[c].data();
    out[c].insert(out[c].end(), y + (from - first), y + (to - first));
  }
  kept += to - from;
}

int32_t CChannelConverter::Feed(int32_t n, const float* const* in, std::vector<float>* out) {
  int32_t count = 0;
  const int32_t status = source.DoBlock(n, in, &count, outList.data());
  if (status != VQStatus::kOk) {
    configured = false;
    return status;
  }
  Keep(count, out);
  return VQStatus::kOk;
}

int32_t CChannelConverter::FeedPending(std::vector<float>* out) {
  const int32_t n = pendingCount;
  pendingCount = 0;
  return Feed(n, inList.data(), out);
}

int32_t CChannelConverter::Push(const float* const* pIn, int64_t count, std::vector<float>* out) {
  for (int64_t done = 0; done < count;) {
    const int32_t room = blockSize - pendingCount;
    const auto n = static_cast<int32_t>(std::min<int64_t>(room, count - done));
    for (int32_t c = 0; c < channels; ++c) {
      float* to = pending[c].data() + pendingCount;
      if (pIn != nullptr)
        std::copy(pIn[c] + done, pIn[c] + done + n, to);
      else
        std::fill(to, to + n, 0.0f);
    }
    pendingCount += n;
    streamSamples += n;
    done += n;
    if (pendingCount == blockSize) {
      const int32_t status = FeedPending(out);
      if (status != VQStatus::kOk) return status;
    }
  }
  return VQStatus::kOk;
}

int32_t CChannelConverter::PushZeros(int64_t count, std::vector<float>* out) {
  return Push(nullptr, count, out);
}

int32_t CChannelConverter::Process(const float* const* pIn, int64_t count,
                                   std::vector<float>* out) {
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

int32_t CChannelConverter::Finish(std::vector<float>* out) {
  if (!configured) return VQStatus::kNotInitialised;
  if (!out) return VQStatus::kBadArgument;
  configured = false;
  const int64_t owed = OutputLength(fileFrames, inputRate, outputRate);
  keepLimit = owed;
  // Outputs handed out during Process all stand for instants inside the file.
  if (kept > owed) return kLengthMismatch;
  if (owed == 0) return VQStatus::kOk;
  try {
    // Zeros until the stream reaches past the last owed output's instant;
    // the flush then releases what the kernel and the stages still hold.
    const double r = static_cast<double>(inputRate) / outputRate;
    const double last = startInstant + static_cast<double>(droppedOutputs + owed - 1) * r;
    const int64_t target =
        static_cast<int64_t>(std::ceil(last * (1.0 + kDriftMargin))) + kTailMargin;
    int32_t status = PushZeros(std::max<int64_t>(0, target - streamSamples), out);
    // The last block, padded to one the engine accepts.
    if (status == VQStatus::kOk && pendingCount > 0 && pendingCount < minimumBlock)
      status = PushZeros(minimumBlock - pendingCount, out);
    if (status == VQStatus::kOk && pendingCount > 0) status = FeedPending(out);
    if (status == VQStatus::kOk) status = Feed(0, nullptr, out);
    if (status != VQStatus::kOk) return status;
    return kept == owed ? VQStatus::kOk : kLengthMismatch;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}
