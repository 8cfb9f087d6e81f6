#include "ResampleKernel.h"

#include <cstring>

#include "KernelConstants.h"
#include "nspDispatch.h"

namespace {

// Largest single below 2^31: the highest position whose integer part fits.
constexpr float kLargestPosition = 2147483520.0f;

// The shortest run of outputs worth handing to the batch kernel.
constexpr int32_t kBatch = 16;

using Tables = CResampleKernel::Tables;

// Channels a batch job takes at once; more are taken in groups of this many.
constexpr int32_t kGroup = 8;

// Runs job for every channel of channels, their outputs from `at` on, in
// groups of kGroup (a job's positions and coefficients serve its group).
void RunChannels(kernel_batch::Fn batch, const kernel_batch::Tables& tables, kernel_batch::Job job,
                 const CResampleKernel::Channels& channels, int32_t at) {
  for (int32_t g = 0; g < channels.count; g += kGroup) {
    const int32_t n = channels.count - g < kGroup ? channels.count - g : kGroup;
    float* outs[kGroup];
    for (int32_t c = 0; c < n; ++c) outs[c] = channels.outs[g + c] + at;
    job.block = channels.blocks[g];
    job.out = outs[0];
    job.channels = n;
    job.blocks = channels.blocks + g;
    job.outs = outs;
    batch(tables, job);
  }
}

// Streaming: the outputs from m on whose windows start before the block, in
// two runs over a copy of the history followed by the block's first samples
// (stage[k] is block sample k - 14). Negative positions take the form
// single(x + 14) the rules give them, through the batch kernel's shift;
// positions 0 .. 6 through the batch kernel with the coefficients formed in
// double (their fractions can be finer than a run's).
// Returns the outputs written, at most limit.
int32_t RunBlockStart(kernel_batch::Fn batch, const kernel_batch::Tables& tables,
                      const CResampleKernel::Channels& channels, int32_t count, int32_t m,
                      float step, float carry, int32_t limit) {
  constexpr int32_t kTaps = kernel_batch::kTaps, kHistory = kTaps - 1, kDelay = 6;
  // The copy below takes the block's first 14 samples; a shorter block goes
  // one output at a time.
  if (count < kTaps) return 0;
  const double s = static_cast<double>(step);
  const double c = static_cast<double>(carry);
  auto position = [s, c](int32_t i) { return static_cast<float>(static_cast<double>(i) * s + c); };
  // Positions grow with the index and start at carry, at least -7; counts
  // stay within limit (the rest, if any, go one at a time).
  int32_t negative = 0;
  while (negative < limit && position(m + negative) < 0.0f) ++negative;
  int32_t inside = 0;
  while (inside < limit - negative && position(m + negative + inside) < static_cast<float>(kDelay))
    ++inside;
  if (negative + inside == 0) return 0;
  constexpr int32_t kStage = 1 + kHistory + kTaps;
  for (int32_t g = 0; g < channels.count; g += kGroup) {
    const int32_t n = channels.count - g < kGroup ? channels.count - g : kGroup;
    float stage[kGroup][kStage];
    const float* starts[kGroup];
    const float* insides[kGroup];
    float* outs[kGroup];
    float* afterNegative[kGroup];
    for (int32_t k = 0; k < n; ++k) {
      stage[k][0] = 0.0f;
      std::memcpy(stage[k] + 1, channels.histories[g + k], sizeof(float) * kHistory);
      std::memcpy(stage[k] + 1 + kHistory, channels.blocks[g + k], sizeof(float) * kTaps);
      starts[k] = stage[k];
      insides[k] = stage[k] + 1 + kHistory;
      outs[k] = channels.outs[g + k];
      afterNegative[k] = outs[k] + negative;
    }
    if (negative > 0) {
      kernel_batch::Job job{starts[0], m, negative, step, carry, outs[0]};
      job.shift = static_cast<float>(kTaps);
      job.channels = n;
      job.blocks = starts;
      job.outs = outs;
      batch(tables, job);
    }
    if (inside > 0) {
      kernel_batch::Job job{insides[0], m + negative, inside, step, carry, afterNegative[0]};
      job.fine = true;
      job.channels = n;
      job.blocks = insides;
      job.outs = afterNegative;
      batch(tables, job);
    }
  }
  return negative + inside;
}

constexpr int32_t kTaps = CResampleKernel::kTaps;
constexpr int32_t kPhases = CResampleKernel::kPhases;
constexpr int32_t kRowStride = CResampleKernel::kRowStride;
constexpr int32_t kHistory = CResampleKernel::kHistory;
constexpr int32_t kKernelDelay = CResampleKernel::kKernelDelay;

static_assert(kTaps == KernelConstants::kTaps && kPhases == KernelConstants::kPhases, "table size");
static_assert(kRowStride == kernel_batch::kStride, "table layout");
static_assert(CResampleKernel::kColumnLength == kernel_batch::kColumn, "column layout");

Tables BuildTables() {
  Tables t;
  for (int j = 0; j < kPhases; ++j)
    for (int i = 0; i < kRowStride; ++i)
      t.phase[j][i] = i < kTaps ? static_cast<float>(KernelConstants::kTable[j][i]) : 0.0f;
  for (int j = 0; j < kPhases - 1; ++j)
    for (int i = 0; i < kRowStride; ++i) t.difference[j][i] = t.phase[j + 1][i] - t.phase[j][i];
  for (int j = 0; j < kPhases - 1; ++j)
    for (int i = 0; i < kRowStride; ++i) {
      t.phaseWide[j][i] = t.phase[j][i];
      t.differenceWide[j][i] = t.difference[j][i];
    }
  kernel_batch::BuildColumns(&t.phase[0][0], &t.difference[0][0], &t.phaseColumns[0][0],
                             &t.differenceColumns[0][0]);
  return t;
}

}  // namespace

