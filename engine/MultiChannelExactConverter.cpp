#include "MultiChannelExactConverter.h"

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

int64_t CMultiChannelExactConverter::OutputLength(int64_t frames, int32_t in, int32_t out) {
  if (frames <= 0 || in <= 0 || out <= 0) return 0;
  const int64_t whole = frames / in;
  const int64_t rest = frames % in;  // rest * out < 2^62
  return whole * out + (rest * out + in - 1) / in;
}

CMultiChannelExactConverter::CMultiChannelExactConverter() = default;

CMultiChannelExactConverter::~CMultiChannelExactConverter() = default;

void CMultiChannelExactConverter::ReleaseStages() {
  for (int32_t c = 0; frontEnds && c < channels; ++c) frontEnds[c].Release();
}

int32_t CMultiChannelExactConverter::Initialize(int32_t in, int32_t out, int32_t count) {
  configured = false;
  ReleaseStages();
  inputRate = in;
  outputRate = out;
  if (in < 1 || out < 1 || count < 1) return VQStatus::kBadArgument;
  pending.Clear();
  fileFrames = 0;
  emitted = 0;
  limit = INT64_MAX;
  bufferStart = 0;
  passThrough = in == out;
  kernel.SelectPath();
  try {
    if (count != channels || !frontEnds) {
      frontEnds.reset();
      channels = 0;
      frontEnds = std::make_unique<CResampleFrontEnd[]>(static_cast<size_t>(count));
      buffers.assign(static_cast<size_t>(count), {});
      blockList.assign(static_cast<size_t>(count), nullptr);
      outList.assign(static_cast<size_t>(count), nullptr);
      channels = count;
    }
    for (auto& b : buffers) b.clear();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const bool stages = !passThrough;
  plan = CResampleFrontEnd::MakePlan(in, out, stages, true);
  if (passThrough) {
    // No stages: the plan reads so, and nothing is held.
    leadingZeros = 0;
    blockSize = 0;
    configured = true;
    return VQStatus::kOk;
  }
  if (plan.nofUpStages > 20 || plan.nofDownStages > 20) return kUnsupported;
  const int32_t status = Configure();
  if (status != VQStatus::kOk) ReleaseStages();
  configured = status == VQStatus::kOk;
  return status;
}

int32_t CMultiChannelExactConverter::Configure() {
  // Large upward ratios multiply the buffers: keep them near a million
  // samples. The first block must pass every stage.
  int32_t block = kDefaultBlock;
  while (block > 256 && static_cast<double>(block) * outputRate / inputRate > 65536.0) block /= 2;
  while (block < kMaxBlock && static_cast<double>(block) * plan.rateFactor < kKernelBlock)
    block *= 2;
  CResampleFrontEnd& first = frontEnds[0];
  if (first.Build(plan, block) != VQStatus::kOk) return kUnsupported;
  // What a first block needs does not depend on the largest block.
  const int32_t shortest = first.ToEngineInputCount(1);
  if (shortest < 0) return kUnsupported;
  const int32_t built = block;
  while (block < shortest) {
    if (block >= kMaxBlock) return kUnsupported;
    block *= 2;
  }
  if (block != built && first.Build(plan, block) != VQStatus::kOk) return kUnsupported;
  for (int32_t c = 1; c < channels; ++c)
    if (frontEnds[c].Build(plan, block) != VQStatus::kOk) return kUnsupported;
  blockSize = block;
  try {
    pending.Allocate(channels, block);
    for (int32_t c = 0; c < channels; ++c)
      buffers[c].reserve(static_cast<size_t>(static_cast<double>(block) * plan.rateFactor) + 256);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }

  // Kernel-stage sample s stands for input instant s * D / N + B / N, the
  // rate factor N / D a power of two (one of N, D is 1). Output j stands for
  // stream instant j * in / out + Z, after Z leading zeros, so it reads at
  // s = (j * N * in + (N * Z - B) * out) / (D * out).
  const int64_t up = int64_t{1} << plan.nofUpStages;
  const int64_t down = int64_t{1} << plan.nofDownStages;
  const double start = first.ToInputInstant(0.0);
  const double scaledStart = start * static_cast<double>(up);
  const auto b = static_cast<int64_t>(scaledStart);
  if (static_cast<double>(b) != scaledStart || b < 0 ||
      first.ToInputInstant(static_cast<double>(up)) != start + static_cast<double>(down))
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

void CMultiChannelExactConverter::Advance(int64_t outputs) {
  remainder += outputs * stepRemainder;
  whole += outputs * stepWhole + remainder / denominator;
  remainder %= denominator;
}

void CMultiChannelExactConverter::Emit(std::vector<float>* out) {
  int32_t index[kRun];
  float fraction[kRun];
  const auto held = static_cast<int64_t>(buffers[0].size());
  const double scale = 1.0 / static_cast<double>(denominator);
  for (int32_t c = 0; c < channels; ++c) blockList[c] = buffers[c].data();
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
    const size_t base = out[0].size();
    for (int32_t c = 0; c < channels; ++c) {
      out[c].resize(base + static_cast<size_t>(n));
      outList[c] = out[c].data() + base;
    }
    const int32_t done = kernel.Evaluate(channels, blockList.data(), static_cast<int32_t>(held),
                                         index, fraction, n, outList.data());
    for (int32_t c = 0; c < channels; ++c) out[c].resize(base + static_cast<size_t>(done));
    Advance(done);
    emitted += done;
    if (done < n) break;
  }
  // Keep what the next output's window may still read.
  const int64_t drop = std::min(held, whole - kReachBack - bufferStart);
  if (drop > 0) {
    for (auto& b : buffers) b.erase(b.begin(), b.begin() + drop);
    bufferStart += drop;
  }
}

int32_t CMultiChannelExactConverter::RunBlock(std::vector<float>* out) {
  int32_t first = -1;
  for (int32_t c = 0; c < channels; ++c) {
    const float* block = nullptr;
    int32_t count = 0;
    const int32_t status = frontEnds[c].Pass(pending.Count(), pending.Row(c), &block, &count);
    // Every channel's stages count alike; a guard only.
    if (status != VQStatus::kOk || count < 0 || (c > 0 && count != first)) {
      pending.Clear();
      return VQStatus::kBlockRejected;
    }
    first = count;
    buffers[c].insert(buffers[c].end(), block, block + count);
  }
  pending.Clear();
  Emit(out);
  return VQStatus::kOk;
}

int32_t CMultiChannelExactConverter::Push(const float* const* pIn, int64_t count,
                                          std::vector<float>* out) {
  for (int64_t done = 0; done < count;) {
    done += pending.Fill(pIn, done, count - done);
    if (pending.Full()) {
      const int32_t status = RunBlock(out);
      if (status != VQStatus::kOk) return status;
    }
  }
  return VQStatus::kOk;
}

int32_t CMultiChannelExactConverter::Process(const float* const* pIn, int64_t count,
                                             std::vector<float>* out) {
  if (!configured) return VQStatus::kNotInitialised;
  if (count < 0 || !out || (count > 0 && pIn == nullptr)) return VQStatus::kBadArgument;
  for (int32_t c = 0; count > 0 && c < channels; ++c)
    if (pIn[c] == nullptr) return VQStatus::kBadArgument;
  try {
    if (passThrough) {
      for (int32_t c = 0; c < channels; ++c) out[c].insert(out[c].end(), pIn[c], pIn[c] + count);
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

int32_t CMultiChannelExactConverter::Finish(std::vector<float>* out) {
  if (!configured) return VQStatus::kNotInitialised;
  if (!out) return VQStatus::kBadArgument;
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
      const int32_t status = Push(nullptr, pending.Room(), out);
      if (status != VQStatus::kOk) return status;
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  ReleaseStages();
  return emitted == owed ? VQStatus::kOk : kLengthMismatch;
}
