#include "HostChannel.h"
#include "StreamAlignment.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int32_t kStreamingMode = 3;
// As vqresample: zeros past the last output instant cover the drift of the
// engine's single-precision step over the file.
constexpr double kDriftMargin = 1.0 / (1 << 21);
constexpr int64_t kTailMargin = 32;

}  // namespace

CHostChannel::~CHostChannel() {
  if (server) server->Release();
}

int64_t CHostChannel::OutputLength(int64_t frames, int32_t in, int32_t out) {
  if (frames <= 0 || in <= 0 || out <= 0) return 0;
  const int64_t whole = frames / in;
  const int64_t rest = frames % in;
  return whole * out + (rest * out + in - 1) / in;
}

const char* CHostChannel::toString(int32_t status) {
  switch (status) {
    case kUnsupported: return "the engine cannot convert between these rates";
    case kLengthMismatch: return "the server's output count does not match the file's length";
    case kOutOfMemory: return "out of memory";
    case kServerFailed: return "a call into the server failed";
    case kServerMismatch: return "the registered server does not compute like this vqhost's engine";
    case kServerNotDirect:
      return "the resampler object is reached through a proxy (another apartment), where "
             "_DoBlock's raw buffers are not valid";
    default: return VQStatus::toString(status);
  }
}

// The block size and the stream's start instant, from a local engine of the
// same core configured as the object will be.
int32_t CHostChannel::Plan() {
  CResampleEngine engine;
  int32_t block = kDefaultBlock;
  while (block > 256 && static_cast<double>(block) * outputRate / inputRate > 65536.0) block /= 2;
  int32_t status;
  for (;;) {
    status = engine.Initialize(inputRate, outputRate, kStreamingMode, 0, block);
    if (status != VQStatus::kBadArgument || block >= kMaxBlock) break;
    block *= 2;
  }
  if (status != VQStatus::kOk) return status == VQStatus::kBadArgument ? kUnsupported : status;
  blockSize = block;
  minimumBlock = engine.GetMinimumNofInputSamples(0);
  startInstant = engine.GetStreamStartInstant();
  const int32_t maxOut = engine.GetMaximumNofOutputSamples(blockSize);
  if (minimumBlock < 1 || minimumBlock > blockSize || maxOut < 1 || startInstant < 0.0)
    return kUnsupported;

  // The object, configured alike, must count alike.
  if (FAILED(server->Initialize(inputRate, outputRate, blockSize))) return kServerFailed;
  long serverMinimum = 0, serverMaximum = 0;
  if (FAILED(server->GetMinimumNofInputSamples(0, &serverMinimum)) ||
      FAILED(server->GetMaximumNofOutputSamples(blockSize, &serverMaximum)))
    return kServerFailed;
  if (serverMinimum != minimumBlock || serverMaximum != maxOut) return kServerMismatch;
  return VQStatus::kOk;
}

bool CHostChannel::ReachedThroughProxy(IUnknown* object) {
  IClientSecurity* security = nullptr;
  if (FAILED(object->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security))) ||
      !security)
    return false;
  security->Release();
  return true;
}

int32_t CHostChannel::Initialize(IVQAbitraryResampler* object, int32_t inRate, int32_t outRate) {
  configured = false;
  if (server) server->Release();
  server = object;
  if (!server) return kServerFailed;
  server->AddRef();
  if (ReachedThroughProxy(server)) return kServerNotDirect;
  inputRate = inRate;
  outputRate = outRate;
  if (inRate < 1 || outRate < 1) return VQStatus::kBadArgument;
  const int32_t status = Plan();
  if (status != VQStatus::kOk) return status;
  try {
    pending.assign(static_cast<size_t>(blockSize), 0.0f);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }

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

void CHostChannel::Keep(const float* pOut, int32_t count, std::vector<float>& out) {
  const int64_t first = produced;
  produced += count;
  const int64_t end = keepLimit == INT64_MAX ? INT64_MAX : droppedOutputs + keepLimit;
  const int64_t from = std::max(first, droppedOutputs);
  const int64_t to = std::min(produced, end);
  if (to <= from) return;
  out.insert(out.end(), pOut + (from - first), pOut + (to - first));
  kept += to - from;
}

int32_t CHostChannel::FeedPending(std::vector<float>& out) {
  long n = 0;
  float* result = nullptr;
  const HRESULT hr = server->_DoBlock(pendingCount, pending.data(), &n, &result);
  pendingCount = 0;
  // A refused block reads as one without output; the length check at the
  // end tells.
  if (FAILED(hr) || n < 0 || (n > 0 && !result)) {
    configured = false;
    return kServerFailed;
  }
  Keep(result, static_cast<int32_t>(n), out);
  return VQStatus::kOk;
}

int32_t CHostChannel::Push(const float* pIn, int64_t count, std::vector<float>& out) {
  while (count > 0) {
    const int32_t room = blockSize - pendingCount;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(room, count));
    if (pIn != nullptr) {
      std::copy(pIn, pIn + n, pending.begin() + pendingCount);
      pIn += n;
    } else {
      std::fill(pending.begin() + pendingCount, pending.begin() + pendingCount + n, 0.0f);
    }
    pendingCount += n;
    streamSamples += n;
    count -= n;
    if (pendingCount == blockSize) {
      const int32_t status = FeedPending(out);
      if (status != VQStatus::kOk) return status;
    }
  }
  return VQStatus::kOk;
}

int32_t CHostChannel::Process(const float* pIn, int64_t count, std::vector<float>& out) {
  if (!configured) return VQStatus::kNotInitialised;
  if (count < 0 || (count > 0 && pIn == nullptr)) return VQStatus::kBadArgument;
  try {
    int32_t status = VQStatus::kOk;
    if (zerosOwed > 0) {
      status = Push(nullptr, zerosOwed, out);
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

int32_t CHostChannel::Finish(std::vector<float>& out) {
  if (!configured) return VQStatus::kNotInitialised;
  configured = false;
  const int64_t owed = OutputLength(fileFrames, inputRate, outputRate);
  keepLimit = owed;
  if (kept > owed) return kLengthMismatch;
  if (owed == 0) return VQStatus::kOk;
  try {
    const double r = static_cast<double>(inputRate) / outputRate;
    const double last = startInstant + static_cast<double>(droppedOutputs + owed - 1) * r;
    const int64_t target =
        static_cast<int64_t>(std::ceil(last * (1.0 + kDriftMargin))) + kTailMargin;
    int32_t status = Push(nullptr, std::max<int64_t>(0, target - streamSamples), out);
    if (status == VQStatus::kOk && pendingCount > 0 && pendingCount < minimumBlock)
      status = Push(nullptr, minimumBlock - pendingCount, out);
    if (status == VQStatus::kOk && pendingCount > 0) status = FeedPending(out);
    if (status == VQStatus::kOk) {
      // The flush: a block of no samples.
      long n = 0;
      float* result = nullptr;
      const HRESULT hr = server->_DoBlock(0, nullptr, &n, &result);
      if (FAILED(hr) || n < 0 || (n > 0 && !result))
        status = kServerFailed;
      else
        Keep(result, static_cast<int32_t>(n), out);
    }
    if (status != VQStatus::kOk) return status;
    return kept == owed ? VQStatus::kOk : kLengthMismatch;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}