const Tables& CResampleKernel::SharedTables() {
  static const Tables tables = BuildTables();
  return tables;
}

CResampleKernel::CResampleKernel() : tables(SharedTables()) {
  SelectPath();
  for (int i = 0; i < kTaps; ++i) coefficients[i] = window[i] = 0.0f;
  ClearHistory();
}

void CResampleKernel::SelectPath() {
  batch = kernel_batch::Function(nspActivePath());
  placed = kernel_batch::PlacedFunction(nspActivePath());
}

void CResampleKernel::ClearHistory() {
  for (int i = 0; i < kHistory; ++i) history[i] = 0.0f;
}

void CResampleKernel::GetCoefficients(float position, int32_t* pFirstIndex,
                                      float* pCoefficients) const {
  // Outside the domain: NaN and the far end read as the largest position,
  // anything below -kTaps as -kTaps; both land on phase row 0.
  if (!(position < 2147483648.0f))
    position = kLargestPosition;
  else if (position < -static_cast<float>(kTaps))
    position = -static_cast<float>(kTaps);

  float a;
  int32_t n;
  if (position < 0.0f) {
    a = position + static_cast<float>(kTaps);
    n = static_cast<int32_t>(a);
    *pFirstIndex = n - kKernelDelay - kTaps;
  } else {
    a = position;
    n = static_cast<int32_t>(a);
    *pFirstIndex = n - kKernelDelay;
  }
  const float f = a - static_cast<float>(n);
  const float p = static_cast<float>(static_cast<double>(kPhases - 1) * f);
  const int32_t r = static_cast<int32_t>(p);
  const double w = static_cast<double>(p - static_cast<float>(r));
  const float* diff = tables.difference[r];
  const float* row = tables.phase[r];
  for (int i = 0; i < kTaps; ++i)
    pCoefficients[i] = static_cast<float>(w * diff[i] + static_cast<double>(row[i]));
}

int32_t CResampleKernel::GetInputWindow(const float* samples, int32_t count, int32_t firstIndex,
                                        bool periodic, int32_t wrapAllowance,
                                        const float** ppWindow) {
  return FormWindow(samples, count, firstIndex, periodic, wrapAllowance, history, window, ppWindow);
}

int32_t CResampleKernel::FormWindow(const float* samples, int32_t count, int32_t firstIndex,
                                    bool periodic, int32_t wrapAllowance, float* history,
                                    float* window, const float** ppWindow) {
  if (!samples || !ppWindow) return 0;
  const int64_t end = static_cast<int64_t>(firstIndex) + kTaps;

  if (end <= count) {
    if (firstIndex >= 0) {
      *ppWindow = samples + firstIndex;
      return -1;
    }
    if (firstIndex < -kHistory) return 0;  // reaches further back than anything kept
    const int32_t d = -firstIndex;
    const float* before;
    if (periodic) {
      if (count < kTaps) return 0;
      before = samples + count - d;
    } else {
      before = history + kHistory - d;
    }
    std::memcpy(window, before, sizeof(float) * d);
    std::memcpy(window + d, samples, sizeof(float) * (kTaps - d));
    *ppWindow = window;
    return -1;
  }

  if (!periodic) {
    // The window runs past the block: keep its tail for the next block.
    if (count >= kHistory) {
      std::memcpy(history, samples + count - kHistory, sizeof(float) * kHistory);
    } else if (count > 0) {
      // A short block: what came before it still makes up the oldest samples.
      std::memmove(history, history + count, sizeof(float) * (kHistory - count));
      std::memcpy(history + kHistory - count, samples, sizeof(float) * count);
    }
    return 0;
  }

  if (end > static_cast<int64_t>(count) + wrapAllowance + kKernelDelay) return 0;
  const int64_t h = static_cast<int64_t>(count) - firstIndex;
  if (count < kTaps || h < 1 || h > kHistory) return 0;
  std::memcpy(window, samples + firstIndex, sizeof(float) * h);
  std::memcpy(window + h, samples, sizeof(float) * (kTaps - h));
  *ppWindow = window;
  return -1;
}

float CResampleKernel::DotProduct(const float* pCoefficients, const float* pWindow) const {
  float sum = 0.0f;
  for (int i = 0; i < kTaps; ++i)
    sum = static_cast<float>(static_cast<double>(pCoefficients[i]) * pWindow[i] +
                             static_cast<double>(sum));
  return sum;
}

