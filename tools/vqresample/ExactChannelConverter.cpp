#include "ExactChannelConverter.h"

#include <algorithm>
#include <new>

#include "ChannelConverter.h"
#include "LowpassFirFilter.h"
#include "UpDownSampleChain.h"

namespace {

constexpr int32_t kStreaming = 1;
// Where a stage's output sample sits on its input, beyond the lowpass delay:
// an interpolating stage centres output s on input (s + 24) / 2 of its own
// rate, a decimating one output m on input 2 m + 25.
constexpr int64_t kUpCentre = 24;
constexpr int64_t kDownCentre = 25;
// The window reaches this far back from the integer part of a position.
constexpr int64_t kReachBack = CResampleEngine::kKernelDelay;
// The first block cannot pass the stages with fewer outputs than this.
constexpr int32_t kLowpassTaps = 61;

}  // namespace

CExactChannelConverter::CExactChannelConverter() = default;

CExactChannelConverter::~CExactChannelConverter() { ReleaseStages(); }

void CExactChannelConverter::ReleaseStages() {
  if (chain) chain->Release();
  if (lowpass) lowpass->Release();
  chain.reset();
  lowpass.reset();
}

CExactChannelConverter::Plan CExactChannelConverter::PlanFrontEnd(int32_t in, int32_t out) {
  // The engine's own arithmetic, single precision throughout.
  Plan plan;
  const float bandLimit = 0.6f;
  const float half = bandLimit * 0.5f;
  const float inputNyquist = static_cast<float>(in) * 0.5f;
  const float outputNyquist = static_cast<float>(out) * 0.5f;
  const float cutoff = outputNyquist * 0.8f / inputNyquist;
  plan.workingCutoff = cutoff;
  if (cutoff > bandLimit) {
    do {
      plan.workingCutoff = plan.workingCutoff * 0.5f;
      ++plan.upStages;
    } while (plan.workingCutoff > bandLimit);
  } else if (cutoff < half) {
    do {
      plan.workingCutoff = plan.workingCutoff * 2.0f;
      ++plan.downStages;
    } while (plan.workingCutoff < half);
  }
  return plan;
}

int32_t CExactChannelConverter::Initialize(int32_t in, int32_t out) {
  configured = false;
  ReleaseStages();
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
  if (passThrough) {
    plan = Plan{};
    leadingZeros = 0;
    blockSize = 0;
    configured = true;
    return VQStatus::kOk;
  }

  plan = PlanFrontEnd(in, out);
  if (plan.upStages > 20 || plan.downStages > 20) return kUnsupported;
  const int64_t factor = int64_t{1} << std::max(plan.upStages, plan.downStages);
  try {
    lowpass = std::make_unique<CLowpassFirFilter>();
    if (lowpass->Initialize(plan.workingCutoff, kStreaming, 0) != 0) return kUnsupported;

    // Large upward ratios multiply the buffers: keep them near a million
    // samples. Downward, every later block must still give the lowpass a
    // full window, and the first one must pass every stage.
    int32_t block = kDefaultBlock;
    while (block > 256 && static_cast<double>(block) * out / in > 65536.0) block /= 2;
    if (plan.downStages > 0)
      while (block < kMaxBlock && block < 2 * kLowpassTaps * factor) block *= 2;
    for (;;) {
      int32_t first = lowpass->GetMinimumNofInputSamples(1);
      if (plan.upStages > 0 || plan.downStages > 0) {
        chain = std::make_unique<CUpDownSampleChain>();
        if (chain->Initialize(kStreaming, 0, plan.upStages, plan.downStages, block) != 0)
          return kUnsupported;
        first = chain->GetMinimumNofInputSamples(first);
      }
      if (first < 0) return kUnsupported;
      if (first <= block) break;
      if (block >= kMaxBlock) return kUnsupported;
      block *= 2;
    }
    blockSize = block;
    const int32_t chainMax = chain ? chain->GetMaximumNofOutputSamples(block) : block;
    if (chainMax < 1) return kUnsupported;
    const int32_t lowpassMax = lowpass->GetMaximumNofOutputSamples(chainMax);
    if (lowpassMax < 1) return kUnsupported;
    chainOutput.assign(chain ? static_cast<size_t>(chainMax) : 0, 0.0f);
    lowpassOutput.assign(static_cast<size_t>(lowpassMax), 0.0f);
    pending.assign(static_cast<size_t>(block), 0.0f);
    buffer.reserve(static_cast<size_t>(lowpassMax) + 64);
  } catch (const std::bad_alloc&) {
    ReleaseStages();
    return kOutOfMemory;
  }

  // Output j at kernel-stage position (j * P + C) / M; see the header. The
  // stream instant of output j is j * in / out + Z.
  const int64_t d = lowpass->GetDelay();
  int64_t p, m, c;
  if (plan.upStages > 0) {
    const int64_t r = factor;
    const int64_t offset = d + kUpCentre * (r - 1);
    leadingZeros = (kReachBack + offset + r - 1) / r;
    p = r * in;
    m = out;
    c = (r * leadingZeros - offset) * out;
  } else if (plan.downStages > 0) {
    const int64_t r = factor;
    leadingZeros = kReachBack * r + kDownCentre * (r - 1) + d * r;
    p = in;
    m = r * out;
    c = (leadingZeros - kDownCentre * (r - 1) - d * r) * out;
  } else {
    leadingZeros = kReachBack + d;
    p = in;
    m = out;
    c = (leadingZeros - d) * out;
  }
  denominator = m;
  stepWhole = p / m;
  stepRemainder = p % m;
  whole = c / m;
  remainder = c % m;
  configured = true;
  return VQStatus::kOk;
}

