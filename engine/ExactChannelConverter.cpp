#include "ExactChannelConverter.h"

#include <algorithm>
#include <new>

#include "Status.h"

namespace {

// The window reaches this far back from the integer part of a position.
constexpr int64_t kReachBack = CResampleKernel::kKernelDelay;
// Downward, a block gives the kernel stage at least this many samples, so
// every later block still fills the lowpass stage's window.
constexpr double kKernelBlock = 128.0;
// Outputs handed to the kernel at once.
constexpr int32_t kRun = 256;

}  // namespace

int64_t CExactChannelConverter::OutputLength(int64_t frames, int32_t in, int32_t out) {
  if (frames <= 0 || in <= 0 || out <= 0) return 0;
  const int64_t whole = frames / in;
  const int64_t rest = frames % in;  // rest * out < 2^62
  return whole * out + (rest * out + in - 1) / in;
}

CExactChannelConverter::CExactChannelConverter() = default;

CExactChannelConverter::~CExactChannelConverter() = default;

int32_t CExactChannelConverter::Initialize(int32_t in, int32_t out) {
  configured = false;
  frontEnd.Release();
  inputRate = in;
  outputRate = out;
  if (in < 1 || out < 1) return VQStatus::kBadArgument;
  pendingCount = 0;
  fileFrames = 0;
  emitted = 0;
  limit = INT64_MAX;
  buffer.clear();
  bufferStart = 0;
  passThrough = in == out;
  kernel.SelectPath();
  const bool stages = !passThrough;
  const CResampleFrontEnd::Plan plan = CResampleFrontEnd::MakePlan(in, out, stages, true);
  if (passThrough) {
    // No stages: the plan reads so, and nothing is held.
    if (frontEnd.Build(plan, 0) != VQStatus::kOk) return kUnsupported;
    leadingZeros = 0;
    blockSize = 0;
    configured = true;
    return VQStatus::kOk;
  }
  if (plan.nofUpStages > 20 || plan.nofDownStages > 20) return kUnsupported;
  const int32_t status = Configure(plan);
  if (status != VQStatus::kOk) frontEnd.Release();
  configured = status == VQStatus::kOk;
  return status;
}

int32_t CExactChannelConverter::Configure(const CResampleFrontEnd::Plan& plan) {
  // Large upward ratios multiply the buffers: keep them near a million
  // samples. The first block must pass every stage.
  int32_t block = kDefaultBlock;
  while (block > 256 && static_cast<double>(block) * outputRate / inputRate > 65536.0) block /= 2;
  while (block < kMaxBlock && static_cast<double>(block) * plan.rateFactor < kKernelBlock)
    block *= 2;
  if (frontEnd.Build(plan, block) != VQStatus::kOk) return kUnsupported;
  // What a first block needs does not depend on the largest block.
  const int32_t first = frontEnd.ToEngineInputCount(1);
  if (first < 0) return kUnsupported;
  const int32_t built = block;
  while (block < first) {
    if (block >= kMaxBlock) return kUnsupported;
    block *= 2;
  }
  if (block != built && frontEnd.Build(plan, block) != VQStatus::kOk) return kUnsupported;
  blockSize = block;
  try {
    pending.assign(static_cast<size_t>(block), 0.0f);
    buffer.reserve(static_cast<size_t>(static_cast<double>(block) * plan.rateFactor) + 256);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }

  // Kernel-stage sample s stands for input instant s * D / N + B / N, the
  // rate factor N / D a power of two (one of N, D is 1). Output j stands for
  // stream instant j * in / out + Z, after Z leading zeros, so it reads at
  // s = (j * N * in + (N * Z - B) * out) / (D * out).
  const int64_t up = int64_t{1} << plan.nofUpStages;
  const int64_t down = int64_t{1} << plan.nofDownStages;
  const double start = frontEnd.ToInputInstant(0.0);
  const double scaledStart = start * static_cast<double>(up);
  const auto b = static_cast<int64_t>(scaledStart);
  if (static_cast<double>(b) != scaledStart || b < 0 ||
      frontEnd.ToInputInstant(static_cast<double>(up)) != start + static_cast<double>(down))
    return kUnsupported;
  // The first output's window starts at the first kernel-stage sample or later.
  leadingZeros = (kReachBack * down + b + up - 1) / up;
  const int64_t p = up * inputRate;
  const int64_t m = down * outputRate;
  const int64_t c = (up * leadingZeros - b) * outputRate;
  denominator = m;
  stepWhole = p / m;
  stepRemainder = p % m;
  whole = c / m;
  remainder = c % m;
  return VQStatus::kOk;
}