kernel_batch::Tables CResampleKernel::BatchTables() const {
  const Tables& t = tables;
  return kernel_batch::Tables{&t.phase[0][0],        &t.difference[0][0],
                              &t.phaseWide[0][0],    &t.differenceWide[0][0],
                              &t.phaseColumns[0][0], &t.differenceColumns[0][0]};
}

int32_t CResampleKernel::Evaluate(const float* block, int32_t count, const int32_t* pIndex,
                                  const float* pFraction, int32_t n, float* pOutSamples) const {
  return Evaluate(1, &block, count, pIndex, pFraction, n, &pOutSamples);
}

int32_t CResampleKernel::Evaluate(int32_t channels, const float* const* blocks, int32_t count,
                                  const int32_t* pIndex, const float* pFraction, int32_t n,
                                  float* const* pOut) const {
  if (channels < 1 || !blocks || !pOut || !pIndex || !pFraction || n <= 0) return 0;
  for (int32_t c = 0; c < channels; ++c)
    if (!blocks[c] || !pOut[c]) return 0;
  // Every window inside the block; the batch path then reads nothing else.
  int32_t valid = 0;
  for (; valid < n; ++valid) {
    const float f = pFraction[valid];
    if (!(f >= 0.0f && f <= 1.0f)) break;
    const int64_t first =
        static_cast<int64_t>(pIndex[valid]) + static_cast<int32_t>(f) - kKernelDelay;
    if (first < 0 || first + kTaps > count) break;
  }
  if (valid == 0) return 0;
  const kernel_batch::Tables batchTables = BatchTables();
  for (int32_t g = 0; g < channels; g += kGroup) {
    kernel_batch::PlacedJob job{blocks[g], pIndex, pFraction, valid, pOut[g]};
    job.channels = channels - g < kGroup ? channels - g : kGroup;
    job.blocks = blocks + g;
    job.outs = pOut + g;
    placed(batchTables, job);
  }
  return valid;
}

int32_t CResampleKernel::Produce(const Run& run, float* pOutSamples, float* pEndPosition) {
  float* h = history;
  const Channels one{1, &run.block, &h, &pOutSamples};
  return Produce(run, one, pEndPosition);
}

int32_t CResampleKernel::Produce(const Run& run, const Channels& channels, float* pEndPosition) {
  const kernel_batch::Tables batchTables = BatchTables();
  const int32_t count = run.count;
  const int32_t limit = run.limit;
  const double s = static_cast<double>(run.step);
  const double c = static_cast<double>(run.carry);
  auto position = [s, c](int32_t m) { return static_cast<float>(static_cast<double>(m) * s + c); };
  int32_t outputIndex = run.lastOutput;
  int32_t produced = 0;
  float x;
  if (!run.periodic) {
    produced = RunBlockStart(batch, batchTables, channels, count, outputIndex + 1, run.step,
                             run.carry, limit);
    outputIndex += produced;
  }
  for (;;) {
    // A run of outputs whose windows all lie inside the block goes to the
    // batch kernel, which gives the bits of the per-output steps below. The
    // positions grow, so the run's first and last outputs decide.
    if (limit - produced >= kBatch) {
      const float xFirst = position(outputIndex + 1);
      if (xFirst >= static_cast<float>(kKernelDelay) &&
          position(outputIndex + kBatch) < 2147483648.0f) {
        // The last output m with trunc(x) - kKernelDelay + kTaps <= count.
        const double reach = static_cast<double>(count - kTaps + kKernelDelay + 1);
        int64_t length = static_cast<int64_t>((reach - c) / s) - (outputIndex + 1) - 1;
        const int64_t room = static_cast<int64_t>(limit) - produced;
        if (length > room) length = room;
        if (length > INT32_MAX / 2) length = INT32_MAX / 2;
        while (length > 0 &&
               !(static_cast<double>(position(static_cast<int32_t>(outputIndex + length))) < reach))
          --length;
        if (length >= kBatch) {
          const kernel_batch::Job job{
              channels.blocks[0], outputIndex + 1, static_cast<int32_t>(length),
              run.step,           run.carry,       nullptr};
          RunChannels(batch, batchTables, job, channels, produced);
          produced += static_cast<int32_t>(length);
          outputIndex += static_cast<int32_t>(length);
          continue;
        }
      }
    }
    ++outputIndex;
    x = position(outputIndex);
    if (produced == limit) break;
    int32_t firstIndex;
    GetCoefficients(x, &firstIndex, coefficients);
    // Whether a window can be formed depends on the positions alone, the
    // same for every channel; each channel still keeps its tail.
    bool formed = true;
    for (int32_t k = 0; k < channels.count; ++k) {
      const float* w;
      if (!FormWindow(channels.blocks[k], count, firstIndex, run.periodic, run.wrapAllowance,
                      channels.histories[k], window, &w)) {
        formed = false;
        continue;
      }
      channels.outs[k][produced] = DotProduct(coefficients, w);
    }
    if (!formed) break;
    ++produced;
  }
  *pEndPosition = x;
  return produced;
}