void CExactChannelConverter::Emit(std::vector<float>& out) {
  // Outputs in groups: the coefficients of a group first, then its dot
  // products, which are independent of each other and overlap in the CPU.
  constexpr int kGroup = 8;
  alignas(32) float coefficients[kGroup][CResampleEngine::kTaps];
  const float* windows[kGroup];
  const auto held = static_cast<int64_t>(buffer.size());
  const double scale = 1.0 / static_cast<double>(denominator);
  bool more = true;
  while (more && emitted < limit) {
    int n = 0;
    for (; n < kGroup && emitted + n < limit; ++n) {
      // The fraction alone goes to the kernel; the window's start carries the
      // integer part, so the single-precision position never grows.
      const auto fraction = static_cast<float>(static_cast<double>(remainder) * scale);
      int32_t first = 0;
      kernel.GetCoefficients(fraction, &first, coefficients[n]);
      const int64_t start = whole - bufferStart + first;
      if (start < 0 || start + CResampleEngine::kTaps > held ||
          !kernel.GetInputWindow(buffer.data(), static_cast<int32_t>(held), static_cast<int32_t>(start),
                                 &windows[n])) {
        more = false;
        break;
      }
      whole += stepWhole;
      remainder += stepRemainder;
      if (remainder >= denominator) {
        remainder -= denominator;
        ++whole;
      }
    }
    for (int i = 0; i < n; ++i) out.push_back(kernel.DotProduct(coefficients[i], windows[i]));
    emitted += n;
  }
  // Keep what the next output's window may still read.
  const int64_t drop = std::min(held, whole - kReachBack - bufferStart);
  if (drop > 0) {
    buffer.erase(buffer.begin(), buffer.begin() + drop);
    bufferStart += drop;
  }
}

int32_t CExactChannelConverter::RunBlock(std::vector<float>& out) {
  const float* block = pending.data();
  int32_t count = pendingCount;
  pendingCount = 0;
  if (chain) {
    int32_t written = 0;
    if (chain->DoBlock(count, block, &written, chainOutput.data()) != 0 || written < 0 ||
        written > static_cast<int32_t>(chainOutput.size()))
      return VQStatus::kBlockRejected;
    block = chainOutput.data();
    count = written;
  }
  int32_t written = 0;
  if (lowpass->DoBlock(count, block, &written, lowpassOutput.data()) != 0 || written < 0 ||
      written > static_cast<int32_t>(lowpassOutput.size()))
    return VQStatus::kBlockRejected;
  buffer.insert(buffer.end(), lowpassOutput.begin(), lowpassOutput.begin() + written);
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
  const int64_t owed = CChannelConverter::OutputLength(fileFrames, inputRate, outputRate);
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
  ReleaseStages();
  return emitted == owed ? VQStatus::kOk : kLengthMismatch;
}