void CExactChannelConverter::Advance(int64_t outputs) {
  remainder += outputs * stepRemainder;
  whole += outputs * stepWhole + remainder / denominator;
  remainder %= denominator;
}

void CExactChannelConverter::Emit(std::vector<float>& out) {
  int32_t index[kRun];
  float fraction[kRun];
  const auto held = static_cast<int64_t>(buffer.size());
  const double scale = 1.0 / static_cast<double>(denominator);
  while (emitted < limit) {
    // The next outputs' positions: the window's start carries the integer
    // part and the kernel gets the fraction alone, so the single-precision
    // value never grows. The kernel evaluates those whose windows are held.
    const auto room = static_cast<int32_t>(std::min<int64_t>(kRun, limit - emitted));
    int64_t w = whole, r = remainder;
    int32_t n = 0;
    for (; n < room && w - bufferStart <= held; ++n) {
      index[n] = static_cast<int32_t>(w - bufferStart);
      fraction[n] = static_cast<float>(static_cast<double>(r) * scale);
      w += stepWhole;
      r += stepRemainder;
      if (r >= denominator) {
        r -= denominator;
        ++w;
      }
    }
    if (n == 0) break;
    const size_t base = out.size();
    out.resize(base + static_cast<size_t>(n));
    const int32_t done = kernel.Evaluate(buffer.data(), static_cast<int32_t>(held), index, fraction,
                                         n, out.data() + base);
    out.resize(base + static_cast<size_t>(done));
    Advance(done);
    emitted += done;
    if (done < n) break;
  }
  // Keep what the next output's window may still read.
  const int64_t drop = std::min(held, whole - kReachBack - bufferStart);
  if (drop > 0) {
    buffer.erase(buffer.begin(), buffer.begin() + drop);
    bufferStart += drop;
  }
}

int32_t CExactChannelConverter::RunBlock(std::vector<float>& out) {
  const float* block = nullptr;
  int32_t count = 0;
  const int32_t status = frontEnd.Pass(pendingCount, pending.data(), &block, &count);
  pendingCount = 0;
  if (status != VQStatus::kOk || count < 0) return VQStatus::kBlockRejected;
  buffer.insert(buffer.end(), block, block + count);
  Emit(out);
  return VQStatus::kOk;
}

int32_t CExactChannelConverter::Push(const float* pIn, int64_t count, std::vector<float>& out) {
  while (count > 0) {
    const int32_t room = blockSize - pendingCount;
    const auto n = static_cast<int32_t>(std::min<int64_t>(room, count));
    if (pIn != nullptr) {
      std::copy(pIn, pIn + n, pending.begin() + pendingCount);
      pIn += n;
    } else {
      std::fill(pending.begin() + pendingCount, pending.begin() + pendingCount + n, 0.0f);
    }
    pendingCount += n;
    count -= n;
    if (pendingCount == blockSize) {
      const int32_t status = RunBlock(out);
      if (status != VQStatus::kOk) return status;
    }
  }
  return VQStatus::kOk;
}

int32_t CExactChannelConverter::Process(const float* pIn, int64_t count, std::vector<float>& out) {
  if (!configured) return VQStatus::kNotInitialised;
  if (count < 0 || (count > 0 && pIn == nullptr)) return VQStatus::kBadArgument;
  try {
    if (passThrough) {
      out.insert(out.end(), pIn, pIn + count);
      fileFrames += count;
      emitted += count;
      return VQStatus::kOk;
    }
    int32_t status = VQStatus::kOk;
    if (fileFrames == 0 && count > 0) status = Push(nullptr, leadingZeros, out);
    fileFrames += count;
    if (status == VQStatus::kOk) status = Push(pIn, count, out);
    if (status != VQStatus::kOk) configured = false;
    return status;
  } catch (const std::bad_alloc&) {
    configured = false;
    return kOutOfMemory;
  }
}

int32_t CExactChannelConverter::Finish(std::vector<float>& out) {
  if (!configured) return VQStatus::kNotInitialised;
  configured = false;
  const int64_t owed = OutputLength(fileFrames, inputRate, outputRate);
  if (emitted > owed) return kLengthMismatch;
  if (passThrough || owed == 0) return VQStatus::kOk;
  limit = owed;
  try {
    // Zeros after the file until the last owed output's window is complete;
    // every block adds at least a lowpass window of kernel-stage samples.
    for (int64_t blocks = 0; emitted < owed; ++blocks) {
      if (blocks > (int64_t{1} << 24)) return kLengthMismatch;
      const int32_t status = Push(nullptr, blockSize - pendingCount, out);
      if (status != VQStatus::kOk) return status;
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  frontEnd.Release();
  return emitted == owed ? VQStatus::kOk : kLengthMismatch;
}
